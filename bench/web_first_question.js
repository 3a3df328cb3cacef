// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// How soon two builds of the page show their first question, and how soon
// they echo a digit typed as soon as it shows: both loaded in turn from
// file:// in headless Chromium, with the CPU at full speed and throttled 4x
// (as on a cheap phone). Times run from the start of navigation to the first
// animation frame in which the first question is on screen, and to the first
// in which the echo of a digit typed in that frame is (the key pressed in
// the page, as soon as the question is painted); and the echo's delay after
// the question. Prints the medians and ranges of each, for each page and
// speed.
//
// Each page's text is where its drill plays: `#drill`, as in the page since
// 58136ff, or `#terminal` in the pages of the terminal emulator before it
// (its plain first screen, then the emulator's rows).
//
//   node web_first_question.js THEN_HTML NOW_HTML CHROMIUM LOADS
'use strict';

const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { inChromium, inContext, summary, describe, against, SPEEDS, speedName } = require('./page_bench.js');

const [thenPath, nowPath, chromium, loadsText] = process.argv.slice(2);
const loads = Number(loadsText) || 20;
const BOUND = 20000;

// In the page, before anything else runs: once the first question is in the
// drill's text, notes the time of the next animation frame, the one that
// paints it, and then presses 5 on the page; once the 5 is echoed after the
// question, notes the next animation frame's time too.
function watchForQuestion() {
  const textOf = () => {
    const place = document.getElementById('drill') || document.getElementById('terminal');
    return place ? place.textContent.replaceAll('\u00a0', ' ') : '';
  };
  let asked = false;
  const observer = new MutationObserver(() => {
    const text = textOf();
    if (!asked && /\d \* \d = /.test(text)) {
      asked = true;
      requestAnimationFrame(() => {
        window.firstQuestionAt = performance.now();
        document.body.dispatchEvent(new KeyboardEvent('keydown', { key: '5', bubbles: true, cancelable: true }));
      });
    } else if (window.firstQuestionAt !== undefined && /\d \* \d = 5/.test(text)) {
      observer.disconnect();
      requestAnimationFrame(() => { window.echoAt = performance.now(); });
    }
  });
  observer.observe(document, { childList: true, subtree: true, characterData: true });
}

// Opens URL in a fresh context with the CPU slowed RATE times and returns
// the first question's time and the echo's delay.
function load(browser, url, rate) {
  return inContext(browser, rate, async (page) => {
    await page.evaluateOnNewDocument(watchForQuestion);
    await page.goto(url, { waitUntil: 'load', timeout: BOUND });
    await page.waitForFunction(() => window.firstQuestionAt !== undefined && window.echoAt !== undefined,
      { timeout: BOUND });
    return page.evaluate(() => ({ question: window.firstQuestionAt, echo: window.echoAt,
      delay: window.echoAt - window.firstQuestionAt }));
  });
}

inChromium(chromium, async (browser) => {
  const pages = { then: pathToFileURL(path.resolve(thenPath)).href, now: pathToFileURL(path.resolve(nowPath)).href };
  for (const rate of SPEEDS) {
    const times = {};
    for (let i = 0; i < loads; i++) {
      for (const which of ['then', 'now']) {
        const measured = await load(browser, pages[which], rate);
        times[which] ??= { question: [], echo: [], delay: [] };
        for (const [name, value] of Object.entries(measured))
          times[which][name].push(value);
      }
    }
    const speed = speedName(rate);
    for (const which of ['then', 'now']) {
      const of = (name) => describe(summary(times[which][name]));
      console.log(`${speed}, page ${which}, ${loads} loads: first question on screen ${of('question')}; ` +
        `a 5 typed then, on screen ${of('echo')}, ${of('delay')} after the question`);
    }
    console.log(`${speed}: first question ${against(times.then.question, times.now.question)}; ` +
      `echo ${against(times.then.echo, times.now.echo)}`);
  }
});
