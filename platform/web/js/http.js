// The page side of platform/web/WebHttp.cpp: requests through fetch, their answers kept in
// Module.fwHttp until the program picks them up from a later frame (a page has no thread to wait
// on). Linked with emcc --js-library; each function is declared extern "C" on the C++ side.
mergeInto(LibraryManager.library, {
  $fwHttpExchanges: {next: 1, open: {}},

  // Starts a request; its number for the calls below. `headers` is a JSON object of names and
  // values. No cookies go with it: a service is told who is asking by the headers alone.
  fw_http_start_js__deps: ['$fwHttpExchanges'],
  fw_http_start_js: function(method, url, headers, body, hasBody) {
    var id = fwHttpExchanges.next++;
    var exchange = fwHttpExchanges.open[id] = {done: false, status: 0, text: ''};
    function finish(status, text) {
      if (exchange.done) return;
      clearTimeout(exchange.timer);
      exchange.done = true;
      exchange.status = status;
      exchange.text = text;
    }
    try {
      var init = {method: UTF8ToString(method), headers: JSON.parse(UTF8ToString(headers)), credentials: 'omit',
                  cache: 'no-store', redirect: 'manual'};
      if (hasBody) init.body = UTF8ToString(body);
      if (typeof AbortController != 'undefined') {
        exchange.abort = new AbortController();
        init.signal = exchange.abort.signal;
        exchange.timer = setTimeout(function() { exchange.abort.abort(); }, 30000);
      }
      fetch(UTF8ToString(url), init).then(function(response) {
        if (response.type == 'opaqueredirect') return finish(0, 'the service answered with a redirect');
        return response.text().then(function(text) { finish(response.status, text); });
      }).catch(function(e) {
        finish(0, String((e && (e.message || e.name)) || e));
      });
    } catch (e) {
      finish(0, String((e && (e.message || e.name)) || e));
    }
    return id;
  },

  // -1 while the request is under way; then its status, 0 when no answer came.
  fw_http_status_js__deps: ['$fwHttpExchanges'],
  fw_http_status_js: function(id) {
    var exchange = fwHttpExchanges.open[id];
    if (!exchange) return 0;
    return exchange.done ? exchange.status : -1;
  },

  // The bytes of the answer's body (or of why none came), its terminating zero included.
  fw_http_text_size_js__deps: ['$fwHttpExchanges'],
  fw_http_text_size_js: function(id) {
    var exchange = fwHttpExchanges.open[id];
    return exchange ? lengthBytesUTF8(exchange.text) + 1 : 1;
  },

  fw_http_text_js__deps: ['$fwHttpExchanges'],
  fw_http_text_js: function(id, buffer, size) {
    var exchange = fwHttpExchanges.open[id];
    stringToUTF8(exchange ? exchange.text : '', buffer, size);
  },

  // Forgets a request, abandoning it if it is still under way.
  fw_http_forget_js__deps: ['$fwHttpExchanges'],
  fw_http_forget_js: function(id) {
    var exchange = fwHttpExchanges.open[id];
    if (!exchange) return;
    delete fwHttpExchanges.open[id];
    if (!exchange.done) {
      clearTimeout(exchange.timer);
      exchange.done = true;
      if (exchange.abort) exchange.abort.abort();
    }
  },

  // The parameter `name` of the page's address, or null (0) when it has none; the caller frees it.
  fw_http_page_parameter_js__deps: ['malloc'],
  fw_http_page_parameter_js: function(name) {
    if (typeof location == 'undefined' || typeof URLSearchParams == 'undefined') return 0;
    var value = new URLSearchParams(location.search).get(UTF8ToString(name));
    if (value === null) return 0;
    var size = lengthBytesUTF8(value) + 1;
    var buffer = _malloc(size);
    stringToUTF8(value, buffer, size);
    return buffer;
  },

  fw_http_origin_js__deps: ['malloc'],
  fw_http_origin_js: function() {
    var origin = typeof location == 'undefined' || !location.origin || location.origin == 'null' ? '' : location.origin;
    var size = lengthBytesUTF8(origin) + 1;
    var buffer = _malloc(size);
    stringToUTF8(origin, buffer, size);
    return buffer;
  },
});
