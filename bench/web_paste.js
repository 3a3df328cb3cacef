// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// How soon two builds of the page show a long paste: loaded in turn from
// file:// in headless Chromium, with the CPU at full speed and throttled
// 4x, each is given COUNT digits (100,000 unless told) in one paste at its
// first question, and the time runs from the paste to the animation frame
// after the one in which they are all on the drill's screen (by then that
// frame's layout and paint are done). Prints the median and range over
// LOADS loads of each page at each speed, and how the page now compares.
//
//   node web_paste.js THEN_HTML NOW_HTML CHROMIUM LOADS [COUNT]
'use strict';

const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { inChromium, inContext, summary, describe, against, SPEEDS, speedName } = require('./page_bench.js');

const [thenPath, nowPath, chromium, loadsText, countText] = process.argv.slice(2);
const loads = Number(loadsText) || 5;
const count = Number(countText) || 100000;
const BOUND = 30000;

// In the page: pastes COUNT digits into the answer field and waits until
// they are drawn, then one frame more; the time since the paste.
async function pasteAndWait(count) {
  const digits = '5'.repeat(count);
  const transfer = new DataTransfer();
  transfer.setData('text/plain', digits);
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const started = performance.now();
  document.getElementById('answer')
    .dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true }));
  while (!document.getElementById('screen').textContent.includes(digits))
    await frame();
  await frame();
  return performance.now() - started;
}

const load = (browser, url, rate) => inContext(browser, rate, async (page) => {
  page.setDefaultTimeout(BOUND);
  await page.goto(url, { waitUntil: 'load', timeout: BOUND });
  await page.waitForFunction(() => window.shumezimiPage && window.shumezimiPage.state === 'line');
  return page.evaluate(pasteAndWait, count);
});

inChromium(chromium, async (browser) => {
  const pages = { then: pathToFileURL(path.resolve(thenPath)).href, now: pathToFileURL(path.resolve(nowPath)).href };
  for (const rate of SPEEDS) {
    const times = { then: [], now: [] };
    for (let i = 0; i < loads; i++) {
      for (const which of ['then', 'now'])
        times[which].push(await load(browser, pages[which], rate));
    }
    for (const which of ['then', 'now'])
      console.log(`${speedName(rate)}, page ${which}, ${loads} loads: a paste of ${count} digits on screen ` +
        describe(summary(times[which])));
    console.log(`${speedName(rate)}: the paste ${against(times.then, times.now)}`);
  }
});
