// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// What the page benchmarks share: headless Chromium with a scratch folder
// of its own, a page in a fresh context with the CPU slowed, and the
// figures they print of a list of times (the median and the range).
//
//   inChromium(chromium, async (browser) => {
//     const time = await inContext(browser, 4, (page) => ...);   // CPU throttled 4x
//     console.log(describe(summary([time, ...])));
//   });
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const browsers = require('../tests/web/browser/browsers.js');

// Runs RUN(browser) in headless Chromium, then closes it and removes its
// scratch folder; a failure ends the process with status 1.
function inChromium(chromium, run) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'shumezimi-bench-'));
  (async () => {
    const browser = await browsers.launchChromium(chromium, scratch);
    try {
      await run(browser);
    } finally {
      await browser.close();
    }
  })().catch((error) => {
    console.error(error);
    process.exitCode = 1;
  }).finally(() => fs.rmSync(scratch, { recursive: true, force: true }));
}

// USE(page) on a new page in a fresh context of BROWSER, with the CPU
// slowed RATE times; what it returns.
async function inContext(browser, rate, use) {
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    const devtools = await page.createCDPSession();
    await devtools.send('Emulation.setCPUThrottlingRate', { rate });
    return await use(page);
  } finally {
    await context.close();
  }
}

function summary(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const middle = sorted.length / 2;
  const median = sorted.length % 2 ? sorted[Math.floor(middle)] : (sorted[middle - 1] + sorted[middle]) / 2;
  return { median, min: sorted[0], max: sorted[sorted.length - 1] };
}

const ms = (value) => value.toFixed(1) + ' ms';

// "median M ms (MIN ms to MAX ms)"
const describe = ({ median, min, max }) => `median ${ms(median)} (${ms(min)} to ${ms(max)})`;

// How the median of NOW compares with THEN's (times, lower is better): the
// ratio in per cent, and whether it is within the 10 % that the page may
// lose to the page it is measured against.
function against(then, now) {
  const ratio = summary(now).median / summary(then).median;
  return `now ${(ratio * 100).toFixed(0)} % of then (${ratio <= 1.1 ? 'within' : 'NOT within'} 10 %)`;
}

// The CPU's speeds each page benchmark runs at: full, and throttled 4x.
const SPEEDS = [1, 4];
const speedName = (rate) => (rate === 1 ? 'CPU unthrottled' : `CPU throttled ${rate}x`);

module.exports = { inChromium, inContext, summary, describe, against, SPEEDS, speedName };
