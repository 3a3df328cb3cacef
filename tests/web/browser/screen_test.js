// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// The page's screen in headless Chromium, as a user sees it: a paste of
// 100,000 digits is drawn at once, and within a second; the screen keeps
// the last 500 lines, also after a burst of more in one write; the caret
// stands at the tab stop after a tab and back after its erase; an open
// question keeps "7 * 8 =" on one line at any width, and its blanks, the
// one after "=" too, are no-break spaces. The page is opened, typed on,
// pasted into, read and closed (failing on its trouble) through the page
// object, drill_page.js. Every wait is bounded.
//
//   node screen_test.js --page INDEX_HTML --chromium CHROMIUM --scratch DIR
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const { describe, test } = require('node:test');
const { pathToFileURL } = require('node:url');
const { readOptions, linesShown, KEYS } = require('./drill_session.js');
const { engineForTests, openInChromium, pasteEvent } = require('./drill_page.js');

const opts = readOptions(['page', 'chromium', 'scratch']);
const TEST_BOUND = 60000;
const PASTE_BOUND_MS = 1000;
const SCREEN_LINES = 500;

const browser = engineForTests({ engine: 'chromium', browser: opts.chromium, scratch: opts.scratch });

// Opens the page in a fresh context and waits for its first question, with
// the page's paste (pasteEvent) defined in it as window.pasteInPage, for a
// paste timed in the page; closing checks the page had no trouble.
async function openPage() {
  const drill = await openInChromium(browser(), pathToFileURL(path.resolve(opts.page)).href,
    { viewport: { width: 800, height: 600 } });
  await drill.waitForTurn(0, 'line');
  await drill.evaluate('window.pasteInPage = ' + pasteEvent.toString());
  return drill;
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
    const drill = await openPage();
    const question = (await drill.record()).shown;
    const pasteAndDraw = (count, total) => drill.evaluate(async (count, total) => {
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
    const now = (await drill.record()).shown;
    assert.equal(now, question + '5'.repeat(100000));
    const screen = await drill.screen();
    assert.deepEqual(screen.lines, linesShown(now));
    await drill.close();
  });

  test('the screen keeps the last 500 lines, the cursor\'s among them', { timeout: TEST_BOUND }, async () => {
    const drill = await openPage();
    // Each line that is no number is echoed, answered by a request for
    // one, and the question is asked again: two lines for each.
    const count = 300;
    await drill.paste('x\r'.repeat(count));
    await drill.waitFor((n) => window.shumezimiPage.state === 'line' &&
      window.shumezimiPage.shown.split('Ju lutem shkruani nje numer te plote.').length > n, count,
    count + ' requests for a number');
    const shown = (await drill.record()).shown;
    const all = linesShown(shown);
    assert.ok(all.length > SCREEN_LINES + 50, 'the drill wrote only ' + all.length + ' lines');
    const screen = await drill.screen();
    assert.equal(screen.lines.length, SCREEN_LINES);
    assert.deepEqual(screen.lines, all.slice(-SCREEN_LINES));
    assert.equal(await drill.evaluate(() => document.getElementById('screen').childNodes.length), SCREEN_LINES + 2,
      'the screen is not a text node for each line above the caret and two beside it');
    await drill.close();
  });

  // 600 line ends echoed in one write, and Ctrl-C after them, so that the
  // drill writes nothing more: the screen is drawn once for more lines than
  // it keeps.
  test('a burst of more than 500 lines in one write leaves the terminal\'s last 500 on the screen',
    { timeout: TEST_BOUND }, async () => {
      const drill = await openPage();
      const before = (await drill.record()).shown;
      await drill.paste('x\r'.repeat(600) + KEYS.CTRL_C);
      await drill.waitForState('ended');
      const shown = (await drill.record()).shown;
      assert.ok(shown.startsWith(before + 'x\r\n'.repeat(600) + '^C'), 'the echo was not one burst of 600 lines');
      const all = linesShown(shown);
      const screen = await drill.screen();
      assert.equal(screen.lines.length, SCREEN_LINES);
      assert.deepEqual(screen.lines, all.slice(-SCREEN_LINES));
      await drill.close();
    });

  test('the caret stands at the tab stop after a tab, and back after its erase', { timeout: TEST_BOUND }, async () => {
    const drill = await openPage();
    const question = await drill.evaluate(caretPlace, null, null);
    assert.equal(question.before.length, 8, 'the question is not eight columns: ' + JSON.stringify(question.before));
    // "7 * 8 = 5" is nine columns; the tab goes to the sixteenth.
    await drill.paste('5\t');
    await drill.waitFor(() => window.shumezimiPage.shown.endsWith('5\t'), undefined, 'the echo of 5 and a tab');
    const tabbed = await drill.evaluate(caretPlace, 8, 9);
    assert.equal(tabbed.before.replaceAll('\u00a0', ' '), question.before.replaceAll('\u00a0', ' ') + '5' + ' '.repeat(7));
    assert.ok(tabbed.blank > 0, 'a blank has no width');
    assert.ok(tabbed.caret >= tabbed.char + 6.5 * tabbed.blank,
      'the caret is not seven blanks after the 5: ' + JSON.stringify(tabbed));
    await drill.type(KEYS.BACKSPACE);
    await drill.waitFor(() => window.shumezimiPage.shown.endsWith('\b'.repeat(7)), undefined, 'the tab\'s erase');
    const erased = await drill.evaluate(caretPlace, 8, null);
    assert.equal(erased.before.replaceAll('\u00a0', ' '), question.before.replaceAll('\u00a0', ' ') + '5');
    assert.ok(Math.abs(erased.caret - erased.char) < 2, 'the caret is not right after the 5: ' + JSON.stringify(erased));
    await drill.close();
  });

  test('an open question keeps "7 * 8 =" on one line at any width, with no-break blanks', { timeout: TEST_BOUND },
    async () => {
      const drill = await openPage();
      // In the page: the text before the caret, and at each width of the
      // screen from that of "7 * 8 =" on, whether "=" is on the line of
      // the first factor.
      const seen = await drill.evaluate(() => {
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
      await drill.type('4');
      await drill.waitFor(() => window.shumezimiPage.shown.endsWith('= 4'), undefined, 'the echo of 4');
      const typed = await drill.evaluate(() => document.querySelector('#screen .caret').previousSibling.data);
      assert.match(typed, /^\d\u00a0\*\u00a0\d\u00a0=\u00a04$/, 'the blank before the answer may break');
      await drill.close();
    });
});
