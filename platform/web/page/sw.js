// Keeps the site for offline play. The build writes the version (a digest of every file) and each
// file's SHA-256: a changed file makes a new worker, which stores the new files and waits until a
// page whose game has started lets it take over (the page that found it must not be switched
// halfway through loading its files); the old version's files are dropped once it has.
// Only what the page loads is stored at once: the licences and the large icons are fetched the
// first time something asks for them, and kept from then on.
'use strict';

var VERSION = '@VERSION@';
var FILES = @FILES@;
var CORE = @CORE@;
var PREFIX = 'site:' + self.registration.scope + ':';
var CACHE = PREFIX + VERSION;
var SCOPE = new URL(self.registration.scope);

// A request's file in the site ('./' for the page), or null for anything else.
function sitePath(url) {
  var address = new URL(url);
  if (address.origin !== SCOPE.origin || address.pathname.indexOf(SCOPE.pathname) !== 0) return null;
  var path;
  try {
    path = decodeURIComponent(address.pathname.slice(SCOPE.pathname.length)) || './';
  } catch (e) {
    return null;
  }
  return Object.prototype.hasOwnProperty.call(FILES, path) ? path : null;
}

// The page registers this worker once it has drawn, so its files are in the HTTP cache: taken from
// there as they are, never asked for again (a host that sends no ETag or Last-Modified could only
// answer a revalidation with the whole file), they cross the network once. A copy whose bytes are
// not this version's (a stale one) fails its check and is fetched again from the server; bytes
// that still do not match fail the install, which the next visit tries again, so that no other
// version's file is ever kept under this one's name.
function fetchChecked(path) {
  var integrity = FILES[path];
  return fetch(path, {integrity: integrity, cache: 'force-cache'}).catch(function () {
    return fetch(path, {integrity: integrity, cache: 'reload'});
  }).then(function (response) {
    if (!response.ok) throw new Error(path + ': ' + response.status + ' ' + response.statusText);
    return response;
  });
}

self.addEventListener('install', function (event) {
  // The game's leaderboard requests (under /v1/) go straight to the network: each one passed to
  // this worker as a fetch event would put off the browser's check for a new version of the site,
  // and a game that keeps trying a server that is not there would never see one.
  if (event.addRoutes && typeof URLPattern != 'undefined') {
    try {
      event.addRoutes({condition: {urlPattern: new URLPattern({pathname: '/v1/*'})}, source: 'network'})
        .catch(function () {});
    } catch (e) {}
  }
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    // The page is fetched once and kept under both of its addresses.
    return Promise.all(CORE.filter(function (path) {
      return path !== 'index.html';
    }).map(function (path) {
      return fetchChecked(path).then(function (response) {
        if (path !== './') return cache.put(path, response);
        return Promise.all([cache.put('index.html', response.clone()), cache.put(path, response)]);
      });
    }));
  }).catch(function (error) {
    return caches.delete(CACHE).then(function () { throw error; });
  }));
});

self.addEventListener('message', function (event) {
  if (event.data === 'take-over') self.skipWaiting();
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (keys) {
    return Promise.all(keys.filter(function (key) {
      return key.indexOf(PREFIX) === 0 && key !== CACHE;
    }).map(function (key) {
      return caches.delete(key);
    }));
  }).then(function () {
    return self.clients.claim();
  }));
});

self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  var path = sitePath(request.url);
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(request, {ignoreSearch: true}).then(function (hit) {
      if (hit || path === null) return hit || fetch(request);
      // A file of this version not kept yet: kept once its bytes are this version's. A server
      // that has moved on to another version still answers, with its own bytes, not kept.
      return fetchChecked(path).then(function (response) {
        return cache.put(path, response.clone()).then(function () { return response; });
      }, function () {
        return fetch(request);
      });
    });
  }));
});
