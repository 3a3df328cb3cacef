// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// The web page in headless Chromium, in what the scenarios every engine
// runs (engines_test.js: a whole attempt by keyboard, the restart, the
// policy, the keypad by taps) leave to it: sessions typed ahead of their
// questions, the clock pinned to one second so that they are known; touch
// emulation, window sizes and the browser's text size; an input method,
// reduced motion and layout shifts; the pause timed by the page's own
// clock; and the page over http from a served site. Both drive the page
// through drill_page.js's page object. Each session is typed into the page
// key by key, and what the page records that it showed is compared byte for
// byte with what a pseudo-terminal shows when the same keys are typed to the
// console build (terminal_reference), with the clock pinned to the same
// second on both sides and the console build given the page's generator;
// the page's screen, read as a user sees its text, is compared with the
// lines a terminal shows for those bytes. Every wait is bounded.
//
//   node page_test.js --page INDEX_HTML --chromium CHROMIUM
//     --reference TERMINAL_REFERENCE --program SHUMEZIMI --preload LIBRARIES
//     --pictures DIR --scratch DIR
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const { pathToFileURL } = require('node:url');
const browsers = require('./browsers.js');
const {
  readOptions, END_NOTICE, KEYS, questions, feedback, playOnConsole, withEndLine,
} = require('./drill_session.js');
const { openInChromium, untilInTime, sleep, pasted, keysOf, ARROW_UP, KEYPAD_KEYS } = require('./drill_page.js');

// The settle time before the pause, as main.cpp has it for every platform
// and hands it to the page.
const SETTLE_MILLIS = Number(fs.readFileSync(path.join(__dirname, '..', '..', '..', 'main.cpp'), 'utf8')
  .match(/\bSettleMillis = (\d+);/)[1]);

const opts = readOptions(['page', 'chromium', 'reference', 'program', 'preload', 'pictures', 'scratch']);
const SECONDS = 1766217600;          // the pinned clock, in whole seconds
const STEP_BOUND = 5000;             // for each wait in the page
const TEST_BOUND = 60000;

const QUESTIONS = questions(SECONDS);
const right = (i) => String(QUESTIONS[i].product);
const wrong = (i) => String(QUESTIONS[i].product + 1);

// Keys, written as the bytes the terminal sends for them: those every browser
// test types, and the other controls, which only this one does.
const { ENTER, BACKSPACE, CTRL_C, CTRL_D } = KEYS;
const CTRL_U = '\x15';
const CTRL_BACKSLASH = '\x1c';
const CTRL_H = '\x08';
const CTRL_J = '\x0a';
const CTRL_Q = '\x11';
const CTRL_S = '\x13';
const CTRL_W = '\x17';
const CTRL_Z = '\x1a';
const CTRL_UNDERSCORE = '\x1f';


// Waits until the screen shows the text, read as a user reads it.
const waitForScreen = (page, text) => page.waitForFunction(
  (t) => document.getElementById('screen').textContent.replaceAll('\u00a0', ' ').includes(t),
  { timeout: STEP_BOUND }, text);

// The screen's font size, in CSS px.
const fontPx = (page) => page.$eval('#screen', (element) => parseFloat(getComputedStyle(element).fontSize));

// What the console build shows on a terminal for the same steps, typed when
// it has shown as much as the page had; a pasted step is typed key by key.
function consoleFor(steps, marks) {
  return playOnConsole(opts, SECONDS, steps.map(keysOf), marks);
}

let browser;
let server;
let httpUrl;

// The page (drill_page.js) in a fresh context with the clock pinned, its
// puppeteer page as `page`; every request but the page itself is refused
// and recorded, and so are the page's errors.
function openPage(url, viewport = { width: 800, height: 600 }, { before } = {}) {
  return openInChromium(browser, url, { seconds: SECONDS, viewport, before, bound: STEP_BOUND });
}

// Plays a whole drill from the page's start on the page and on the console
// build, and checks that the page showed exactly what the terminal showed,
// then the end line, on its record and on its screen. Returns both.
// The console can be given other keys (those before an interrupt only: its
// terminal would echo the rest).
async function compareSession(drill, steps, expectedEnding, consoleSteps = steps) {
  const played = await drill.play(steps);
  const reference = await consoleFor(consoleSteps, played.marks);
  assert.equal(played.status.state, 'ended', 'the drill did not end');
  assert.equal(reference.ending, expectedEnding);
  assert.equal(played.shown, withEndLine(reference.shown));
  await drill.checkScreen(played.shown);
  return { played, reference };
}

before(async () => {
  fs.rmSync(opts.scratch, { recursive: true, force: true });
  fs.mkdirSync(opts.scratch, { recursive: true });
  // The page's folder, served as a web host would.
  server = browsers.siteServer(path.dirname(opts.page));
  await browsers.listenOnLoopback(server);
  httpUrl = 'http://127.0.0.1:' + server.address().port + '/' + encodeURIComponent(path.basename(opts.page));
  browser = await browsers.launchChromium(opts.chromium, opts.scratch);
});

after(async () => {
  if (browser)
    await browser.close();
  if (server)
    server.close();
});

// A line of the given length in bytes, its line end included: blanks, then
// the answer.
const longLine = (bytes, answer) => ' '.repeat(bytes - answer.length - 1) + answer + ENTER;

// The ten answers of an attempt, right for the questions in the set.
const answers = (rightOnes) => QUESTIONS.map((q, i) => (rightOnes.has(i) ? right(i) : wrong(i)));
const FIRST_SEVEN = new Set([0, 1, 2, 3, 4, 5, 6]);

describe('the page', { timeout: 4 * TEST_BOUND }, () => {
  // Sessions played on the page and on the console build alike.
  const sessions = [
    {
      name: 'a replay: all right, then all wrong typed ahead with the reply on the same line',
      steps: answers(new Set(QUESTIONS.keys())).map((a) => a + ENTER)
        .concat(['0' + ENTER, answers(new Set()).join(' ') + ' 7' + ENTER, ENTER]),
      ending: 'exit 0',
      check: (shown) => {
        assert.ok(shown.includes('\r\n10 prej 10 5!!\r\n'));
        assert.ok(shown.includes('\r\n0 prej 10 1\r\n'));
      },
    },
    {
      name: 'text that is not a number, at a question and at the replay prompt',
      steps: ['abc' + ENTER, '-' + ENTER, right(0) + ENTER, right(1) + 'abc' + ENTER]
        .concat(answers(new Set()).slice(2).map((a) => a + ENTER))
        .concat(['yes' + ENTER, '2' + ENTER, ARROW_UP]),
      ending: 'exit 0',
      check: (shown) => {
        assert.equal(shown.split('Ju lutem shkruani nje numer te plote.\r\n').length - 1, 4);
        assert.ok(shown.includes('\r\n2 prej 10 1\r\n'));
      },
    },
    {
      name: 'Backspace and Ctrl-U edit the line before it is sent, over tabs and keys shown as ^X too',
      steps: ['5' + BACKSPACE + BACKSPACE + BACKSPACE + right(0) + ENTER,
        '99' + CTRL_U + right(1) + '7' + BACKSPACE + ENTER,
        wrong(2) + 'x' + BACKSPACE + ENTER,
        '\t' + ARROW_UP + BACKSPACE + BACKSPACE + BACKSPACE + 'a\t' + BACKSPACE + BACKSPACE + BACKSPACE + right(3) + ENTER,
        CTRL_D],
      ending: 'exit 0',
      check: (shown) => {
        assert.ok(shown.includes('\b \b'));
        assert.ok(shown.includes('^[[A\b \b\b \b\b \b\b \b'));
        assert.equal(shown.split('\r\nsakte! ').length - 1, 3);
        assert.equal(shown.split('\r\njo e sakte! ').length - 1, 1);
      },
    },
    {
      name: 'a whole attempt and the reply typed ahead on one line, and Ctrl-D as the pause key',
      steps: [answers(FIRST_SEVEN).join(' ') + ' 1' + ENTER, CTRL_D],
      ending: 'exit 0',
      check: (shown) => assert.ok(shown.includes('\r\n7 prej 10 4 \r\n')),
    },
    {
      name: 'end of input at a question: Ctrl-D sends the line so far, then ends the input',
      steps: [right(0) + ENTER, right(1) + CTRL_D, CTRL_D],
      ending: 'exit 0',
      check: (shown) => {
        assert.ok(shown.endsWith('\r\nFaliminderit!\r\n' + END_NOTICE));
        assert.ok(!shown.includes('Press any key'));
      },
    },
    {
      name: 'Ctrl-C at a question ends the drill as an interrupt',
      steps: [right(0) + ENTER, '4' + CTRL_C],
      ending: 'signal 2',
      check: (shown) => assert.ok(shown.includes(' = 4^C\r\n' + END_NOTICE)),
    },
    {
      name: 'Ctrl-C at the pause ends it unechoed',
      steps: [answers(FIRST_SEVEN).join(' ') + ' 1' + ENTER, CTRL_C],
      ending: 'signal 2',
      check: (shown) => assert.ok(shown.endsWith('Press any key to continue . . . \r\n' + END_NOTICE)),
    },
    {
      name: 'lines of 1023, 1024, 1025 and 3000 bytes, read 1024 bytes at a time',
      steps: [pasted(longLine(1023, right(0))), pasted(longLine(1024, right(1))),
        pasted(longLine(1025, wrong(2))), pasted(longLine(3000, right(3))),
        pasted('0'.repeat(3000 - right(4).length - 1) + right(4) + ENTER), CTRL_D],
      ending: 'exit 0',
      check: (shown) => assert.equal(shown.split('\r\nsakte! ').length - 1, 4),
    },
    {
      name: 'UTF-8 text before a tab, both erased; an emoji erased as one column; Ctrl-H as text',
      steps: [['5', pasted('é€\t'), BACKSPACE + BACKSPACE + BACKSPACE + BACKSPACE + right(0) + ENTER],
        ['5', pasted('é\t'), BACKSPACE + 'x' + BACKSPACE + BACKSPACE + BACKSPACE + right(1) + ENTER],
        '5😀' + BACKSPACE + BACKSPACE + right(2) + ENTER,
        '5' + CTRL_H + BACKSPACE + BACKSPACE + right(3) + ENTER,
        '5' + CTRL_H + ENTER, CTRL_D],
      ending: 'exit 0',
      check: (shown) => {
        assert.equal(shown.split('\r\nsakte! ').length - 1, 4);
        assert.ok(shown.includes('5\xf0\x9f\x98\x80\b \b\b \b'), 'the emoji was not erased as one column');
        assert.ok(shown.includes('5^H\b \b\b \b\b \b'), 'Ctrl-H was not echoed as ^H');
      },
    },
    {
      name: 'Ctrl-_, the last of the control keys, echoed as ^_ and the line then not a number',
      steps: [right(0) + CTRL_UNDERSCORE + ENTER, CTRL_UNDERSCORE + right(1) + ENTER, CTRL_D],
      ending: 'exit 0',
      check: (shown) => {
        assert.ok(shown.includes(right(0) + '^_\r\n'), 'Ctrl-_ after an answer was not echoed as ^_');
        assert.ok(shown.includes('^_' + right(1) + '\r\n'), 'Ctrl-_ before an answer was not echoed as ^_');
      },
    },
    {
      name: 'Ctrl-J sends the line, Ctrl-W erases words, Ctrl-S and Ctrl-Q do nothing visible',
      steps: [right(0) + CTRL_J, '12 34' + CTRL_W + CTRL_W + right(1) + ENTER,
        '1' + CTRL_S + '2' + CTRL_Q + BACKSPACE + BACKSPACE + right(2) + ENTER, CTRL_D],
      ending: 'exit 0',
      check: (shown) => assert.equal(shown.split('\r\nsakte! ').length - 1, 3),
    },
    {
      name: 'Ctrl-\\ at a question ends the drill as a quit',
      steps: [right(0) + ENTER, '4' + CTRL_BACKSLASH],
      ending: 'signal 3',
      check: (shown) => assert.ok(shown.includes(' = 4^\\\r\n' + END_NOTICE)),
    },
    {
      name: 'Ctrl-\\ at the pause ends it as a quit, unechoed',
      steps: [answers(FIRST_SEVEN).join(' ') + ' 1' + ENTER, CTRL_BACKSLASH],
      ending: 'signal 3',
      check: (shown) => assert.ok(shown.endsWith('Press any key to continue . . . \r\n' + END_NOTICE)),
    },
    {
      name: 'Ctrl-C inside a paste: nothing of the paste after it counts',
      steps: [right(0) + ENTER, pasted('4' + CTRL_C + '2' + ENTER + ENTER)],
      consoleSteps: [right(0) + ENTER, '4' + CTRL_C],
      ending: 'signal 2',
      check: (shown) => assert.ok(shown.endsWith(' = 4^C\r\n' + END_NOTICE)),
    },
  ];
  for (const session of sessions) {
    test(session.name, { timeout: TEST_BOUND }, async () => {
      const drill = await openPage(httpUrl);
      const { played } = await compareSession(drill, session.steps, session.ending, session.consoleSteps);
      session.check(played.shown);
      await drill.close();
    });
  }

  // In the page the drill runs as soon as a key sends a line, so keys come
  // ahead of the pause only together, as in a paste: the reply, and then an
  // Enter and a letter that must not count as the pause key.
  test('keys typed ahead before the pause prompt do not end the pause', { timeout: TEST_BOUND }, async () => {
    const drill = await openPage(httpUrl);
    let now = await drill.waitForTurn(0);
    await drill.type(answers(FIRST_SEVEN).join(' ') + ' ');
    await drill.paste('1\r\rx');
    now = await drill.waitForTurn(now.waits);
    assert.equal(now.state, 'key');
    assert.ok(now.shown.includes(' 1\r\n\r\nx'), 'the paste was not echoed before the drill went on');
    assert.ok(now.shown.endsWith('\r\n7 prej 10 4 \r\n\r\nWanna try again? [0=Yes][1=No]\r\n\r\n' +
      'Faliminderit!\r\nPress any key to continue . . . '), JSON.stringify(now.shown.slice(-160)));
    await sleep(300);
    assert.equal((await drill.record()).state, 'key');
    await drill.type(ENTER);
    const ended = await drill.waitForTurn(now.waits);
    assert.equal(ended.shown, now.shown + '\r\n' + END_NOTICE);
    await drill.close();
  });

  test('the one file, copied alone into an empty folder, works from file://', { timeout: TEST_BOUND }, async () => {
    const folder = fs.mkdtempSync(path.join(opts.scratch, 'alone-'));
    fs.copyFileSync(opts.page, path.join(folder, 'index.html'));
    assert.deepEqual(fs.readdirSync(folder), ['index.html']);
    const drill = await openPage(pathToFileURL(path.join(folder, 'index.html')).href);
    await compareSession(drill, [right(0) + ENTER, wrong(1) + ENTER, CTRL_D], 'exit 0');
    await drill.close();
  });

  test('a paste holding Enter after the end starts the next drill', { timeout: TEST_BOUND }, async () => {
    const drill = await openPage(httpUrl);
    const first = await compareSession(drill, [CTRL_D], 'exit 0');
    await drill.paste('5' + ENTER + '7');
    const next = await drill.waitForTurn(first.played.status.waits);
    assert.equal(next.drills, 2);
    assert.equal(next.previous, first.played.shown + '\r\n');
    assert.equal(next.shown, question(0), 'the rest of the paste reached the new drill');
    await drill.close();
  });

  test('the text follows the window, and the browser\'s text size', { timeout: TEST_BOUND }, async () => {
    const drill = await openPage(httpUrl, { width: 360, height: 640 });
    const { page } = drill;
    await drill.waitForTurn(0);
    const small = await fontPx(page);
    // A larger text size set in the browser: a larger root font.
    await page.evaluate(() => { document.documentElement.style.fontSize = '24px'; });
    const larger = await fontPx(page);
    assert.ok(larger >= 27, 'the text is ' + larger + ' px with a text size of 24 px, ' + small + ' px with 16');
    await page.evaluate(() => { document.documentElement.style.fontSize = ''; });
    await page.setViewport({ width: 1000, height: 700 });
    await page.waitForFunction((px) => parseFloat(getComputedStyle(document.getElementById('screen')).fontSize) > px,
      { timeout: STEP_BOUND }, small);
    await drill.close();
  });
});

// ---- The page in a child's hands: touch screens, sizes, keyboards, screen
// readers, motion, the settle time before the pause, the start.

const PHONE = { width: 360, height: 640, isMobile: true, hasTouch: true };
const PHONE_LANDSCAPE = { width: 640, height: 360, isMobile: true, hasTouch: true };
const TABLET = { width: 768, height: 1024, isMobile: true, hasTouch: true };
const DESKTOP = { width: 1920, height: 1080 };
// The button (a keypad's key too) with the given accessible name, found as a
// screen reader would.
const buttonNamed = (page, name) => page.$('::-p-aria([name="' + name + '"][role="button"])');

// Boxes of the page's parts, in CSS pixels.
const boxOf = (page, selector) => page.$eval(selector, (element) => {
  const box = element.getBoundingClientRect();
  return { x: box.x, y: box.y, width: box.width, height: box.height, right: box.right, bottom: box.bottom };
});
const overlap = (a, b) => a.x < b.right && b.x < a.right && a.y < b.bottom && b.y < a.bottom;

// Checks the twelve keys: their text, their size, inside the window, and
// the keypad clear of the drill's text.
async function checkKeypad(page, viewport) {
  const text = await boxOf(page, '#drill');
  for (const name of KEYPAD_KEYS) {
    const key = await buttonNamed(page, name);
    assert.ok(key, 'no key named ' + name);
    const label = await key.evaluate((element) => element.textContent);
    assert.equal(label, { Fshi: '\u232b', Dergo: '\u21b5 Dergo' }[name] || name);
    const box = await key.boundingBox();
    assert.ok(box.width >= 48 && box.height >= 48, name + ' is smaller than 48x48: ' + JSON.stringify(box));
    assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= viewport.width && box.y + box.height <= viewport.height,
      name + ' is outside the window ' + JSON.stringify(viewport) + ': ' + JSON.stringify(box));
    assert.ok(!overlap(text, { ...box, right: box.x + box.width, bottom: box.y + box.height }),
      name + ' covers the text: ' + JSON.stringify({ text, box }));
  }
  assert.equal(await page.$eval('#answer', (area) => area.getAttribute('inputmode')), 'none');
}

const question = (i) => 'Zgjidhe :\r\n' + QUESTIONS[i].num + ' * ' + QUESTIONS[i].num2 + ' = ';

// In the page: how its text stands in the window.
function measureText() {
  const screen = document.getElementById('screen');
  const box = (element) => {
    const { top, bottom, left, right, width } = element.getBoundingClientRect();
    return { top, bottom, left, right, width };
  };
  const keypad = document.getElementById('keypad');
  const keypadShown = getComputedStyle(keypad).display !== 'none';
  const style = getComputedStyle(screen);
  // Each word (a product with its no-break spaces is one) on one line.
  const split = [];
  const walker = document.createTreeWalker(screen, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    for (const word of node.data.matchAll(/[^ \n]+/g)) {
      const range = document.createRange();
      range.setStart(node, word.index);
      range.setEnd(node, word.index + word[0].length);
      const tops = new Set([...range.getClientRects()].filter((rect) => rect.width > 0).map((rect) => Math.round(rect.top)));
      if (tops.size > 1)
        split.push(word[0]);
    }
  }
  return {
    fontPx: parseFloat(style.fontSize),
    fieldPx: parseFloat(getComputedStyle(document.getElementById('answer')).fontSize),
    linesFit: screen.clientHeight / parseFloat(style.lineHeight),
    lines: screen.textContent.split('\n').length,
    pageWidth: document.documentElement.scrollWidth,
    pageHeight: document.documentElement.scrollHeight,
    screenWidth: screen.scrollWidth,
    screenClientWidth: screen.clientWidth,
    caret: box(screen.querySelector('.caret')),
    view: box(screen),
    keypad: keypadShown ? box(keypad) : null,
    keypadShown,
    split,
  };
}

describe('the page in a child\'s hands', { timeout: 12 * TEST_BOUND }, () => {
  test('the keypad on a phone, held sideways, and after the first touch on a desktop', { timeout: TEST_BOUND }, async () => {
    const phone = await openPage(httpUrl, PHONE);
    await checkKeypad(phone.page, PHONE);
    await phone.close();

    const sideways = await openPage(httpUrl, PHONE_LANDSCAPE);
    await checkKeypad(sideways.page, PHONE_LANDSCAPE);
    const keypad = await boxOf(sideways.page, '#keypad');
    const text = await boxOf(sideways.page, '#drill');
    assert.ok(keypad.x >= text.right, 'the keypad is not beside the text: ' + JSON.stringify({ keypad, text }));
    await sideways.close();

    const desk = await openPage(httpUrl);
    const { page } = desk;
    assert.equal(await page.$eval('#keypad', (element) => getComputedStyle(element).display), 'none');
    assert.equal(await page.$eval('#answer', (area) => area.getAttribute('inputmode')), null);
    await page.evaluate(() => window.dispatchEvent(new PointerEvent('pointerdown', { pointerType: 'touch' })));
    await checkKeypad(page, { width: 800, height: 600 });
    await desk.close();
  });

  // The text at each size: as large as asked for, up to 40 px; nothing
  // wider than the window; at least six lines of it above the keypad (or
  // beside it), the answer line's caret in view; no word or product split
  // across two lines, after feedback lines long enough to wrap on a phone.
  const sizes = [
    { name: 'phone 360x640', viewport: PHONE, minPx: 20, picture: 'phone' },
    { name: 'phone 390x844', viewport: { width: 390, height: 844, isMobile: true, hasTouch: true }, minPx: 20 },
    { name: 'phone 320x568', viewport: { width: 320, height: 568, isMobile: true, hasTouch: true }, minPx: 18 },
    { name: 'phone held sideways 640x360', viewport: PHONE_LANDSCAPE, minPx: 18, beside: true, picture: 'phone-sideways' },
    { name: 'tablet 768x1024', viewport: TABLET, minPx: 28, picture: 'tablet' },
    { name: 'tablet held sideways 1024x768', viewport: { width: 1024, height: 768, isMobile: true, hasTouch: true },
      minPx: 26, beside: true },
    { name: 'laptop 1366x768', viewport: { width: 1366, height: 768 }, minPx: 22 },
    { name: 'desktop 1920x1080', viewport: DESKTOP, minPx: 26, picture: 'desktop' },
  ];
  for (const size of sizes) {
    test('the text at ' + size.name, { timeout: TEST_BOUND }, async () => {
      const drill = await openPage(httpUrl, size.viewport);
      const { page } = drill;
      const touch = size.viewport.hasTouch === true;
      const steps = answers(new Set()).slice(0, 5).map((a) => a + ENTER).concat(['4']);
      const played = await drill.play(steps.slice(0, -1));
      await drill.type(steps[steps.length - 1]);
      await waitForScreen(page, question(5).split('\r\n')[1] + '4');
      // The screen scrolls to its last line in the frame that paints it.
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      const seen = await page.evaluate(measureText);
      assert.equal(seen.keypadShown, touch, 'the keypad shows on a touch screen only');
      // So that a phone does not zoom the page when the field gets the focus.
      assert.ok(seen.fieldPx >= 16, 'the answer field\'s text is ' + seen.fieldPx + ' px');
      assert.ok(seen.fontPx >= size.minPx && seen.fontPx <= 40,
        'the text is ' + seen.fontPx + ' px, wanted ' + size.minPx + ' to 40');
      assert.ok(seen.pageWidth <= size.viewport.width && seen.screenWidth <= seen.screenClientWidth,
        'the page scrolls sideways: ' + JSON.stringify(seen));
      assert.ok(seen.pageHeight <= size.viewport.height, 'the page is higher than the window: ' + seen.pageHeight);
      assert.ok(seen.linesFit >= 6, 'room for ' + seen.linesFit.toFixed(1) + ' lines only');
      assert.ok(seen.lines >= 6, 'fewer than six lines of the drill on the screen: ' + seen.lines);
      const { caret, view, keypad } = seen;
      assert.ok(caret.width > 0 && caret.top >= view.top - 1 && caret.bottom <= view.bottom + 1 &&
        caret.left >= 0 && caret.right <= size.viewport.width && caret.bottom <= size.viewport.height,
        'the caret is out of view: ' + JSON.stringify({ caret, view }));
      if (keypad) {
        const clear = size.beside ? caret.right <= keypad.left && view.right <= keypad.left : caret.bottom <= keypad.top;
        assert.ok(clear, 'the caret is not clear of the keypad: ' + JSON.stringify({ caret, view, keypad }));
      }
      assert.deepEqual(seen.split, [], 'words or products split across lines');
      await drill.checkScreen((await drill.record()).shown);
      if (size.picture) {
        await page.evaluate(() => document.fonts.ready);
        await page.screenshot({ path: path.join(opts.pictures, 'screenshot-at-' + size.picture + '.png') });
      }
      await drill.close();
    });
  }

  test('Tab and Shift-Tab move the focus and type nothing; keys on the page reach the drill; the hint and the focus ring',
    { timeout: TEST_BOUND }, async () => {
      const drill = await openPage(httpUrl);
      const { page } = drill;
      const ring = () => page.$eval('#drill', (element) => getComputedStyle(element).outlineStyle);
      const hint = () => page.$eval('#hint', (element) => (element.checkVisibility() ? 'visible' : 'hidden'));
      await drill.waitForFocus();
      assert.equal(await ring(), 'solid');
      assert.equal(await hint(), 'hidden');
      const answer = right(0);
      await drill.type(answer[0]);
      await page.keyboard.press('Tab');
      assert.ok(!(await drill.hasFocus()), 'Tab did not move the focus');
      assert.equal(await ring(), 'none');
      assert.equal(await hint(), 'visible');
      assert.equal(await page.$eval('#hint', (element) => element.textContent),
        'Prek ose kliko ushtrimin per te shkruar pergjigjen.');
      // Typed on the page's body: the key reaches the drill, and the answer field takes the focus.
      await page.evaluate(() => document.activeElement.blur());
      await drill.type(answer.slice(1) + '7');
      assert.ok(await drill.hasFocus(), 'a key on the page did not give the answer field the focus');
      assert.equal(await hint(), 'hidden');
      // A link before the drill, as the page may have, for Shift-Tab to go to.
      await page.evaluate(() => {
        const link = document.createElement('a');
        link.href = '#';
        link.textContent = 'link';
        document.querySelector('header').append(link);
      });
      await page.keyboard.down('Shift');
      await page.keyboard.press('Tab');
      await page.keyboard.up('Shift');
      assert.ok(!(await drill.hasFocus()), 'Shift-Tab did not move the focus');
      assert.equal(await page.evaluate(() => document.activeElement.textContent), 'link');
      // On the link Backspace still reaches the drill, Enter acts there only.
      await drill.type(BACKSPACE + ENTER);
      await sleep(200);
      assert.equal((await drill.record()).shown, question(0) + answer + '7\b \b');
      await page.click('#drill');
      assert.ok(await drill.hasFocus(), 'a click on the drill\'s text did not give the answer field the focus');
      await drill.type(ENTER);
      const status = await drill.waitForTurn(0);
      assert.equal(status.shown, question(0) + answer + '7\b \b\r\n' + feedback(QUESTIONS[0], answer) + question(1));

      // Enter and Space on a button act there only: Space on the keypad's 3
      // types one 3, Enter on Dergo sends the line once.
      await page.evaluate(() => window.dispatchEvent(new PointerEvent('pointerdown', { pointerType: 'touch' })));
      await (await buttonNamed(page, '3')).focus();
      await page.keyboard.press(' ');
      await (await buttonNamed(page, 'Dergo')).focus();
      await page.keyboard.press('Enter');
      const after = await drill.waitForTurn(status.waits);
      assert.equal(after.shown, status.shown + '3\r\n' + feedback(QUESTIONS[1], '3') + question(2));
      await drill.close();
    });

  test('text without a keydown and an IME commit count once; Ctrl-C over a selection copies it, with plain spaces',
    { timeout: TEST_BOUND }, async () => {
      const drill = await openPage(httpUrl);
      const { page } = drill;
      const start = await drill.waitForTurn(0);
      // As soon as the first question is painted, the field has the focus.
      await drill.waitForFocus();
      await page.keyboard.sendCharacter('4');
      await page.$eval('#answer', (area) =>
        area.dispatchEvent(new InputEvent('input', { inputType: 'insertText', data: '2', bubbles: true })));
      const cdp = await page.createCDPSession();
      await cdp.send('Input.imeSetComposition', { text: '1', selectionStart: 1, selectionEnd: 1 });
      await cdp.send('Input.insertText', { text: '1' });
      await sleep(100);
      assert.equal((await drill.record()).shown, start.shown + '421');

      // A selection made with the mouse, then Ctrl-C: copied, the drill goes on.
      await page.evaluate(() => {
        window.copied = [];
        document.addEventListener('copy', (event) => window.copied.push(event.clipboardData.getData('text/plain')));
      });
      await waitForScreen(page, 'Zgjidhe :');
      const screen = await boxOf(page, '#screen');
      const caret = await boxOf(page, '#screen .caret');
      await page.mouse.move(screen.x + 1, screen.y + 2);
      await page.mouse.down();
      await page.mouse.move(caret.x - 1, caret.y + caret.height / 2, { steps: 5 });
      await page.mouse.up();
      await page.keyboard.down('Control');
      await page.keyboard.press('KeyC', { commands: ['copy'] });
      await page.keyboard.up('Control');
      await sleep(200);
      const copied = await page.evaluate(() => window.copied);
      const { num, num2 } = QUESTIONS[0];
      assert.ok(copied.length === 1 && copied[0].startsWith('Zgjidhe :\n' + num + ' * ' + num2 + ' = 42'),
        'not copied, or not with plain spaces: ' + JSON.stringify(copied));
      assert.ok(!copied[0].includes('\u00a0'), 'a no-break space in the copied text');
      const still = await drill.record();
      assert.equal(still.state, 'line');
      assert.equal(still.shown, start.shown + '421');
      await drill.close();
    });

  test('a screen reader\'s log: each line within 300 ms, English lines marked, an Albanian name for the input',
    { timeout: TEST_BOUND }, async () => {
      const drill = await openPage(httpUrl);
      const { page } = drill;
      assert.ok(await page.$('::-p-aria([name="Pergjigjja"])'), 'no input named Pergjigjja');
      // When each line came to the log and to the screen.
      await page.evaluate(() => {
        window.seen = { log: {}, rows: {} };
        const log = document.querySelector('[role="log"]');
        new MutationObserver(() => {
          for (const entry of log.children)
            window.seen.log[entry.textContent] ??= performance.now();
        }).observe(log, { childList: true });
        const watchRows = () => {
          for (const row of document.getElementById('screen').textContent.replaceAll('\u00a0', ' ').split('\n'))
            window.seen.rows[row.trim()] ??= performance.now();
          requestAnimationFrame(watchRows);
        };
        watchRows();
      });
      await drill.type(answers(FIRST_SEVEN).join(' ') + ' 1' + ENTER);
      const paused = await drill.waitForTurn(0);
      assert.equal(paused.state, 'key');
      await sleep(300);
      const { seen, entries } = await page.evaluate(() => ({
        seen: window.seen,
        entries: [...document.querySelector('[role="log"]').children].map((p) => ({ text: p.textContent, lang: p.lang })),
      }));
      const expected = [
        { text: 'jo e sakte! Sakte eshte "' + QUESTIONS[9].num + ' here ' + QUESTIONS[9].num2 + ' = ' + QUESTIONS[9].product, lang: '' },
        { text: '7 prej 10 4', lang: '' },
        { text: 'Wanna try again? [0=Yes][1=No]', lang: 'en' },
        { text: 'Faliminderit!', lang: '' },
        { text: 'Press any key to continue . . .', lang: 'en' },
      ];
      // The page's own hint at the pause comes after the drill's prompt.
      assert.deepEqual(entries.slice(-6), expected.concat([{ text: 'Shtyp nje tast per te vazhduar.', lang: '' }]));
      assert.ok(entries.length <= 40, entries.length + ' entries in the log');
      for (const { text } of expected) {
        const shownAs = text.replace(' here ', ' * ');
        assert.ok(seen.rows[shownAs] !== undefined, 'never on the screen: ' + shownAs);
        assert.ok(seen.log[text] - seen.rows[shownAs] <= 300,
          text + ' reached the log ' + (seen.log[text] - seen.rows[shownAs]) + ' ms after the screen');
      }
      await drill.close();
    });

  test('the caret: at the answer\'s end, blinking unless less motion is asked for, hollow without the focus, no text',
    { timeout: TEST_BOUND }, async () => {
      const caretOf = (page) => page.$eval('#screen .caret', (caret) => {
        const style = getComputedStyle(caret);
        const box = caret.getBoundingClientRect();
        return { animation: style.animationName, fill: style.backgroundColor, ring: style.boxShadow, width: box.width,
          ariaHidden: caret.getAttribute('aria-hidden'), text: caret.textContent };
      });
      for (const reduce of [false, true]) {
        const drill = await openPage(httpUrl, undefined, {
          before: (page) => page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: reduce ? 'reduce' : 'no-preference' }]),
        });
        const { page } = drill;
        await drill.waitForTurn(0);
        await drill.waitForFocus();
        await drill.type('4');
        const caret = await caretOf(page);
        assert.equal(caret.animation !== 'none', !reduce, reduce ? 'the caret blinks under reduced motion' : 'the caret does not blink');
        assert.notEqual(caret.fill, 'rgba(0, 0, 0, 0)', 'the caret is hollow while the page has the focus');
        assert.ok(caret.width > 0);
        assert.equal(caret.ariaHidden, 'true');
        assert.equal(caret.text, '');
        // Right after the echo of the 4, at the end of the answer line.
        const after = await page.evaluate(() => {
          const caret = document.querySelector('#screen .caret');
          return caret.previousSibling.data.replaceAll('\u00a0', ' ') + '|' + caret.nextSibling.data;
        });
        assert.ok(after.endsWith(' = 4|'), JSON.stringify(after));
        await page.evaluate(() => document.activeElement.blur());
        // The page marks the focus gone in a task after the focusout (the
        // focus may be moving to another of its elements): wait for it.
        await page.waitForFunction(() => document.getElementById('drill').classList.contains('away'),
          { timeout: 2000 });
        const hollow = await caretOf(page);
        assert.equal(hollow.fill, 'rgba(0, 0, 0, 0)', 'the caret is filled without the focus');
        assert.notEqual(hollow.ring, 'none', 'the caret has no outline without the focus');
        assert.equal(hollow.animation, 'none');
        await drill.close();
      }
    });

  // Timed by the page's own clock, which the page records the farewell's
  // and the prompt's times by, and the keys are pressed by the page's own
  // timer: a busy machine slows the test's side, not the page's, and a run
  // whose timer came too late is run again.
  test('the pause: keys within 300 ms after the farewell are dropped, a key after the prompt ends it at once',
    { timeout: TEST_BOUND }, (t) => untilInTime(t, async () => {
      const drill = await openPage(httpUrl);
      const { page } = drill;
      await page.evaluate(() => {
        const watch = setInterval(() => {
          const record = window.shumezimiPage;
          if (record.farewellAt === null)
            return;
          clearInterval(watch);
          setTimeout(() => {
            window.keysAt = performance.now();
            const field = document.getElementById('answer');
            for (const key of ['Enter', '7'])
              field.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
          }, Math.max(0, 100 - (performance.now() - record.farewellAt)));
        }, 2);
      });
      await drill.type(answers(FIRST_SEVEN).join(' ') + ' 1' + ENTER);
      const paused = await drill.waitForTurn(0);
      assert.equal(paused.state, 'key');
      assert.ok(paused.shown.endsWith('\r\nFaliminderit!\r\nPress any key to continue . . . '),
        JSON.stringify(paused.shown.slice(-80)));
      const keysAt = await page.evaluate(() => window.keysAt);
      assert.ok(keysAt !== undefined, 'the keys were not pressed');
      await drill.inTime(keysAt - paused.farewellAt < SETTLE_MILLIS, 'the keys came ' +
        (keysAt - paused.farewellAt).toFixed(0) + ' ms after the farewell, after the settle time');
      const settled = paused.promptAt - paused.farewellAt;
      // The clock's last millisecond may be cut off on either side.
      assert.ok(settled >= SETTLE_MILLIS - 1, 'the prompt came ' + settled + ' ms after the farewell, not after ' +
        SETTLE_MILLIS + ' ms');
      await sleep(400);
      assert.equal((await drill.record()).state, 'key', 'a key before the prompt ended the pause');
      await drill.type('x');
      const ended = await drill.waitForTurn(paused.waits);
      const took = ended.endedAt - ended.keyAt;
      assert.equal(ended.shown, paused.shown + '\r\n' + END_NOTICE);
      assert.ok(took >= 0 && took < 250, 'the pause took ' + took + ' ms to end after its key');
      await drill.close();
    }));

  test('at the replay prompt a hint in Albanian, none of the drill\'s text', { timeout: TEST_BOUND }, async () => {
    const drill = await openPage(httpUrl);
    const { page } = drill;
    const hint = () => page.$eval('#replay-hint', (element) => ({
      shown: element.checkVisibility(), text: element.textContent, lang: element.closest('[lang]').lang }));
    await drill.waitForTurn(0);
    assert.equal((await hint()).shown, false, 'the hint shows at a question');
    await drill.type(answers(FIRST_SEVEN).join(' ') + ENTER);
    const prompt = await drill.waitForTurn(0);
    assert.ok(prompt.shown.endsWith('Wanna try again? [0=Yes][1=No]\r\n'), JSON.stringify(prompt.shown.slice(-60)));
    assert.deepEqual(await hint(), { shown: true, text: '0 = luaj perseri, 1 = mbaro', lang: 'sq' });
    const { lines } = await drill.screen();
    assert.ok(!lines.some((line) => line.includes('luaj')), 'the hint is in the drill\'s text');
    assert.ok(!prompt.shown.includes('luaj'), 'the hint is in the record');
    await drill.checkScreen(prompt.shown);
    // It stays while the reply is typed, and goes once it is sent.
    await drill.type('0');
    assert.equal((await hint()).shown, true);
    await drill.type(ENTER);
    await drill.waitForTurn(prompt.waits);
    assert.equal((await hint()).shown, false, 'the hint stayed after the reply');
    await drill.close();
  });

  // The replay hint shows only while the drill waits at its prompt: with
  // the reply pasted ahead the drill reads it at once, though the prompt is
  // the line above the cursor then, and once the reply is typed at the
  // prompt the hint goes as the drill takes it, not at its next wait. In
  // the page, each change of the record's state notes the state it leaves
  // and whether the hint showed in it.
  test('the replay hint shows only while the drill waits at its prompt', { timeout: TEST_BOUND }, async () => {
    const drill = await openPage(httpUrl);
    await drill.waitForTurn(0);
    await drill.evaluate(() => {
      const record = window.shumezimiPage;
      const hint = document.getElementById('replay-hint');
      let state = record.state;
      window.hintInStates = [];
      Object.defineProperty(record, 'state', {
        configurable: true,
        enumerable: true,
        get: () => state,
        set: (next) => {
          window.hintInStates.push([state, !hint.hidden]);
          state = next;
        },
      });
    });
    const shownIn = () => drill.evaluate(() => window.hintInStates.filter(([, shown]) => shown).map(([state]) => state));
    const prompts = (count) => drill.waitFor((n) => window.shumezimiPage.state === 'line' &&
      window.shumezimiPage.shown.split('Wanna try again?').length === n + 1, count, count + ' replay prompts');
    await drill.paste(answers(FIRST_SEVEN).join('\n') + '\n0\n');
    await prompts(1);
    assert.deepEqual(await shownIn(), [], 'the hint showed with the reply pasted ahead');
    await drill.paste(answers(FIRST_SEVEN).join('\n') + '\n');
    await prompts(2);
    const waits = (await drill.record()).waits;
    await drill.type('0' + ENTER);
    await drill.waitForTurn(waits);
    assert.deepEqual(await shownIn(), ['line'], 'the hint showed outside the prompt\'s wait');
    assert.equal(await drill.evaluate(() => document.getElementById('replay-hint').hidden), true);
    await drill.close();
  });

  test('the licences open over a phone\'s page, leave the drill as it was, and close again', { timeout: TEST_BOUND }, async () => {
    const drill = await openPage(httpUrl, PHONE);
    const { page } = drill;
    await drill.waitForTurn(0);
    const before = await page.evaluate(measureText);
    const summary = await boxOf(page, '#licences summary');
    await page.touchscreen.tap(summary.x + 20, summary.y + summary.height / 2);
    await page.waitForFunction(() => document.getElementById('licences').open, { timeout: STEP_BOUND });
    const notices = await boxOf(page, '#notices');
    const during = await page.evaluate(measureText);
    assert.deepEqual(during.view, before.view, 'opening the licences moved or squeezed the drill');
    assert.ok(notices.height >= PHONE.height / 2 && notices.bottom <= PHONE.height, JSON.stringify(notices));
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth));
    const close = await buttonNamed(page, 'Mbyll');
    const box = await close.boundingBox();
    assert.ok(box.y >= notices.y && box.y + box.height <= notices.bottom, 'the close button is not in view');
    await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    await page.waitForFunction(() => !document.getElementById('licences').open, { timeout: STEP_BOUND });
    assert.deepEqual((await page.evaluate(measureText)).view, before.view);
    await drill.close();
  });

  test('Ctrl-Z does nothing, at a question and at the pause', { timeout: TEST_BOUND }, async () => {
    const drill = await openPage(httpUrl);
    await drill.type('4' + CTRL_Z + '2' + BACKSPACE + BACKSPACE);
    await drill.type(answers(FIRST_SEVEN).join(' ') + ' 1' + ENTER);
    const paused = await drill.waitForTurn(0);
    assert.equal(paused.state, 'key');
    const echoed = question(0) + '42\b \b\b \b';
    assert.equal(paused.shown.slice(0, echoed.length), echoed);
    await drill.type(CTRL_Z);
    await sleep(200);
    const still = await drill.record();
    assert.equal(still.state, 'key');
    assert.equal(still.shown, paused.shown);
    await drill.close();
  });

  test('the record the tests read stays bounded over restarts', { timeout: TEST_BOUND }, async () => {
    const drill = await openPage(httpUrl);
    const { page } = drill;
    let now = await drill.waitForTurn(0);
    const sizes = [];
    for (let i = 0; i < 25; i++) {
      await drill.type(CTRL_D);
      now = await drill.waitForTurn(now.waits);
      assert.equal(now.state, 'ended');
      sizes.push(now.shown.length + now.previous.length);
      await drill.type(ENTER);
      now = await drill.waitForTurn(now.waits);
    }
    assert.equal(now.drills, 26);
    assert.ok(Math.max(...sizes.slice(1)) === Math.min(...sizes.slice(1)), 'the record grows: ' + sizes.join(' '));
    assert.ok(await page.$eval('[role="log"]', (log) => log.childElementCount <= 40), 'the log grows');
    await drill.close();
  });

  test('the start: the first question at once, keys typed as soon as it shows kept in order, no layout shift',
    { timeout: TEST_BOUND }, async () => {
      // Keys pressed on the page as soon as the first question shows.
      const pressEarly = (keys) => (page) => page.evaluateOnNewDocument((pressed) => {
        window.startup = { shift: 0, pressed: false };
        document.addEventListener('focusin', (event) => {
          if (event.target.id === 'answer')
            window.startup.focusAt ??= performance.now();
        });
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries())
            window.startup.shift += entry.value;
        }).observe({ type: 'layout-shift', buffered: true });
        new MutationObserver(() => {
          const screen = document.getElementById('screen');
          if (window.startup.pressed || !screen || !/ = /.test(screen.textContent.replaceAll('\u00a0', ' ')))
            return;
          window.startup.pressed = true;
          window.startup.questionAt = performance.now();
          // The animation frame that paints the question: the rendering
          // update that gives the autofocus has run by its callbacks.
          requestAnimationFrame(() => {
            window.startup.frameAt = performance.now();
            window.startup.focusedByFrame = document.activeElement === document.getElementById('answer');
          });
          window.startup.stateThen = window.shumezimiPage.state;
          window.startup.loadedThen = document.readyState === 'complete';
          for (const [key, ctrlKey] of pressed)
            document.body.dispatchEvent(new KeyboardEvent('keydown', { key, ctrlKey, bubbles: true, cancelable: true }));
        }).observe(document, { childList: true, subtree: true, characterData: true });
      }, keys);

      const typed = await openPage(httpUrl, undefined, { before: pressEarly([['1', false], ['2', false], ['Enter', false]]) });
      const now = await typed.waitForTurn(1);
      assert.equal(now.shown, question(0) + '12\r\n' + feedback(QUESTIONS[0], '12') + question(1));
      await sleep(200);
      const startup = await typed.page.evaluate(() => window.startup);
      assert.equal(startup.pressed, true, 'the first question never showed');
      assert.equal(startup.stateThen, 'line');
      assert.equal(startup.loadedThen, false, 'the first question waited for the page\'s load');
      assert.equal(startup.shift, 0, 'the layout shifted');
      await typed.waitForFocus();
      await typed.checkScreen(now.shown);
      await typed.close();

      // Left alone, the page has given the field the focus by the frame
      // that paints the first question, so that nothing typed from then on
      // is lost.
      const alone = await openPage(httpUrl, undefined, { before: pressEarly([]) });
      await alone.waitForTurn(0);
      await alone.waitForFocus();
      await alone.page.waitForFunction(() => window.startup.frameAt !== undefined, { timeout: STEP_BOUND });
      const quiet = await alone.page.evaluate(() => window.startup);
      assert.ok(quiet.focusedByFrame && quiet.focusAt <= quiet.frameAt, 'the focus came ' +
        (quiet.focusAt - quiet.frameAt) + ' ms after the frame of the first question');
      await alone.close();

      const interrupted = await openPage(httpUrl, undefined, { before: pressEarly([['c', true], ['5', false]]) });
      const ended = await interrupted.waitForTurn(0);
      assert.equal(ended.state, 'ended');
      await sleep(300);
      const after = await interrupted.record();
      assert.equal(after.shown, question(0) + '^C\r\n' + END_NOTICE, 'output after an interrupt while starting');
      await interrupted.checkScreen(after.shown);
      await interrupted.close();
    });

  test('the page\'s own style sheet is there, and no source map is asked for', { timeout: TEST_BOUND }, async () => {
    const html = fs.readFileSync(opts.page, 'utf8');
    assert.ok(!html.includes('sourceMappingURL'), 'the page names a source map');
    const drill = await openPage(httpUrl);
    const { page } = drill;
    assert.equal(await page.$eval('body', (body) => getComputedStyle(body).backgroundColor), 'rgb(29, 31, 33)');
    const screen = await boxOf(page, '#screen');
    assert.ok(screen.height >= 450, 'the text is ' + screen.height + ' px high in a window of 600');
    await drill.close();
  });
});
