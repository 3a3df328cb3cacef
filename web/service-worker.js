// SPDX-License-Identifier: BSD-2-Clause
//
// The site's service worker: keeps the page, its manifest and its icons, so
// that the page plays with the network gone, and answers from what it keeps
// before asking the network. The build fills in VERSION, a hash of the files
// it keeps, and FILES; a new version of the site is a new worker, since its
// VERSION differs, and the browser installs it on the next visit: it keeps
// the new files under a cache of its own, takes over at once, and deletes
// the caches of the versions before. The page then open goes on playing (it
// needs nothing more), and the visit after shows the new version.
'use strict';

const VERSION = '@VERSION@';
const FILES = [/* @FILES@ */];

// A cache name for this site (its scope: there may be more on one host) and
// this version of it.
const PREFIX = 'shumezimi ' + self.registration.scope + ' ';
const CACHE = PREFIX + VERSION;

self.addEventListener('install', (event) => {
  // Past the browser's HTTP cache, which may still hold the version before.
  const requests = FILES.map((file) => new Request(file, { cache: 'reload' }));
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(requests))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith(PREFIX) && name !== CACHE)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin)
    return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(request, { ignoreSearch: true }))
    .then((kept) => kept || fetch(request)));
});
