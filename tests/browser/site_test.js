// SPDX-License-Identifier: BSD-2-Clause
//
// The site (the page with its manifest, service worker and icons) served
// over the loopback to headless Chromium, as a web host would serve it: it
// is installable by Chromium's own criteria, with the manifest the build
// made; its worker takes the page over and keeps it, so that it plays with
// the server gone; a new version of the site replaces the old on the visit
// after the one that finds it. The page file alone, opened from disk, asks
// for neither manifest nor worker and says nothing in the console. No step
// may break the page's Content-Security-Policy. Every wait is bounded.
//
//   node site_test.js --site SITE_DIR --chromium CHROMIUM --scratch DIR
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const { pathToFileURL } = require('node:url');
const browsers = require('./browsers.js');
const { readOptions } = require('./drill_session.js');
const { FILES, ICONS, siteVersion } = require('../../web/make_site.js');

const opts = readOptions(['site', 'chromium', 'scratch']);
const STEP_BOUND = 10000;            // for each wait in the page
const TEST_BOUND = 60000;

// The site's server, which the tests stop, start again and give the next
// version of the site.
const server = browsers.siteServer(opts.site);

let browser;
let port;
let base;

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
  if (server.listening)
    await server.stop();
});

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

// The worker's version as the build filled it in.
const versionIn = (worker) => worker.match(/^const VERSION = "([0-9a-f]+)";$/m)[1];

describe('the site over the loopback, and the page from disk', { timeout: 6 * TEST_BOUND }, () => {
  let visit;

  test('the build made the site: the worker keeps all of it, under the version of these files',
    { timeout: TEST_BOUND }, () => {
      const worker = fs.readFileSync(path.join(opts.site, 'service-worker.js'), 'utf8');
      assert.equal(versionIn(worker), siteVersion(opts.site));
      assert.deepEqual(fs.readdirSync(opts.site).sort(),
        FILES.filter((file) => file !== './').concat(['service-worker.js']).sort());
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
      ['shumezimi ' + base + ' ' + versionIn(worker)]: FILES.map((file) => new URL(file, base).pathname).sort(),
    });
    await playsOneAnswer(page);
  });

  test('plays with the network gone', { timeout: TEST_BOUND }, async () => {
    const { page } = visit;
    await server.stop();
    await page.setOfflineMode(true);
    try {
      const refused = await new Promise((resolve) => http.get(base, () => resolve(null)).on('error', resolve));
      assert.equal(refused && refused.code, 'ECONNREFUSED', 'the server still answers');
      await reload(page);
      await playsOneAnswer(page);
    } finally {
      await page.setOfflineMode(false);
      await browsers.listenOnLoopback(server, port);
    }
  });

  test('a new version replaces the old on the visit after the one that finds it', { timeout: TEST_BOUND }, async () => {
    const { page } = visit;
    // The next version: the page marked, and its worker of a new version,
    // as the build makes it.
    const next = path.resolve(fs.mkdtempSync(path.join(opts.scratch, 'next-')));
    for (const file of fs.readdirSync(opts.site))
      fs.copyFileSync(path.join(opts.site, file), path.join(next, file));
    const html = fs.readFileSync(path.join(next, 'index.html'), 'utf8');
    assert.ok(html.includes('<html lang="sq">'));
    fs.writeFileSync(path.join(next, 'index.html'), html.replace('<html lang="sq">', '<html lang="sq" data-next="1">'));
    const worker = fs.readFileSync(path.join(next, 'service-worker.js'), 'utf8');
    const [oldVersion, newVersion] = [versionIn(worker), siteVersion(next)];
    assert.notEqual(newVersion, oldVersion, 'a changed page keeps its version');
    fs.writeFileSync(path.join(next, 'service-worker.js'), worker.replace(oldVersion, newVersion));
    server.folder = next;

    // The visit that finds it still shows the version it has kept; the new
    // worker comes in meanwhile and leaves only its own cache.
    const seen = server.requests.length;
    await reload(page);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.next), undefined);
    await page.waitForFunction((name) => caches.keys().then((names) => names.length === 1 && names[0] === name),
      { timeout: STEP_BOUND, polling: 100 }, 'shumezimi ' + base + ' ' + newVersion);
    assert.ok(server.requests.slice(seen).includes('/service-worker.js'), 'the browser did not look for a new worker');

    // The next visit shows the new version, and it plays.
    await reload(page);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.next), '1');
    await playsOneAnswer(page);
    assert.deepEqual(visit.said.violations, []);
    assert.deepEqual(visit.said.errors, []);
    assert.deepEqual(visit.said.console, []);
    await visit.page.close();
  });

  test('the page file alone, opened from disk, asks for no manifest and no worker, and says nothing in the console', { timeout: TEST_BOUND }, async () => {
    const folder = fs.mkdtempSync(path.join(opts.scratch, 'alone-'));
    fs.copyFileSync(path.join(opts.site, 'index.html'), path.join(folder, 'shumezimi.html'));
    const url = pathToFileURL(path.join(folder, 'shumezimi.html')).href;
    const { page, said } = await openPage();
    await page.goto(url, { waitUntil: 'load', timeout: STEP_BOUND });
    await playsOneAnswer(page);
    // A moment for anything late, such as a registration's failure.
    await new Promise((resolve) => setTimeout(resolve, 500));
    const state = await page.evaluate(() => ({
      manifests: document.querySelectorAll('link[rel="manifest"]').length,
      controlled: Boolean(navigator.serviceWorker && navigator.serviceWorker.controller),
    }));
    await page.close();
    assert.deepEqual(said.console, []);
    assert.deepEqual(said.requests.filter((request) => !request.startsWith('data:')), [url]);
    assert.deepEqual(state, { manifests: 0, controlled: false });
    assert.deepEqual(said.errors, []);
    assert.deepEqual(said.violations, []);
  });
});
