// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// The page as a site: the first script of the site's index.html, and only
// of it (the one-file page, put alone on a web space, has neither manifest
// nor worker beside it to name). Served from a web host, it names the
// site's manifest, so that it can be installed to a home screen, and
// registers its service worker, which keeps it for playing offline. Opened
// from disk (the site's folder unpacked and its index.html opened) it does
// neither: there, a manifest link is an error in the console, and a worker
// cannot be registered at all.
'use strict';

if (location.protocol === 'https:' || location.protocol === 'http:') {
  const manifest = document.createElement('link');
  manifest.rel = 'manifest';
  manifest.href = 'manifest.webmanifest';
  document.head.append(manifest);
  // Over plain http from anywhere but the machine itself there is no
  // navigator.serviceWorker; the page plays the same without it.
  if (navigator.serviceWorker)
    navigator.serviceWorker.register('service-worker.js')
      .catch((error) => console.warn('shumezimi: the service worker was not registered: ' + error.message));
}
