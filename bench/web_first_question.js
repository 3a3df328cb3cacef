// SPDX-License-Identifier: BSD-2-Clause
//
// How soon the page shows its first question, against a static page of the
// same first screen: both loaded in turn from file:// in headless Chromium,
// with the CPU at full speed and throttled 4x (as on a cheap phone), timed
// from the start of navigation to the first animation frame in which the
// first question is in the terminal's place. Prints the medians, ranges and
// the ratio page / static for each speed.
//
// The static page is the page's file without its scripts, with the text of
// its first screen where the terminal goes, in the terminal's font: the
// yardstick of a page that shows the same and has nothing to compute first.
//
//   node web_first_question.js INDEX_HTML CHROMIUM LOADS
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const browsers = require('../tests/browser/browsers.js');

const [pagePath, chromium, loadsText] = process.argv.slice(2);
const loads = Number(loadsText) || 20;
const SPEEDS = [1, 4];
const BOUND = 20000;

// In the page, before anything else runs: once the first question is in the
// terminal's place (the page's plain first screen, or xterm.js's rows once it
// has started), notes the time of the next animation frame, the one that
// paints it.
function watchForQuestion() {
  const observer = new MutationObserver(() => {
    const terminal = document.getElementById('terminal');
    if (terminal && /\d \* \d = /.test(terminal.textContent)) {
      observer.disconnect();
      requestAnimationFrame(() => { window.firstQuestionAt = performance.now(); });
    }
  });
  observer.observe(document, { childList: true, subtree: true, characterData: true });
}

// Opens URL in a fresh context with the CPU slowed RATE times and returns
// the first question's time, with the context still open for CALLBACK.
async function load(browser, url, rate, callback) {
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    const devtools = await page.createCDPSession();
    await devtools.send('Emulation.setCPUThrottlingRate', { rate });
    await page.evaluateOnNewDocument(watchForQuestion);
    await page.goto(url, { waitUntil: 'load', timeout: BOUND });
    await page.waitForFunction(() => window.firstQuestionAt !== undefined, { timeout: BOUND });
    const at = await page.evaluate(() => window.firstQuestionAt);
    if (callback)
      await callback(page);
    return at;
  } finally {
    await context.close();
  }
}

// What the page's terminal shows once the first question is there: its
// rows' text, font and colour.
function firstScreen() {
  const rows = document.querySelector('.xterm-rows');
  const style = getComputedStyle(rows);
  return {
    text: [...rows.children].map((row) => row.textContent).join('\n').replace(/\n+$/, ''),
    font: style.fontSize + '/' + rows.firstElementChild.getBoundingClientRect().height + 'px ' + style.fontFamily,
    color: style.color,
  };
}

const escapeHtml = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

// The page's first screen as a static page in FOLDER: the page's file
// without its scripts, the terminal's place holding the first screen's text
// in the terminal's font and colour.
async function staticCopy(browser, pageUrl, folder) {
  let screen;
  await load(browser, pageUrl, 1, async (page) => {
    await page.waitForFunction(() => /\d \* \d = /.test((document.querySelector('.xterm-rows') || {}).textContent),
      { timeout: BOUND });
    screen = await page.evaluate(firstScreen);
  });
  const source = fs.readFileSync(pagePath, 'utf8').replace(/<script\b[^>]*>[\s\S]*?<\/script>\n?/g, '');
  const terminal = /<main id="terminal">[\s\S]*?<\/main>/;
  if (!terminal.test(source))
    throw new Error(pagePath + ': no <main id="terminal"> to put the first screen in');
  const html = source.replace(terminal, () => '<main id="terminal"><pre class="xterm-rows" style="margin: 0; ' +
    'font: ' + screen.font.replace(/"/g, "'") + '; color: ' + screen.color + '">' + escapeHtml(screen.text) + '</pre></main>');
  const file = path.join(folder, 'static.html');
  fs.writeFileSync(file, html);
  return pathToFileURL(file).href;
}

function summary(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const middle = sorted.length / 2;
  const median = sorted.length % 2 ? sorted[Math.floor(middle)] : (sorted[middle - 1] + sorted[middle]) / 2;
  return { median, min: sorted[0], max: sorted[sorted.length - 1] };
}

const ms = (value) => value.toFixed(1) + ' ms';
const describe = ({ median, min, max }) => `median ${ms(median)} (${ms(min)} to ${ms(max)})`;

(async () => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'shumezimi-bench-'));
  const browser = await browsers.launchChromium(chromium, scratch);
  try {
    const pageUrl = pathToFileURL(path.resolve(pagePath)).href;
    const staticUrl = await staticCopy(browser, pageUrl, scratch);
    for (const rate of SPEEDS) {
      const times = { page: [], static: [] };
      for (let i = 0; i < loads; i++) {
        times.page.push(await load(browser, pageUrl, rate));
        times.static.push(await load(browser, staticUrl, rate));
      }
      const page = summary(times.page);
      const still = summary(times.static);
      const speed = rate === 1 ? 'CPU unthrottled' : `CPU throttled ${rate}x`;
      console.log(`first question on screen, ${speed}, ${loads} loads each in turn: ` +
        `page ${describe(page)}, static page ${describe(still)}, ` +
        `page / static ${(page.median / still.median).toFixed(2)}`);
    }
  } finally {
    await browser.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
