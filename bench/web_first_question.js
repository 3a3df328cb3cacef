// SPDX-License-Identifier: BSD-2-Clause
//
// Loads the page again and again in headless Chromium and reports the time
// from the start of navigation to the first question on screen (its text in
// the terminal's rows), median and range, from file:// and over http.
//
//   node web_first_question.js INDEX_HTML WEB_NODE_MODULES CHROMIUM LOADS
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { createRequire } = require('node:module');
const { pathToFileURL } = require('node:url');

const [pagePath, modules, chromium, loadsText] = process.argv.slice(2);
const loads = Number(loadsText) || 20;
const puppeteer = createRequire(path.join(modules, 'package.json'))('puppeteer-core');

// Notes the time the first question line shows in the terminal's rows.
function watchForQuestion() {
  const observer = new MutationObserver(() => {
    const rows = document.querySelector('.xterm-rows');
    if (rows && /\d \* \d = /.test(rows.textContent)) {
      window.firstQuestionAt = performance.now();
      observer.disconnect();
    }
  });
  observer.observe(document, { childList: true, subtree: true, characterData: true });
}

async function measure(browser, url) {
  const times = [];
  for (let i = 0; i < loads; i++) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.evaluateOnNewDocument(watchForQuestion);
    await page.goto(url, { waitUntil: 'load', timeout: 10000 });
    await page.waitForFunction(() => window.firstQuestionAt !== undefined, { timeout: 10000 });
    times.push(await page.evaluate(() => window.firstQuestionAt));
    await context.close();
  }
  times.sort((a, b) => a - b);
  const middle = times.length / 2;
  const median = times.length % 2 ? times[Math.floor(middle)] : (times[middle - 1] + times[middle]) / 2;
  return { median, min: times[0], max: times[times.length - 1] };
}

(async () => {
  const html = fs.readFileSync(pagePath);
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(html);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0)
    args.push('--no-sandbox');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'shumezimi-bench-'));
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, userDataDir: profile });
  try {
    for (const [name, url] of [['file://', pathToFileURL(pagePath).href],
      ['http', 'http://127.0.0.1:' + server.address().port + '/']]) {
      const { median, min, max } = await measure(browser, url);
      console.log(`first question on screen, ${name}: median ${median.toFixed(1)} ms ` +
        `(${min.toFixed(1)} to ${max.toFixed(1)} ms, ${loads} loads)`);
    }
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
