// The page side of platform/web/WebStorage.cpp. Module.fwStore holds the open database, the
// mount, the paths this page has seen in the database (the only records it may delete), the time
// stamp of each record as this page last read or wrote it, and messages for the program to
// trace. The page hears of every save on the document, as
// "cindergrid-store" with an empty detail when one was kept and the reason (an error's name, or
// "unavailable") when the browser refused it. Linked with emcc --js-library; each function is
// declared extern "C" on the C++ side.
mergeInto(LibraryManager.library, {
  $fwStoreDescribe: function(e) { return String((e && (e.message || e.name)) || e); },

  // Where the opening stands, as fw_store_state_js() tells it: the same names and numbers as the
  // enum in platform/web/StoreState.hpp (a test of the desktop build compares the two).
  $fwStoreState: {READING: 0, READ: 1, OFF: 2},

  // A record's time stamp as a number (IDBFS keeps the file's modification time).
  $fwStoreStamp: function(entry) { return entry && entry.timestamp ? Number(entry.timestamp) : 0; },

  // Two tabs of the program each hold the store in memory and save it whole. A tab that comes to
  // the front (or takes the focus) reads the records' time stamps first: when another tab saved
  // since this one last read or wrote them, playing on would put an older game over the later
  // one, so the page starts again on the later save and says so. Saves asked for meanwhile wait
  // for the answer, and none is made once the page is going to start again.
  $fwStoreWatch__deps: ['$IDBFS', '$fwStoreStamp'],
  $fwStoreWatch: function(store, inside) {
    if (typeof document == 'undefined' || typeof window == 'undefined') return;
    function later(records) {
      var changed = false;
      Object.keys(records).forEach(function(path) {
        if (store.stamps[path] !== records[path]) changed = true;
      });
      Object.keys(store.stamps).forEach(function(path) {
        if (!(path in records)) changed = true;
      });
      return changed;
    }
    function check() {
      if (!store.db || store.checking || store.stale || document.visibilityState == 'hidden') return;
      store.checking = true;
      var records = {};
      function done(stale) {
        store.checking = false;
        var held = store.held;
        store.held = null;
        if (stale) {
          store.stale = true;
          // The tab's session storage tells the page that follows (page/boot.js shows the line).
          try { sessionStorage.setItem('cindergrid-reloaded', '1'); } catch (ignored) {}
          location.reload();
        } else if (held !== null) {
          store.save(held);
        }
      }
      try {
        var tx = store.db.transaction([IDBFS.DB_STORE_NAME], 'readonly');
        var cursor = tx.objectStore(IDBFS.DB_STORE_NAME).openCursor();
        cursor.onsuccess = function() {
          var at = cursor.result;
          if (!at) return;
          if (inside(at.primaryKey)) records[at.primaryKey] = fwStoreStamp(at.value);
          at.continue();
        };
        tx.oncomplete = function() { done(later(records)); };
        tx.onabort = function() { done(false); };
      } catch (e) {
        done(false);
      }
    }
    document.addEventListener('visibilitychange', check);
    window.addEventListener('focus', check);
  },

  fw_store_open_js__deps: ['$FS', '$IDBFS', '$fwStoreDescribe', '$fwStoreState', '$fwStoreStamp', '$fwStoreWatch',
                           '$fwStoreSave'],
  fw_store_open_js: function(folderText) {
    var store = Module['fwStore'] = {state: fwStoreState.READING, messages: [], known: {}, stamps: {}, db: null,
                                     mount: null, last: null, held: null};
    store.signal = function(reason) {
      if (typeof document == 'undefined') return;
      document.dispatchEvent(new CustomEvent('cindergrid-store', {detail: reason}));
    };
    store.save = function(always) { fwStoreSave(store, always); };
    var folder = UTF8ToString(folderText);
    while (folder.length > 1 && folder.charAt(folder.length - 1) == '/') folder = folder.slice(0, -1);
    var prefix = folder + '/';
    function off(why, error) {
      if (store.state != fwStoreState.READING) return;
      store.messages.unshift(why);
      store.state = fwStoreState.OFF;
      store.signal(error && error.name == 'QuotaExceededError' ? error.name : 'unavailable');
    }
    // Keys come from outside: only plain paths below the folder become files.
    function inside(path) {
      if (typeof path != 'string' || path.indexOf(prefix) != 0) return false;
      return path.slice(prefix.length).split('/').every(function(part) {
        return part != '' && part != '.' && part != '..';
      });
    }
    function apply(records) {
      var unread = [];
      Object.keys(records).sort().forEach(function(path) {
        var ok = inside(path);
        if (ok) {
          store.stamps[path] = fwStoreStamp(records[path]);
          IDBFS.storeLocalEntry(path, records[path], function(error) { ok = !error; });
        }
        if (ok) {
          store.known[path] = true;
        } else {
          unread.push(path);
        }
      });
      if (unread.length) {
        store.messages.push('Store: ' + unread.length + " record(s) of the browser's storage could not be " +
                            'read and were left there: ' + unread.join(', '));
      }
      store.state = fwStoreState.READ;
      fwStoreWatch(store, inside);
    }
    try {
      FS.mkdirTree(folder);
      store.mount = FS.mount(IDBFS, {}, folder).mount;
      // The database of IDBFS's layout: one store of records keyed by path, with a timestamp
      // index.
      var request = indexedDB.open(folder, IDBFS.DB_VERSION);
      request.onupgradeneeded = function() {
        var db = request.result;
        var files = db.objectStoreNames.contains(IDBFS.DB_STORE_NAME)
                        ? request.transaction.objectStore(IDBFS.DB_STORE_NAME)
                        : db.createObjectStore(IDBFS.DB_STORE_NAME);
        if (!files.indexNames.contains('timestamp')) files.createIndex('timestamp', 'timestamp', {unique: false});
      };
      request.onblocked = function() { off("the browser's storage is held by an older version of the page"); };
      request.onerror = function(e) {
        e.preventDefault();
        off("the browser's storage cannot be opened (" + fwStoreDescribe(request.error) + ')', request.error);
      };
      request.onsuccess = function() {
        if (store.state != fwStoreState.READING) return;
        var db = request.result;
        var records = {};
        try {
          var tx = db.transaction([IDBFS.DB_STORE_NAME], 'readonly');
          var cursor = tx.objectStore(IDBFS.DB_STORE_NAME).openCursor();
          cursor.onsuccess = function() {
            var at = cursor.result;
            if (!at) return;
            records[at.primaryKey] = at.value;
            at.continue();
          };
          tx.oncomplete = function() {
            store.db = db;
            apply(records);
          };
          tx.onabort = function() {
            off("the browser's storage cannot be read (" + fwStoreDescribe(tx.error) + ')', tx.error);
          };
        } catch (e) {
          off("the browser's storage cannot be read (" + fwStoreDescribe(e) + ')', e);
        }
      };
    } catch (e) {
      off("the browser's storage cannot be opened (" + fwStoreDescribe(e) + ')', e);
    }
  },

  fw_store_state_js__deps: ['$fwStoreState'],
  fw_store_state_js: function() {
    var store = Module['fwStore'];
    return store ? store.state : fwStoreState.READ;
  },

  // Copies the next message into the buffer; false when there is none.
  fw_store_message_js: function(buffer, size) {
    var store = Module['fwStore'];
    if (!store || !store.messages.length) return 0;
    stringToUTF8(store.messages.shift(), buffer, size);
    return 1;
  },

  // Every request is made before this returns, then the transaction is committed: the browser
  // finishes it even when the page is going away. Without `always`, only when the last copy made
  // was not confirmed: a page being hidden must not put back its older copy over another tab's
  // newer one.
  fw_store_save_js: function(always) {
    var store = Module['fwStore'];
    if (store && store.save) store.save(always);
  },

  $fwStoreSave__deps: ['$IDBFS', '$fwStoreDescribe', '$fwStoreStamp'],
  $fwStoreSave: function(store, always) {
    if (!store.db || !store.mount || store.stale) return;
    if (store.checking) {
      if (always || store.unconfirmed) store.held = always || store.held ? 1 : 0;
      return;
    }
    if (!always && !store.unconfirmed) return;
    function report(text, error) {
      store.signal((error && error.name) || 'Error');
      if (text == store.last) return;
      store.last = text;
      store.messages.push(text);
    }
    var tx = null;
    try {
      var files = null;
      IDBFS.getLocalSet(store.mount, function(error, set) {
        if (error) throw error;
        files = set.entries;
      });
      tx = store.db.transaction([IDBFS.DB_STORE_NAME], 'readwrite', {durability: 'strict'});
      var records = tx.objectStore(IDBFS.DB_STORE_NAME);
      // The stamps written count as this page's own once the browser has kept them.
      var stamps = {};
      Object.keys(files).forEach(function(path) {
        IDBFS.loadLocalEntry(path, function(error, entry) {
          if (error) throw error;
          records.put(entry, path);
          stamps[path] = fwStoreStamp(entry);
        });
        store.known[path] = true;
      });
      var gone = Object.keys(store.known).filter(function(path) { return !(path in files); });
      gone.forEach(function(path) { records.delete(path); });
      var serial = store.serial = (store.serial || 0) + 1;
      store.unconfirmed = true;
      tx.oncomplete = function() {
        Object.keys(stamps).forEach(function(path) { store.stamps[path] = stamps[path]; });
        gone.forEach(function(path) { delete store.stamps[path]; });
        store.last = null;
        if (serial == store.serial) store.unconfirmed = false;
        store.signal('');
      };
      tx.onabort = function() {
        report("Cannot save in the browser's storage: " + fwStoreDescribe(tx.error || 'the save was cut short'), tx.error);
      };
      if (tx.commit) tx.commit();
    } catch (e) {
      store.unconfirmed = true;
      // Requests made before the failure must not commit alone: the store is saved whole or not.
      if (tx) {
        tx.onabort = null;
        try { tx.abort(); } catch (ignored) {}
      }
      report("Cannot save in the browser's storage: " + fwStoreDescribe(e), e);
    }
  },
});
