// SPDX-License-Identifier: BSD-2-Clause
//
// The page's screen in headless Chromium, as a user sees it: a paste of
// 100,000 digits is drawn at once, and within a second; the screen keeps
// the last 500 lines; the caret stands at the tab stop after a tab and back
// after its erase; an open question keeps "7 * 8 =" on one line at any
// width, and its blanks, the one after "=" too, are no-break spaces. Every
// wait is bounded.
//
//   node screen_test.js --page INDEX_HTML --chromium CHROMIUM --scratch DIR
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const { pathToFileURL } = require('node:url');
const browsers = require('./browsers.js');
const { readOptions, linesShown, readScreen } = require('./drill_session.js');

const opts = readOptions(['page', 'chromium', 'scratch']);
const STEP_BOUND = 10000;
const TEST_BOUND = 60000;
const PASTE_BOUND_MS = 1000;
const SCREEN_LINES = 500;

let browser;

before(async () => {
  fs.rmSync(opts.scratch, { recursive: true, force: true });
  browser = await browsers.launchChromium(opts.chromium, opts.scratch);
});

after(async () => {
  if (browser)
    await browser.close();
});

// Opens the page in a fresh context and waits for its first question;
// the page's errors, a breach of its policy among them, are collected, and
// closing checks there were none.
async function openPage() {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.setDefaultTimeout(STEP_BOUND);
  await page.setViewport({ width: 800, height: 600 });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error')
      errors.push(message.text());
  });
  // Anything the page's Content-Security-Policy blocks is one of its errors.
  await page.evaluateOnNewDocument(() => document.addEventListener('securitypolicyviolation', (event) =>
    console.error('securitypolicyviolation: ' + event.violatedDirective + ' ' + event.blockedURI)));
  await page.goto(pathToFileURL(path.resolve(opts.page)).href, { waitUntil: 'load' });
  await page.waitForFunction(() => window.shumezimiPage.state === 'line');
  await page.evaluate('window.pasteInPage = ' + pasteInPage.toString());
  return {
    page,
    close: async () => {
      await context.close();
      assert.deepEqual(errors, [], 'the page reported errors');
    },
  };
}

// In the page (where openPage defines it): pastes TEXT into the answer
// field, as the browser does on Ctrl-V.
function pasteInPage(text) {
  const transfer = new DataTransfer();
  transfer.setData('text/plain', text);
  document.getElementById('answer')
    .dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true }));
}

// In the page: the caret's left edge, and the right edge of the character
// at AT of the text before it, and of one blank at BLANK, in CSS pixels.
function caretPlace(at, blank) {
  const caret = document.querySelector('#screen .caret');
  const text = caret.previousSibling;
  const range = document.createRange();
  const edges = (index) => {
    if (index + 1 > text.data.length)
      return { right: NaN, width: NaN };
    range.setStart(text, index);
    range.setEnd(text, index + 1);
    return range.getBoundingClientRect();
  };
  return {
    before: text.data,
    caret: caret.getBoundingClientRect().left,
    char: at === null ? null : edges(at).right,
    blank: blank === null ? null : edges(blank).width,
  };
}

describe('the screen', { timeout: 5 * TEST_BOUND }, () => {
  // First 1,000 digits, drawn at once (a screen that draws each character
  // fails there, in no time), then 99,000 more, timed.
  test('a paste of 100,000 digits is drawn once, and on screen within a second', { timeout: TEST_BOUND }, async () => {
    const { page, close } = await openPage();
    const question = await page.evaluate(() => window.shumezimiPage.shown);
    const pasteAndDraw = (count, total) => page.evaluate(async (count, total) => {
      const screen = document.getElementById('screen');
      let changes = 0;
      const observer = new MutationObserver((records) => { changes += records.length; });
      observer.observe(screen, { childList: true, subtree: true, characterData: true });
      const started = performance.now();
      window.pasteInPage('5'.repeat(count));
      const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
      // The frame after the one that painted the paste: its layout and
      // paint are done by then.
      await frame();
      const drawn = screen.textContent.includes('5'.repeat(total));
      await frame();
      const took = performance.now() - started;
      observer.disconnect();
      return { took, drawn, changes };
    }, count, total);
    const first = await pasteAndDraw(1000, 1000);
    assert.ok(first.drawn, 'the paste was not on the screen in the next frame');
    assert.ok(first.changes <= 2, 'the screen was drawn ' + first.changes + ' times for one paste');
    const measured = await pasteAndDraw(99000, 100000);
    assert.ok(measured.drawn, 'the paste was not on the screen in the next frame');
    assert.ok(measured.took < PASTE_BOUND_MS, 'the paste took ' + measured.took.toFixed(1) + ' ms to show');
    assert.ok(measured.changes <= 2, 'the screen was drawn ' + measured.changes + ' times for one paste');
    const now = await page.evaluate(() => window.shumezimiPage.shown);
    assert.equal(now, question + '5'.repeat(100000));
    const screen = await page.evaluate(readScreen);
    assert.deepEqual(screen.lines, linesShown(now));
    await close();
  });

  test('the screen keeps the last 500 lines, the cursor\'s among them', { timeout: TEST_BOUND }, async () => {
    const { page, close } = await openPage();
    // Each line that is no number is echoed, answered by a request for
    // one, and the question is asked again: two lines for each.
    const count = 300;
    await page.evaluate(pasteInPage, 'x\r'.repeat(count));
    await page.waitForFunction((n) => window.shumezimiPage.state === 'line' &&
      window.shumezimiPage.shown.split('Ju lutem shkruani nje numer te plote.').length > n, {}, count);
    const shown = await page.evaluate(() => window.shumezimiPage.shown);
    const all = linesShown(shown);
    assert.ok(all.length > SCREEN_LINES + 50, 'the drill wrote only ' + all.length + ' lines');
    const screen = await page.evaluate(readScreen);
    assert.equal(screen.lines.length, SCREEN_LINES);
    assert.deepEqual(screen.lines, all.slice(-SCREEN_LINES));
    assert.equal(await page.$eval('#screen', (element) => element.childNodes.length), SCREEN_LINES + 2,
      'the screen is not a text node for each line above the caret and two beside it');
    await close();
  });

  test('the caret stands at the tab stop after a tab, and back after its erase', { timeout: TEST_BOUND }, async () => {
    const { page, close } = await openPage();
    const question = await page.evaluate(caretPlace, null, null);
    assert.equal(question.before.length, 8, 'the question is not eight columns: ' + JSON.stringify(question.before));
    // "7 * 8 = 5" is nine columns; the tab goes to the sixteenth.
    await page.evaluate(pasteInPage, '5\t');
    await page.waitForFunction(() => window.shumezimiPage.shown.endsWith('5\t'));
    const tabbed = await page.evaluate(caretPlace, 8, 9);
    assert.equal(tabbed.before.replaceAll('\u00a0', ' '), question.before.replaceAll('\u00a0', ' ') + '5' + ' '.repeat(7));
    assert.ok(tabbed.blank > 0, 'a blank has no width');
    assert.ok(tabbed.caret >= tabbed.char + 6.5 * tabbed.blank,
      'the caret is not seven blanks after the 5: ' + JSON.stringify(tabbed));
    await page.keyboard.press('Backspace');
    await page.waitForFunction(() => window.shumezimiPage.shown.endsWith('\b'.repeat(7)));
    const erased = await page.evaluate(caretPlace, 8, null);
    assert.equal(erased.before.replaceAll('\u00a0', ' '), question.before.replaceAll('\u00a0', ' ') + '5');
    assert.ok(Math.abs(erased.caret - erased.char) < 2, 'the caret is not right after the 5: ' + JSON.stringify(erased));
    await close();
  });

  test('an open question keeps "7 * 8 =" on one line at any width, with no-break blanks', { timeout: TEST_BOUND },
    async () => {
      const { page, close } = await openPage();
      // In the page: the text before the caret, and at each width of the
      // screen from that of "7 * 8 =" on, whether "=" is on the line of
      // the first factor.
      const seen = await page.evaluate(() => {
        const screen = document.getElementById('screen');
        const text = screen.querySelector('.caret').previousSibling;
        const equals = text.data.lastIndexOf('=');
        const range = document.createRange();
        const box = (from, to) => {
          range.setStart(text, from);
          range.setEnd(text, to);
          return range.getBoundingClientRect();
        };
        const least = Math.ceil(box(0, equals + 1).width) + 1;
        const broken = [];
        screen.style.flex = 'none';
        for (let width = least; width < least + 60; width++) {
          screen.style.width = width + 'px';
          if (Math.round(box(equals, equals + 1).top) !== Math.round(box(0, 1).top))
            broken.push(width);
        }
        screen.style.width = '';
        screen.style.flex = '';
        return { before: text.data, least, broken };
      });
      assert.match(seen.before, /^\d\u00a0\*\u00a0\d\u00a0=\u00a0$/, 'the open question\'s blanks may break');
      assert.deepEqual(seen.broken, [], '"=" went to a line of its own at these widths of the screen (px), from ' +
        seen.least);
      await page.keyboard.type('4');
      await page.waitForFunction(() => window.shumezimiPage.shown.endsWith('= 4'));
      const typed = await page.$eval('#screen .caret', (caret) => caret.previousSibling.data);
      assert.match(typed, /^\d\u00a0\*\u00a0\d\u00a0=\u00a04$/, 'the blank before the answer may break');
      await close();
    });
});
