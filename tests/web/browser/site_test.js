// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// The site (the page with its manifest, service worker and icons) served
// over the loopback to headless Chromium, as a web host would serve it: it
// is installable by Chromium's own criteria, with the manifest the build
// made; its worker takes the page over and keeps it, so that it plays with
// the server gone, from a link with a query too; a new version of the site
// replaces the old on the visit after the one that finds it, also past an
// HTTP cache that holds the old files, and also when it is copied by hand
// one file after the other, in either order. Two copies of the site on one
// host, one in a folder of the other, keep a cache each, and a new version
// of one leaves the other's alone; what a worker does not keep goes to the
// network untouched. Without navigator.serviceWorker (plain http from
// elsewhere) the page plays and says nothing. The page file alone, served
// on a web space or opened from disk, and the site's index.html opened from
// disk, ask for neither manifest nor worker and say nothing in the console.
// No step may break the page's Content-Security-Policy. Every wait is
// bounded. Each test that needs an origin of its own (no worker and no
// cache of another's) has a server on a port of its own.
//
//   node site_test.js --site SITE_DIR --page PAGE_FILE --chromium CHROMIUM --scratch DIR
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const { pathToFileURL } = require('node:url');
const browsers = require('./browsers.js');
const { readOptions } = require('./drill_session.js');
// What make_site.js makes, from the module itself.
let FILES, ICONS, siteVersion, SITE_FILES;
before(async () => {
  ({ FILES, ICONS, siteVersion } = await import(pathToFileURL(path.join(__dirname, '..', '..', '..', 'web', 'make_site.js'))));
  // The files of the site folder, as the build makes them.
  SITE_FILES = FILES.filter((file) => file !== './').concat(['service-worker.js']).sort();
});

const opts = readOptions(['site', 'page', 'chromium', 'scratch']);
const STEP_BOUND = 10000;            // for each wait in the page
const TEST_BOUND = 60000;

// The site's server, which the tests stop, start again and give the next
// version of the site.
const server = browsers.siteServer(opts.site);

let browser;
let port;
let base;
// The servers of the tests' own origins, stopped at the end.
const hosts = [];

before(async () => {
  fs.rmSync(opts.scratch, { recursive: true, force: true });
  fs.mkdirSync(opts.scratch, { recursive: true });
  port = await browsers.listenOnLoopback(server);
  base = 'http://127.0.0.1:' + port + '/';
  browser = await browsers.launchChromium(opts.chromium, opts.scratch);
});

after(async () => {
  if (browser)
    await browser.close();
  for (const each of [server].concat(hosts)) {
    if (each.listening)
      await each.stop();
  }
});

// FOLDER served on a port of its own, with the Cache-Control header
// CACHE_CONTROL: a server and its base address.
async function host(folder, cacheControl = 'no-cache') {
  const own = browsers.siteServer(folder);
  own.cacheControl = cacheControl;
  hosts.push(own);
  return { server: own, base: 'http://127.0.0.1:' + await browsers.listenOnLoopback(own) + '/' };
}

// Copies FILES from the folder FROM to the folder TO, one after the other,
// as a hand does.
function copyFiles(from, to, files = SITE_FILES) {
  fs.mkdirSync(to, { recursive: true });
  for (const file of files)
    fs.copyFileSync(path.join(from, file), path.join(to, file));
}

// The worker's version as the build filled it in.
const versionIn = (worker) => worker.match(/^const VERSION = "([0-9a-f]+)";$/m)[1];

// Makes in the folder TO another version of the site in FROM, as the build
// would make it: its page marked MARK, its worker of the version of these
// files, which it returns.
function markedVersion(from, to, mark) {
  copyFiles(from, to);
  const page = path.join(to, 'index.html');
  const html = fs.readFileSync(page, 'utf8');
  const marked = html.replace(/<html lang="sq"[^>]*>/, '<html lang="sq" data-next="' + mark + '">');
  assert.notEqual(marked, html, 'the page has no <html lang="sq"> to mark');
  fs.writeFileSync(page, marked);
  const worker = fs.readFileSync(path.join(to, 'service-worker.js'), 'utf8');
  const [before, version] = [versionIn(worker), siteVersion(to)];
  assert.notEqual(version, before, 'a changed page keeps its version');
  fs.writeFileSync(path.join(to, 'service-worker.js'), worker.replace(before, version));
  return version;
}

// The mark of the page shown (undefined: the build's own).
const markOf = (page) => page.evaluate(() => document.documentElement.dataset.next);

// The name of the cache of the site's copy at SCOPE, of VERSION.
const cacheName = (scope, version) => 'shumezimi ' + scope + ' ' + version;

// Waits until the page's origin holds exactly the caches NAMES.
const waitForCaches = (page, names) => page.waitForFunction((wanted) => caches.keys()
  .then((held) => JSON.stringify(held.sort()) === JSON.stringify(wanted)),
{ timeout: STEP_BOUND, polling: 100 }, [...names].sort());

// Waits until TEST holds, looking every 50 ms; fails after STEP_BOUND with WHAT.
async function until(what, test) {
  const deadline = Date.now() + STEP_BOUND;
  while (!await test()) {
    assert.ok(Date.now() < deadline, 'waited in vain for ' + what);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// A new page, and what it says: every console message (of any level), its
// uncaught errors, every Content-Security-Policy violation, and the address
// of every request it makes. It is in the browser's own profile: Chromium
// installs nothing from the incognito ones that other browser contexts are.
async function openPage() {
  const page = await browser.newPage();
  page.setDefaultTimeout(STEP_BOUND);
  const said = { console: [], errors: [], violations: [], requests: [] };
  page.on('console', (message) => said.console.push(message.type() + ': ' + message.text()));
  page.on('pageerror', (error) => said.errors.push(error.message));
  page.on('request', (request) => said.requests.push(request.url()));
  await page.exposeFunction('reportViolation', (text) => said.violations.push(text));
  await page.evaluateOnNewDocument(() => document.addEventListener('securitypolicyviolation',
    (event) => window.reportViolation(event.violatedDirective + ' ' + event.blockedURI)));
  return { page, said };
}

// The page's first question shows, an answer typed to it is taken, and the
// drill says whether it was right.
async function playsOneAnswer(page) {
  await page.waitForFunction(() => window.shumezimiPage && window.shumezimiPage.state === 'line' &&
    /Zgjidhe :/.test(document.body.innerText), { timeout: STEP_BOUND });
  const shown = await page.evaluate(() => window.shumezimiPage.shown);
  const question = shown.match(/Zgjidhe :\r\n(\d) \* (\d) = $/);
  assert.ok(question, 'no first question at the end of ' + JSON.stringify(shown));
  await page.keyboard.type(String(Number(question[1]) * Number(question[2])));
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => /sakte!/.test(window.shumezimiPage.shown), { timeout: STEP_BOUND });
  const after = await page.evaluate(() => window.shumezimiPage.shown);
  assert.match(after.slice(shown.length), /^\d+\r\n[\r\n]*sakte! /, 'the right answer was not taken as right');
}

// The caches the page's origin holds, each with the paths it keeps.
const cachesOf = (page) => page.evaluate(async () => {
  const result = {};
  for (const name of await caches.keys()) {
    const cache = await caches.open(name);
    result[name] = (await cache.keys()).map((request) => new URL(request.url).pathname).sort();
  }
  return result;
});

const reload = (page) => page.reload({ waitUntil: 'load', timeout: STEP_BOUND });
const goTo = (page, url) => page.goto(url, { waitUntil: 'load', timeout: STEP_BOUND });

describe('the site over the loopback, and the page from disk', { timeout: 12 * TEST_BOUND }, () => {
  let visit;

  test('the build made the site: the worker keeps all of it, under the version of these files',
    { timeout: TEST_BOUND }, () => {
      const worker = fs.readFileSync(path.join(opts.site, 'service-worker.js'), 'utf8');
      assert.equal(versionIn(worker), siteVersion(opts.site));
      assert.deepEqual(fs.readdirSync(opts.site).sort(), SITE_FILES);
      assert.doesNotMatch(worker, /@[A-Z]+@/, 'a mark is left unfilled in the worker');
    });

  test('is installable by Chromium\'s criteria, with the manifest the build made', { timeout: TEST_BOUND }, async () => {
    visit = await openPage();
    const { page } = visit;
    await page.goto(base, { waitUntil: 'load', timeout: STEP_BOUND });
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    const cdp = await page.createCDPSession();
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);

    const found = await cdp.send('Page.getAppManifest');
    assert.equal(found.url, base + 'manifest.webmanifest');
    assert.deepEqual(found.errors, []);
    const manifest = JSON.parse(found.data);
    const head = await page.evaluate(() => ({
      title: document.title,
      description: document.querySelector('meta[name="description"]').content,
      theme: document.querySelector('meta[name="theme-color"]').content,
      background: getComputedStyle(document.body).backgroundColor,
    }));
    assert.equal(manifest.name, head.title);
    assert.equal(manifest.short_name, 'shumezimi');
    assert.equal(manifest.description, head.description);
    assert.match(manifest.name + manifest.description, /^[\x20-\x7e]+$/, 'not plain ASCII');
    assert.equal(manifest.lang, 'sq');
    assert.equal(manifest.display, 'standalone');
    assert.equal(manifest.theme_color, head.theme);
    const hex = (rgb) => '#' + rgb.match(/\d+/g).slice(0, 3).map((n) => Number(n).toString(16).padStart(2, '0')).join('');
    assert.equal(manifest.background_color, hex(head.background), 'the manifest\'s background is not the page\'s');

    // The manifest as Chromium took it: its scope is the site's folder, and
    // so is its start, which is the app's id, there being no other.
    assert.equal(found.parsed.scope, base);
    assert.equal((await cdp.send('Page.getAppId')).appId, base);
    assert.deepEqual(manifest.icons.map((icon) => [icon.src, icon.sizes, icon.type, icon.purpose]),
      ICONS.map((icon) => [icon.src, icon.size + 'x' + icon.size, 'image/png', icon.purpose]));
    assert.deepEqual(visit.said.violations, []);
  });

  test('the icons are of their sizes, and the maskable one fills its square, the sign inside the safe circle',
    { timeout: TEST_BOUND }, async () => {
      const { page } = await openPage();
      for (const icon of ICONS) {
        await page.goto(base + icon.src, { waitUntil: 'load', timeout: STEP_BOUND });
        // Pixels outside the circle of 40% of the side around the middle
        // (what a mask may cut) that differ from the top left corner's, and
        // those inside that do, and the corner's opacity.
        const seen = await page.evaluate(() => {
          const image = document.images[0];
          const canvas = document.createElement('canvas');
          canvas.width = image.naturalWidth;
          canvas.height = image.naturalHeight;
          const context = canvas.getContext('2d');
          context.drawImage(image, 0, 0);
          const size = canvas.width;
          const pixels = context.getImageData(0, 0, size, canvas.height).data;
          const corner = pixels.slice(0, 4);
          let outside = 0;
          let inside = 0;
          for (let y = 0; y < canvas.height; y++) {
            for (let x = 0; x < size; x++) {
              const at = 4 * (y * size + x);
              const differs = [0, 1, 2, 3].some((c) => Math.abs(pixels[at + c] - corner[c]) > 8);
              const far = Math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2) > 0.4 * size;
              if (differs && far)
                outside += 1;
              else if (differs)
                inside += 1;
            }
          }
          return { width: size, height: canvas.height, alpha: corner[3], outside, inside };
        });
        assert.equal(seen.width, icon.size, icon.src);
        assert.equal(seen.height, icon.size, icon.src);
        assert.ok(seen.inside > 0.05 * icon.size * icon.size, icon.src + ' is blank: ' + JSON.stringify(seen));
        if (icon.purpose === 'maskable')
          assert.deepEqual([seen.alpha, seen.outside], [255, 0], icon.src + ': ' + JSON.stringify(seen));
        else
          assert.equal(seen.alpha, 0, icon.src + ' is not the tile with its rounded corners');
      }
    });

  test('the worker takes the page over and keeps the whole site', { timeout: TEST_BOUND }, async () => {
    const { page } = visit;
    await reload(page);
    assert.equal(await page.evaluate(() => navigator.serviceWorker.controller &&
      navigator.serviceWorker.controller.scriptURL), base + 'service-worker.js');
    const worker = fs.readFileSync(path.join(opts.site, 'service-worker.js'), 'utf8');
    assert.deepEqual(await cachesOf(page), {
      [cacheName(base, versionIn(worker))]: FILES.map((file) => new URL(file, base).pathname).sort(),
    });
    await playsOneAnswer(page);
  });

  test('plays with the network gone, from a link with a query too', { timeout: TEST_BOUND }, async () => {
    const { page } = visit;
    await server.stop();
    await page.setOfflineMode(true);
    try {
      const refused = await new Promise((resolve) => http.get(base, () => resolve(null)).on('error', resolve));
      assert.equal(refused && refused.code, 'ECONNREFUSED', 'the server still answers');
      await reload(page);
      await playsOneAnswer(page);
      for (const link of ['?from=mail', 'index.html?from=mail', 'index.html']) {
        const response = await goTo(page, base + link);
        assert.ok(response.fromServiceWorker(), link + ' was not answered by the worker');
        await playsOneAnswer(page);
      }
    } finally {
      await page.setOfflineMode(false);
      await browsers.listenOnLoopback(server, port);
    }
  });

  test('a new version replaces the old on the visit after the one that finds it', { timeout: TEST_BOUND }, async () => {
    const { page } = visit;
    const next = path.join(opts.scratch, 'next');
    const version = markedVersion(opts.site, next, '1');
    server.folder = next;

    // The visit that finds it still shows the version it has kept; the new
    // worker comes in meanwhile and leaves only its own cache.
    const seen = server.requests.length;
    await reload(page);
    assert.equal(await markOf(page), undefined);
    await waitForCaches(page, [cacheName(base, version)]);
    assert.ok(server.requests.slice(seen).includes('/service-worker.js'), 'the browser did not look for a new worker');

    // The next visit shows the new version, and it plays.
    await reload(page);
    assert.equal(await markOf(page), '1');
    await playsOneAnswer(page);
    assert.deepEqual(visit.said.violations, []);
    assert.deepEqual(visit.said.errors, []);
    assert.deepEqual(visit.said.console, []);
    await visit.page.close();
  });

  test('a new version comes in past an HTTP cache that still holds the old files', { timeout: TEST_BOUND }, async () => {
    // Every file may be kept by the browser's HTTP cache for an hour.
    const folder = path.join(opts.scratch, 'cached');
    copyFiles(opts.site, folder);
    const { base: cachedBase } = await host(folder, 'max-age=3600');
    const { page, said } = await openPage();
    await goTo(page, cachedBase);
    await waitForCaches(page, [cacheName(cachedBase, siteVersion(opts.site))]);
    await reload(page);

    const next = path.join(opts.scratch, 'cached-next');
    const version = markedVersion(opts.site, next, 'fresh');
    copyFiles(next, folder);
    await reload(page);
    await waitForCaches(page, [cacheName(cachedBase, version)]);
    await reload(page);
    assert.equal(await markOf(page), 'fresh', 'the new worker kept the old page from the HTTP cache');
    await playsOneAnswer(page);
    await page.close();
    assert.deepEqual([said.console, said.errors, said.violations], [[], [], []]);
  });

  test('an update copied by hand, one file after the other, in either order, ends with the new page',
    { timeout: TEST_BOUND }, async () => {
      const folder = path.join(opts.scratch, 'by-hand');
      copyFiles(opts.site, folder);
      const { server: own, base: ownBase } = await host(folder);
      const { page, said } = await openPage();
      await goTo(page, ownBase);
      let kept = siteVersion(opts.site);
      await waitForCaches(page, [cacheName(ownBase, kept)]);

      for (const first of ['service-worker.js', 'index.html']) {
        const next = path.join(opts.scratch, 'by-hand-' + first);
        const version = markedVersion(folder, next, first);
        await reload(page);
        const before = await markOf(page);

        // The first file alone: the page shown stays the one kept, and so
        // does the cache, whatever the browser finds meanwhile.
        copyFiles(next, folder, [first]);
        const seen = own.requests.length;
        await reload(page);
        if (first === 'service-worker.js') {
          // The new worker is found, fetches the site, finds it not yet of
          // its version and does not install.
          await until('the new worker to fetch the site', () => FILES.map((file) => new URL(file, ownBase).pathname)
            .every((route) => own.requests.slice(seen).includes(route)));
          await page.waitForFunction(() => navigator.serviceWorker.getRegistration()
            .then((registration) => !registration.installing && !registration.waiting),
          { timeout: STEP_BOUND, polling: 100 });
        }
        await reload(page);
        assert.equal(await markOf(page), before, 'with ' + first + ' copied alone');
        assert.deepEqual(Object.keys(await cachesOf(page)), [cacheName(ownBase, kept)], 'with ' + first + ' copied alone');
        await playsOneAnswer(page);

        // The rest: the visit after finds the new version whole, the one
        // after that shows it.
        copyFiles(next, folder, SITE_FILES.filter((file) => file !== first));
        await reload(page);
        await waitForCaches(page, [cacheName(ownBase, version)]);
        await reload(page);
        assert.equal(await markOf(page), first, 'the new page after ' + first + ' first');
        await playsOneAnswer(page);
        kept = version;
      }
      await page.close();
      assert.deepEqual([said.console, said.errors, said.violations], [[], [], []]);
    });

  test('two copies on one host, one inside the other, keep a cache each; what a worker does not keep goes to the network',
    { timeout: TEST_BOUND }, async () => {
      // The host's tree: a copy of the site in s/, a teacher's notes beside
      // it, and another version of the site in s/inner/.
      const tree = path.join(opts.scratch, 'tree');
      const outer = path.join(tree, 's');
      const inner = path.join(outer, 'inner');
      copyFiles(opts.site, outer);
      const innerVersion = markedVersion(opts.site, inner, 'inner');
      const notes = path.join(outer, 'notes.html');
      // (With an icon of its own, or the browser asks the host for one.)
      const notesPage = (text) => '<!DOCTYPE html>\n<html lang="sq"><title>Shenime</title>' +
        '<link rel="icon" href="data:,"><p id="notes">' + text + '</p></html>\n';
      fs.writeFileSync(notes, notesPage('e para'));
      const { server: own, base: hostBase } = await host(tree);
      const [outerScope, innerScope] = [hostBase + 's/', hostBase + 's/inner/'];
      const { page, said } = await openPage();
      await goTo(page, outerScope);
      await waitForCaches(page, [cacheName(outerScope, siteVersion(opts.site))]);
      await reload(page);

      // Under the outer copy's worker, the notes and the inner copy come
      // from the network as they are, and are not kept.
      const notesText = () => page.$eval('#notes', (element) => element.textContent);
      for (const text of ['e para', 'e dyta']) {
        fs.writeFileSync(notes, notesPage(text));
        const response = await goTo(page, outerScope + 'notes.html');
        assert.equal(response.fromServiceWorker(), false, 'the worker answered for a page it does not keep');
        assert.equal(await notesText(), text);
      }
      const seen = own.requests.length;
      const response = await goTo(page, innerScope);
      assert.equal(response.fromServiceWorker(), false, 'the outer copy\'s worker answered for the inner copy');
      assert.ok(own.requests.slice(seen).includes('/s/inner/'));
      assert.equal(await markOf(page), 'inner');
      await waitForCaches(page, [cacheName(outerScope, siteVersion(opts.site)), cacheName(innerScope, innerVersion)]);
      assert.deepEqual((await cachesOf(page))[cacheName(outerScope, siteVersion(opts.site))],
        FILES.map((file) => new URL(file, outerScope).pathname).sort(), 'the outer copy keeps more than the site');

      // A new version of the outer copy deletes its own old cache, and no other.
      const next = path.join(opts.scratch, 'tree-next');
      const outerVersion = markedVersion(opts.site, next, 'outer');
      copyFiles(next, outer);
      await goTo(page, outerScope);
      await waitForCaches(page, [cacheName(outerScope, outerVersion), cacheName(innerScope, innerVersion)]);

      // With the network gone, each copy plays its own page; the notes are gone with it.
      await own.stop();
      await page.setOfflineMode(true);
      try {
        for (const [scope, mark] of [[outerScope, 'outer'], [innerScope, 'inner']]) {
          const kept = await goTo(page, scope);
          assert.ok(kept.fromServiceWorker(), scope + ' was not answered by its worker');
          assert.equal(await markOf(page), mark);
          await playsOneAnswer(page);
        }
        assert.deepEqual([said.console, said.errors, said.violations], [[], [], []]);
        await assert.rejects(goTo(page, outerScope + 'notes.html'), /ERR_INTERNET_DISCONNECTED/,
          'the notes were kept');
      } finally {
        await page.setOfflineMode(false);
        await page.close();
      }
    });

  test('without navigator.serviceWorker (plain http from elsewhere) the page plays and says nothing',
    { timeout: TEST_BOUND }, async () => {
      const { server: own, base: ownBase } = await host(opts.site);
      const { page, said } = await openPage();
      await page.evaluateOnNewDocument(() => {
        delete Navigator.prototype.serviceWorker;
      });
      await goTo(page, ownBase);
      assert.equal(await page.evaluate(() => 'serviceWorker' in navigator), false);
      await playsOneAnswer(page);
      await new Promise((resolve) => setTimeout(resolve, 500));
      assert.equal(await page.evaluate(() => document.querySelectorAll('link[rel="manifest"]').length), 1);
      await page.close();
      assert.ok(!own.requests.includes('/service-worker.js'), 'the worker was fetched');
      assert.deepEqual([said.console, said.errors, said.violations], [[], [], []]);
    });

  // The page file alone on a web space, and from disk; and the site's page
  // from disk (the site's folder unpacked and its index.html opened).
  for (const [what, file, served] of [
    ['the page file alone, served on a web space,', opts.page, true],
    ['the page file alone, opened from disk,', opts.page, false],
    ['the site\'s index.html, opened from disk,', path.join(opts.site, 'index.html'), false]]) {
    test(what + ' asks for no manifest and no worker, and says nothing in the console', { timeout: TEST_BOUND }, async () => {
      const folder = fs.mkdtempSync(path.join(opts.scratch, 'alone-'));
      const name = path.basename(file);
      fs.copyFileSync(file, path.join(folder, name));
      const own = served ? await host(folder) : null;
      const url = served ? own.base + name : pathToFileURL(path.join(folder, name)).href;
      const { page, said } = await openPage();
      await goTo(page, url);
      await playsOneAnswer(page);
      // A moment for anything late, such as a registration's failure.
      await new Promise((resolve) => setTimeout(resolve, 500));
      const state = await page.evaluate(async () => ({
        manifests: document.querySelectorAll('link[rel="manifest"]').length,
        // No worker can be registered from file: at all.
        workers: location.protocol === 'file:' ? 0 : (await navigator.serviceWorker.getRegistrations()).length,
      }));
      await page.close();
      assert.deepEqual(said.console, []);
      assert.deepEqual(said.requests.filter((request) => !request.startsWith('data:')), [url]);
      if (served)
        assert.deepEqual(own.server.requests, ['/' + name]);
      assert.deepEqual(state, { manifests: 0, workers: 0 });
      assert.deepEqual(said.errors, []);
      assert.deepEqual(said.violations, []);
    });
  }
});
