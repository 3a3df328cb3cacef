// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// The site's service worker: keeps the page, its manifest and its icons, so
// that the page plays with the network gone, and answers from what it keeps
// before asking the network. The build fills in KEPT, the files it keeps,
// and VERSION, a hash of them all (make_site.js); a new version of the site
// is a new worker, since its VERSION differs, and the browser installs it
// on the next visit: it keeps the new files under a cache of its own, takes
// over at once, and deletes the caches of the versions before. The page
// then open goes on playing (it needs nothing more), and the visit after
// shows the new version.
//
// A worker keeps only the version it was built with. A site updated by
// hand is copied one file after the other, in any order: were the new
// worker to keep whatever it found, a worker copied before the page would
// keep the old page under the new version, and as the worker does not
// change again, keep it for good. So at its install it fetches every file
// past the browser's HTTP cache (which may still hold the version before),
// hashes them as the build did and compares the hash with its VERSION: if
// they differ (the copy is not finished, or a cache on the way answers with
// old files), the install fails, the worker before stays and goes on
// answering with its own version, and the browser, which looks for a new
// worker on every visit, tries again on the next. The page, not the worker,
// could name the version instead (a worker's address with it), but the
// page cannot hold a hash of itself, and a page copied before its worker
// would register a worker that is not there yet; the hash checks what is
// really kept. A host that changes the files it serves (one that adds a
// banner of its own to every page) has no version of the site at all, and
// the page plays there online only.
//
// There may be more copies of the site on one host (in folders of their
// own, one inside another too): a worker's cache is named by its scope, and
// it deletes only the caches of its own scope. A link to the page with a
// query (?from=mail) opens the kept page. What the worker does not keep (a
// teacher's other pages, another copy of the site in a folder below) it
// leaves to the network untouched, and keeps nothing of it.
'use strict';

const VERSION = '@VERSION@';
const KEPT = [/* @KEPT@ */];

// The page is kept under both its addresses: the site's folder and
// index.html.
const FOLDER = './';
const PAGE = 'index.html';
const FILES = [FOLDER].concat(KEPT);

// A cache name for this site (its scope: there may be more on one host) and
// this version of it.
const PREFIX = 'shumezimi ' + self.registration.scope + ' ';
const CACHE = PREFIX + VERSION;

// The paths of what the worker answers for, queries aside.
const PATHS = new Set(FILES.map((file) => new URL(file, self.location.href).pathname));

// FILE as the host has it now, past the HTTP cache.
async function fetchFresh(file) {
  const response = await fetch(new Request(file, { cache: 'reload' }));
  if (!response.ok)
    throw new Error(file + ': HTTP ' + response.status);
  return response;
}

// The version of the files whose contents are BODIES (ArrayBuffers, in the
// order of KEPT): each file's name, a NUL, its bytes and a NUL, hashed with
// SHA-256, its first 16 hexadecimal digits; as make_site.js counts it.
async function versionOf(bodies) {
  const encoder = new TextEncoder();
  const parts = [];
  KEPT.forEach((file, at) => parts.push(encoder.encode(file + '\0'), new Uint8Array(bodies[at]), encoder.encode('\0')));
  const whole = new Uint8Array(parts.reduce((length, part) => length + part.length, 0));
  parts.reduce((at, part) => {
    whole.set(part, at);
    return at + part.length;
  }, 0);
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', whole));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('').slice(0, 16);
}

function sameBytes(one, two) {
  const [first, second] = [new Uint8Array(one), new Uint8Array(two)];
  return first.length === second.length && first.every((byte, at) => byte === second[at]);
}

// Keeps the site, if the host has this version of it whole.
async function keep() {
  const responses = await Promise.all(FILES.map(fetchFresh));
  const bodies = await Promise.all(responses.map((response) => response.clone().arrayBuffer()));
  const found = await versionOf(bodies.slice(1));
  if (found !== VERSION)
    throw new Error('the host has version ' + found + ' of the site, not ' + VERSION + ' (not yet all copied?)');
  if (!sameBytes(bodies[0], bodies[1 + KEPT.indexOf(PAGE)]))
    throw new Error('the host answers for ' + FOLDER + ' with another page than ' + PAGE);
  const cache = await caches.open(CACHE);
  await Promise.all(FILES.map((file, at) => cache.put(file, responses[at])));
}

self.addEventListener('install', (event) => {
  event.waitUntil(keep().then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith(PREFIX) && name !== CACHE)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin || !PATHS.has(url.pathname))
    return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(request, { ignoreSearch: true }))
    .then((kept) => kept || fetch(request)));
});
