// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// The web page under a child's settings, in headless Chromium: zoomed in and
// with a larger text size, on a phone (upright and sideways) and a desktop,
// at a question and, with the score, at the replay prompt and the pause
// (with a key held and lifted); printed; under forced colours (a
// high-contrast setting), dark and light, its hints framed; checked by
// axe-core against the WCAG 2.2 A and AA rules; and as a screen reader gets
// it (the transcript once in the accessibility tree, the line being typed,
// each question once in the log, the page's hints there too). Zoom is
// emulated as a browser gives it: a window of 1/z the CSS pixels at z
// device pixels each. The page is opened (its clock pinned), typed on,
// read, resized and closed (failing on its trouble) through the page
// object, drill_page.js, which also gives the DevTools protocol for the
// text size, the forced colours and the accessibility tree; print is
// emulated, and written as a PDF, through puppeteer itself. Every wait is
// bounded.
//
//   node settings_test.js --page INDEX_HTML --chromium CHROMIUM --pictures DIR --scratch DIR
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { describe, test } = require('node:test');
const { pathToFileURL } = require('node:url');
const browsers = require('./browsers.js');
const { readOptions, KEYS, questions } = require('./drill_session.js');
const { engineForTests, openInChromium } = require('./drill_page.js');

const opts = readOptions(['page', 'chromium', 'pictures', 'scratch']);
const SECONDS = 1766217600;          // the pinned clock, in whole seconds
const STEP_BOUND = 5000;             // for each wait in the page
const TEST_BOUND = 60000;
const QUESTIONS = questions(SECONDS);
const wrong = (i) => String(QUESTIONS[i].product + 1);
// The right answers of the attempt, on one line, the reply to come.
const allAnswers = () => QUESTIONS.map((q) => String(q.product)).join(' ');
const { ENTER, BACKSPACE } = KEYS;
const AXE_SOURCE = fs.readFileSync(path.join(browsers.WEB_MODULES, 'axe-core', 'axe.min.js'), 'utf8');
const AXE_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'];
const FOCUS_HINT = 'Prek ose kliko ushtrimin per te shkruar pergjigjen.';
const REPLAY_HINT = '0 = luaj perseri, 1 = mbaro';

const PHONE = { width: 360, height: 640, isMobile: true, hasTouch: true };
const DESKTOP = { width: 1280, height: 1024 };

const browser = engineForTests({ engine: 'chromium', browser: opts.chromium, scratch: opts.scratch });

// Opens the page in a fresh context, in the window VIEWPORT, with the clock
// pinned; SETUP(page, cdp) runs before it loads. Its close() fails on the
// page's trouble.
const open = (viewport, setup) => openInChromium(browser(), pathToFileURL(opts.page).href,
  { seconds: SECONDS, viewport, before: setup, bound: STEP_BOUND });

const frames = (drill) => drill.evaluate(() => new Promise((resolve) =>
  requestAnimationFrame(() => requestAnimationFrame(resolve))));

// Types KEYS (Enter as \r) and waits for the drill's turn when a line is sent.
async function type(drill, keys) {
  for (const char of keys) {
    const waits = (await drill.record()).waits;
    await drill.type(char);
    if (char === ENTER)
      await drill.waitForTurn(waits);
  }
}

// Answers the first COUNT questions wrongly, a line each, so that the last
// feedback is the long one ("jo e sakte! Sakte eshte ..."), then types a
// digit on the next question.
async function playUpTo(drill, count) {
  await drill.waitForTurn(0);
  for (let i = 0; i < count; i++)
    await type(drill, wrong(i) + ENTER);
  await drill.type('4');
  await frames(drill);
}

// A first touch on the page, which brings up the keypad on any device.
const firstTouch = (drill) => drill.evaluate(() =>
  window.dispatchEvent(new PointerEvent('pointerdown', { pointerType: 'touch' })));

// In the page: where the line the drill waits on (the answer line, or the
// prompt's) stands, and the last line that begins with each of MARKS (by
// default the feedback before the answer line); the keys and whether
// anything covers them, the text's size, and whether anything scrolls
// sideways.
function measure(marks = { feedback: 'jo e sakte!' }) {
  const screen = document.getElementById('screen');
  const rect = (r) => ({ top: r.top, bottom: r.bottom, left: r.left, right: r.right,
    width: r.right - r.left, height: r.bottom - r.top });
  const union = (rects) => rect(rects.filter((r) => r.width > 0).reduce((a, r) => ({
    top: Math.min(a.top, r.top), bottom: Math.max(a.bottom, r.bottom),
    left: Math.min(a.left, r.left), right: Math.max(a.right, r.right) }),
  { top: Infinity, bottom: -Infinity, left: Infinity, right: -Infinity }));
  const linesOf = (node, from = 0, to = node.data.length) => {
    const range = document.createRange();
    range.setStart(node, from);
    range.setEnd(node, to);
    return union([...range.getClientRects()]);
  };
  const caret = screen.querySelector('.caret');
  const nodes = [...screen.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE);
  const marked = (start) => {
    const node = nodes.filter((found) => found.data.startsWith(start)).pop();
    return node ? linesOf(node, 0, node.data.trimEnd().length) : null;
  };
  const answer = union([linesOf(caret.previousSibling), rect(caret.getBoundingClientRect())]);
  const keypad = document.getElementById('keypad');
  const keypadShown = getComputedStyle(keypad).display !== 'none';
  const keys = !keypadShown ? [] : [...keypad.querySelectorAll('button')].map((button) => {
    const box = button.getBoundingClientRect();
    // Points inside the key, 2 px in from the middles of its edges (its
    // corners are rounded), and its middle: the key itself is what a tap
    // there finds.
    const x = box.left + box.width / 2;
    const y = box.top + box.height / 2;
    const points = [[x, box.top + 2], [x, box.bottom - 2], [box.left + 2, y], [box.right - 2, y], [x, y]];
    const covered = points.some(([x, y]) => {
      const found = document.elementFromPoint(x, y);
      return !found || !button.contains(found);
    });
    return { name: button.getAttribute('aria-label') || button.textContent, box: rect(box), covered,
      fontPx: parseFloat(getComputedStyle(button).fontSize), contentFits: button.scrollHeight <= button.clientHeight + 1 };
  });
  return {
    view: rect(screen.getBoundingClientRect()),
    answer,
    ...Object.fromEntries(Object.entries(marks).map(([name, start]) => [name, marked(start)])),
    keypad: keypadShown ? rect(keypad.getBoundingClientRect()) : null,
    keys,
    fontPx: parseFloat(getComputedStyle(screen).fontSize),
    remPx: parseFloat(getComputedStyle(document.documentElement).fontSize),
    sideways: document.documentElement.scrollWidth > window.innerWidth || screen.scrollWidth > screen.clientWidth,
    window: { width: window.innerWidth, height: window.innerHeight },
  };
}

// The LINES ([name, box]) of what measure() SEEN wholly in view in the
// drill's screen and the window, clear of the keypad (beside it when BESIDE).
function linesInView(seen, lines, beside) {
  const info = JSON.stringify(seen);
  for (const [name, line] of lines) {
    assert.ok(line, 'no ' + name + ' on the screen: ' + info);
    assert.ok(line.top >= seen.view.top - 0.5 && line.bottom <= seen.view.bottom + 0.5 &&
      line.left >= 0 && line.right <= seen.window.width && line.bottom <= seen.window.height,
    'the ' + name + ' is not wholly in view: ' + info);
    if (seen.keypad)
      assert.ok(beside ? line.right <= seen.keypad.left : line.bottom <= seen.keypad.top,
        'the ' + name + ' is not clear of the keypad: ' + info);
  }
}

// Each of KEYS (from measure()'s SEEN) wholly in the window, at least 24 px
// each way, uncovered, its glyph inside it.
function keysUsable(seen, keys) {
  const info = JSON.stringify(seen);
  for (const key of keys) {
    const { box } = key;
    assert.ok(box.left >= 0 && box.top >= 0 && box.right <= seen.window.width && box.bottom <= seen.window.height,
      key.name + ' is not wholly in the window: ' + info);
    assert.ok(box.width >= 24 && box.height >= 24, key.name + ' is smaller than 24x24: ' + JSON.stringify(box));
    assert.equal(key.covered, false, key.name + ' is covered: ' + info);
    assert.ok(key.contentFits, key.name + '\'s glyph does not fit in it: ' + JSON.stringify(key));
  }
}

// A window zoomed to Z: 1/z of its CSS pixels, at z device pixels each.
const zoomed = (viewport, z) => ({ ...viewport, width: Math.round(viewport.width / z),
  height: Math.round(viewport.height / z), deviceScaleFactor: z });
// The browser's text size as a default font of PX pixels.
const textSize = (px) => (page, cdp) => cdp.send('Page.setFontSizes', { fontSizes: { standard: px, fixed: px } });

describe('the page at any zoom and text size', { timeout: 10 * TEST_BOUND }, () => {
  // Each case: the window, how much larger the child asked the text to be
  // (zoom or text size), and the window at 100 % it is compared with.
  const cases = [
    { name: 'a phone at 150 %', viewport: zoomed(PHONE, 1.5), asked: 1.5, base: PHONE },
    { name: 'a phone at 200 %', viewport: zoomed(PHONE, 2), asked: 2, base: PHONE, picture: 'phone-200' },
    { name: 'a phone with text size 200 %', viewport: PHONE, setup: textSize(32), asked: 2, base: PHONE,
      remPx: 32, picture: 'phone-text-200' },
    { name: 'a phone held sideways at 150 %', viewport: zoomed({ ...PHONE, width: 640, height: 360 }, 1.5), asked: 1.5,
      base: { ...PHONE, width: 640, height: 360 }, beside: true, picture: 'phone-sideways-150' },
    { name: 'a desktop at 400 %', viewport: zoomed(DESKTOP, 4), asked: 4, base: DESKTOP },
    { name: 'a desktop at 400 % after a first touch', viewport: zoomed(DESKTOP, 4), asked: 4, base: DESKTOP,
      touch: true, beside: true, picture: 'desktop-400-touched' },
  ];
  // The text's size in device pixels at 100 %, for each window it is compared with.
  const basePx = new Map();
  const baseline = async (viewport) => {
    const key = JSON.stringify(viewport);
    if (!basePx.has(key)) {
      const drill = await open(viewport);
      await drill.waitForTurn(0);
      basePx.set(key, (await drill.evaluate(measure)).fontPx * (viewport.deviceScaleFactor || 1));
      await drill.close();
    }
    return basePx.get(key);
  };

  for (const c of cases) {
    test(c.name, { timeout: TEST_BOUND }, async () => {
      const at100 = await baseline(c.base);
      const drill = await open(c.viewport, c.setup);
      if (c.touch)
        await firstTouch(drill);
      await playUpTo(drill, 3);
      const seen = await drill.evaluate(measure);
      const info = JSON.stringify(seen);
      if (c.remPx)
        assert.equal(seen.remPx, c.remPx, 'the text size was not taken');
      assert.equal(seen.sideways, false, 'something scrolls sideways: ' + info);

      // The line being answered, and the feedback before it, wholly in view
      // in the drill's screen and the window, clear of the keypad; every key
      // usable.
      assert.ok(seen.feedback, 'no feedback line on the screen');
      linesInView(seen, [['answer line', seen.answer], ['feedback line', seen.feedback]], c.beside);
      assert.equal(seen.keys.length, c.viewport.hasTouch || c.touch ? 12 : 0, 'keys shown: ' + seen.keys.length);
      keysUsable(seen, seen.keys);

      // The text grows with what was asked, in device pixels: by a quarter
      // at least, all of it where less was asked; and the keys gave way
      // before it, which stays at its least size of 1.125rem at least.
      const devicePx = seen.fontPx * (c.viewport.deviceScaleFactor || 1);
      const wanted = Math.min(c.asked, 1.25) * at100;
      assert.ok(devicePx >= wanted - 0.01, 'the text is ' + devicePx + ' device px, ' + at100 + ' at 100 %');
      assert.ok(seen.fontPx >= 1.125 * seen.remPx - 0.01, 'the text gave way: ' + seen.fontPx + ' px');

      if (c.picture)
        await drill.screenshot(path.join(opts.pictures, 'settings-' + c.picture + '.png'));
      await drill.close();
    });
  }
});

// ---- The score and the line the drill waits on, at the replay prompt and
// the pause.

// In the page: the keypad's keys' boxes, by their keys, and the screen's.
const boxes = () => Object.fromEntries([...document.querySelectorAll('#keypad button, #screen')].map((element) => {
  const box = element.getBoundingClientRect();
  return [element.dataset.key || element.id, { x: box.x, y: box.y, width: box.width, height: box.height }];
}));

// Puts a finger on the keypad's key KEY and lifts it: nothing on the keypad
// or the screen moves while it is down (the key acts as it is lifted).
async function pressAndLift(drill, key) {
  const before = await drill.evaluate(boxes);
  assert.ok(before[key] && before[key].width > 0, 'no key ' + key + ': ' + JSON.stringify(before));
  const finger = await drill.touchStart(before[key].x + before[key].width / 2, before[key].y + before[key].height / 2);
  await frames(drill);
  const held = await drill.evaluate(boxes);
  await finger.end();
  assert.deepEqual(held, before, 'the page moved under the finger on ' + key);
}

describe('the score and the line the drill waits on, at the replay prompt and the pause', { timeout: 4 * TEST_BOUND }, () => {
  // Each case: the window, and the lines that must be in view together at
  // each stop: the score line, the prompt, and the line the drill waits on
  // (its caret's).
  const upright = { replay: ['score', 'prompt', 'answer'], pause: ['score', 'answer'] };
  const cases = [
    { name: 'a phone with text size 200 %', viewport: PHONE, setup: textSize(32), inView: upright, picture: 'phone-text-200' },
    { name: 'a phone at 200 %', viewport: zoomed(PHONE, 2), inView: upright },
    { name: 'a phone held sideways with text size 200 %', viewport: { ...PHONE, width: 640, height: 360 },
      setup: textSize(32), inView: { replay: ['answer'], pause: ['answer'] }, beside: true, picture: 'phone-sideways-text-200' },
  ];
  const marks = { score: '7 prej 10', prompt: 'Wanna try again?' };
  // The keys a child needs: all at the replay prompt, the send key at the
  // pause (where any key ends it).
  const needed = { replay: () => true, pause: (key) => key.name === 'Dergo' };

  for (const c of cases) {
    test(c.name, { timeout: TEST_BOUND }, async () => {
      const drill = await open(c.viewport, c.setup);
      await drill.waitForTurn(0);
      const textPx = (await drill.evaluate(measure)).fontPx;
      // Three wrong answers, seven right: "7 prej 10 4".
      for (let i = 0; i < QUESTIONS.length; i++)
        await type(drill, (i < 3 ? wrong(i) : String(QUESTIONS[i].product)) + ENTER);
      const check = async (stop) => {
        await frames(drill);
        const seen = await drill.evaluate(measure, marks);
        const info = JSON.stringify(seen);
        assert.equal(seen.sideways, false, stop + ': something scrolls sideways: ' + info);
        assert.ok(Math.abs(seen.fontPx - textPx) < 0.01, stop + ': the text is ' + seen.fontPx + ' px, ' + textPx +
          ' at the first question');
        linesInView(seen, c.inView[stop].map((name) => [stop + ': ' + name + ' line', seen[name]]), c.beside);
        const keys = seen.keys.filter(needed[stop]);
        assert.equal(keys.length, stop === 'replay' ? 12 : 1, stop + ': keys shown: ' + info);
        keysUsable(seen, keys);
        if (c.picture)
          await drill.screenshot(path.join(opts.pictures, 'settings-' + c.picture + '-' + stop + '.png'));
      };
      let now = await drill.record();
      assert.ok(now.shown.endsWith('\r\n7 prej 10 4 \r\n\r\nWanna try again? [0=Yes][1=No]\r\n'),
        JSON.stringify(now.shown.slice(-60)));
      await check('replay');
      // The reply on the keypad, as a child gives it.
      await pressAndLift(drill, '1');
      await drill.waitFor(() => window.shumezimiPage.shown.endsWith('\r\n1'), undefined, 'the reply 1');
      await pressAndLift(drill, 'send');
      now = await drill.waitForTurn(now.waits, 'key');
      await check('pause');
      await pressAndLift(drill, 'send');
      now = await drill.waitForTurn(now.waits);
      assert.equal(now.state, 'ended');
      await drill.close();
    });
  }
});

// ---- The page printed.

// In the page, under print media: every line of the screen's text, whether
// it lies wholly in the screen's box (nothing scrolled or clipped away) and
// in the page; what shows of the keypad, the hints and the caret; the
// colours of the page and of the text, and the drill's focus ring.
function printed() {
  const screen = document.getElementById('screen');
  const view = screen.getBoundingClientRect();
  const lines = [...screen.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE && node.data.trim() !== '')
    .map((node) => {
      const range = document.createRange();
      range.selectNodeContents(node);
      const rects = [...range.getClientRects()].filter((r) => r.width > 0);
      return { text: node.data.replaceAll('\u00a0', ' ').trim(), whole: rects.length > 0 && rects.every((r) => r.top >= view.top - 0.5 &&
        r.bottom <= view.bottom + 0.5 && r.top + window.scrollY >= 0) };
    });
  const shown = (selector) => [...document.querySelectorAll(selector)].filter((e) => e.checkVisibility())
    .map((e) => e.id || e.className);
  const drill = getComputedStyle(document.getElementById('drill'));
  return {
    lines,
    clipped: screen.scrollHeight > screen.clientHeight + 1,
    shown: shown('#keypad, #keypad button, .page-hint, #hint, #screen .caret'),
    page: getComputedStyle(document.body).backgroundColor,
    html: getComputedStyle(document.documentElement).backgroundColor,
    text: getComputedStyle(screen).color,
    ring: drill.outlineStyle === 'none' || parseFloat(drill.outlineWidth) === 0 ? null : drill.outlineStyle,
  };
}

describe('the page printed', { timeout: 3 * TEST_BOUND }, () => {
  // Each case: the window, and how far the drill is played: to the pause
  // (the whole attempt, more lines than the window holds), or to the ninth
  // question, the keys being typed.
  const cases = [
    { name: 'a phone at the pause', viewport: PHONE, pause: true, picture: 'printed-phone-pause' },
    { name: 'a desktop at a question', viewport: { width: 1280, height: 600 } },
  ];
  for (const c of cases) {
    test(c.name, { timeout: TEST_BOUND }, async () => {
      const drill = await open(c.viewport);
      if (c.pause) {
        await drill.waitForTurn(0);
        await type(drill, allAnswers() + ENTER);
        await type(drill, '1' + ENTER);
        assert.equal((await drill.record()).state, 'key');
      } else {
        await playUpTo(drill, 8);
      }
      await drill.page.emulateMediaType('print');
      await frames(drill);
      const seen = await drill.evaluate(printed);
      const info = JSON.stringify(seen);
      const held = (await drill.screen()).lines.filter((line) => line.trim() !== '');
      assert.deepEqual(seen.lines.map((line) => line.text), held.map((line) => line.trim()),
        'the printed lines are not the screen\'s: ' + info);
      assert.ok(seen.lines.length >= (c.pause ? 30 : 20), 'too few lines: ' + info);
      assert.deepEqual(seen.lines.filter((line) => !line.whole), [], 'lines not wholly printed: ' + info);
      assert.equal(seen.clipped, false, 'the screen is a clipped scroll box: ' + info);
      assert.deepEqual(seen.shown, [], 'printed: ' + info);
      for (const fill of [seen.page, seen.html])
        assert.ok(fill === 'rgb(255, 255, 255)' || fill === 'rgba(0, 0, 0, 0)', 'not on white: ' + info);
      const [r, g, b] = seen.text.match(/\d+/g).map(Number);
      assert.ok(r + g + b <= 3 * 64, 'the text is not dark: ' + info);
      assert.equal(seen.ring, null, 'the focus ring is printed: ' + info);
      if (c.picture)
        await drill.page.pdf({ path: path.join(opts.pictures, 'settings-' + c.picture + '.pdf'), printBackground: true });
      await drill.close();
    });
  }
});

// In the page: a colour as the browser computes it for a system colour
// keyword (CanvasText, ButtonText, ...).
function systemColour(keyword) {
  const probe = document.createElement('div');
  probe.style.cssText = 'forced-color-adjust: none; color: ' + keyword;
  document.body.append(probe);
  const colour = getComputedStyle(probe).color;
  probe.remove();
  return colour;
}

// The RGB of the pixels at POINTS ([x, y] in device pixels) of a PNG
// screenshot, read in the page: from its bytes, which loads no URL the
// page's policy would block.
async function pixelsAt(drill, png, points) {
  return drill.evaluate(async (data, at) => {
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const context = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
    context.drawImage(bitmap, 0, 0);
    return at.map(([x, y]) => [...context.getImageData(Math.round(x), Math.round(y), 1, 1).data.slice(0, 3)]);
  }, png.toString('base64'), points);
}
const differ = (a, b) => Math.abs(a[0] - b[0]) + Math.abs(a[1] - b[1]) + Math.abs(a[2] - b[2]) > 60;

// Forced colours in the scheme SCHEME (dark or light), before the page loads.
const forcedColours = (scheme) => (page, cdp) => cdp.send('Emulation.setEmulatedMedia', { features: [
  { name: 'forced-colors', value: 'active' }, { name: 'prefers-color-scheme', value: scheme },
  // A steady caret, for the picture.
  { name: 'prefers-reduced-motion', value: 'reduce' }] });

// In the page: the hint HINT's edges (each side's width, and the colour of
// its top and left) and box, the screen's edges, and the page's colour.
function edgesOf(hint) {
  const sides = (element) => {
    const s = getComputedStyle(element);
    return ['Top', 'Right', 'Bottom', 'Left'].map((side) =>
      (s['border' + side + 'Style'] === 'none' ? 0 : parseFloat(s['border' + side + 'Width'])));
  };
  const element = document.getElementById(hint);
  const box = element.getBoundingClientRect();
  return { shown: element.checkVisibility(), sides: sides(element), edge: getComputedStyle(element).borderLeftColor,
    box: { x: box.x, y: box.y, width: box.width, height: box.height },
    screenSides: sides(document.getElementById('screen')), canvas: window.systemColour('Canvas') };
}

describe('the page under forced colours', { timeout: 4 * TEST_BOUND }, () => {
  for (const scheme of ['dark', 'light']) {
    test('forced colours, ' + scheme + ': the page\'s hints are framed, the drill\'s text is not',
      { timeout: TEST_BOUND }, async () => {
        const drill = await open(PHONE, forcedColours(scheme));
        await drill.evaluate('window.systemColour = ' + systemColour);
        await drill.waitForTurn(0);
        // Each hint where it shows: at the replay prompt, at the pause, and
        // when the focus leaves the drill.
        const stops = [
          ['replay-hint', () => type(drill, allAnswers() + ENTER)],
          ['pause-hint', () => type(drill, '1' + ENTER)],
          ['hint', async () => {
            await drill.type('x');
            await drill.waitForState('ended');
            await drill.pressKey('Tab');
            await drill.waitFor(() => document.getElementById('hint').checkVisibility(), undefined, 'the focus hint');
          }],
        ];
        for (const [hint, reach] of stops) {
          await reach();
          await frames(drill);
          const seen = await drill.evaluate(edgesOf, hint);
          const info = hint + ': ' + JSON.stringify(seen);
          assert.equal(seen.shown, true, info);
          assert.deepEqual(seen.screenSides, [0, 0, 0, 0], 'the drill\'s text is framed: ' + info);
          assert.ok(seen.sides.every((px) => px >= 2) && seen.edge !== seen.canvas, 'the hint is not framed: ' + info);
          // In the picture: the frame's left edge differs from the page
          // beside it, or its bottom edge from the page below it, where the
          // hint spans the window.
          const png = await drill.screenshot(path.join(opts.pictures, 'settings-forced-' + scheme + '-' + hint + '.png'));
          const { x, y, width, height } = seen.box;
          const pixels = await pixelsAt(drill, png, x >= 4 ? [[x + 1, y + height / 2], [x - 3, y + height / 2]]
            : [[x + width - 4, y + height - 1], [x + width - 4, y + height + 3]]);
          assert.ok(differ(pixels[0], pixels[1]), 'the frame does not show: ' + info + ' ' + JSON.stringify(pixels));
        }
        await drill.close();
      });

    test('forced colours, ' + scheme + ': the caret and the keys\' edges in system colours, the send key distinct',
      { timeout: TEST_BOUND }, async () => {
        const drill = await open(PHONE, forcedColours(scheme));
          await playUpTo(drill, 1);
        assert.ok(await drill.evaluate(() => matchMedia('(forced-colors: active)').matches), 'no forced colours');
        await drill.evaluate('window.systemColour = ' + systemColour);
        const seen = await drill.evaluate(() => {
          const colourOf = window.systemColour;
          const caret = document.querySelector('#screen .caret');
          const style = (element) => {
            const s = getComputedStyle(element);
            const box = element.getBoundingClientRect();
            return { fill: s.backgroundColor, edge: s.borderTopColor,
              edges: [s.borderTopWidth, s.borderRightWidth, s.borderBottomWidth, s.borderLeftWidth].map(parseFloat),
              box: { x: box.x, y: box.y, width: box.width, height: box.height } };
          };
          return {
            canvas: colourOf('Canvas'), canvasText: colourOf('CanvasText'), buttonText: colourOf('ButtonText'),
            buttonFace: colourOf('ButtonFace'), highlight: colourOf('Highlight'),
            caret: style(caret),
            keys: [...document.querySelectorAll('#keypad button')].map((b) => ({ key: b.dataset.key, ...style(b) })),
          };
        });
        const info = JSON.stringify(seen);
        const system = [seen.canvasText, seen.buttonText, seen.buttonFace, seen.highlight];
        assert.notEqual(seen.canvas, seen.canvasText, info);
        // The caret: a block of the text's colour, as wide as 2 px at least.
        assert.ok(seen.caret.box.width >= 2 && seen.caret.box.height > 0, 'the caret is too thin: ' + info);
        assert.equal(seen.caret.fill, seen.canvasText, 'the caret is not filled with the text\'s colour: ' + info);
        // Each key: an edge of 2 px at least all round in a system colour
        // other than the page's, or a fill of one.
        for (const key of seen.keys) {
          const edged = key.edges.every((px) => px >= 2) && system.includes(key.edge) && key.edge !== seen.canvas;
          const filled = system.includes(key.fill) && key.fill !== seen.canvas;
          assert.ok(edged || filled, 'the key ' + key.key + ' has no edge or fill in system colours: ' + info);
        }
        const send = seen.keys.find((key) => key.key === 'send');
        const digits = seen.keys.filter((key) => /^\d$/.test(key.key));
        assert.ok(digits.every((key) => key.fill !== send.fill), 'the send key is filled as a digit: ' + info);

        // In the picture: the caret's middle and each key's edge differ from
        // the page around them.
        const png = await drill.screenshot(path.join(opts.pictures, 'settings-forced-' + scheme + '.png'));
        const points = [[seen.caret.box.x + seen.caret.box.width / 2, seen.caret.box.y + seen.caret.box.height / 2],
          [seen.caret.box.x - 3, seen.caret.box.y - 3]];
        for (const key of seen.keys)
          points.push([key.box.x + 1, key.box.y + key.box.height / 2], [key.box.x - 2, key.box.y + key.box.height / 2]);
        const pixels = await pixelsAt(drill, png, points);
        assert.ok(differ(pixels[0], pixels[1]), 'the caret does not show: ' + JSON.stringify(pixels.slice(0, 2)));
        for (let i = 0; i < seen.keys.length; i++)
          assert.ok(differ(pixels[2 + 2 * i], pixels[3 + 2 * i]), 'the edge of ' + seen.keys[i].key + ' does not show: ' +
            JSON.stringify(pixels.slice(2 + 2 * i, 4 + 2 * i)));

        // Without the focus: a frame of the text's colour, 2 px.
        await drill.evaluate(() => document.activeElement.blur());
        const hollow = await drill.evaluate(() => {
          const s = getComputedStyle(document.querySelector('#screen .caret'));
          return { outline: s.outlineColor, outlinePx: parseFloat(s.outlineWidth), style: s.outlineStyle };
        });
        assert.deepEqual(hollow, { outline: seen.canvasText, outlinePx: 2, style: 'solid' });
        await drill.close();
      });
  }
});

// ---- Screen readers and axe-core.

// axe-core's findings in the page, for the WCAG 2.2 A and AA rules. The page's
// policy allows no script it does not hold: axe comes in by the DevTools
// protocol, as the test's own code does.
async function axeViolations(drill) {
  await drill.evaluate(AXE_SOURCE);
  const results = await drill.evaluate((tags) => window.axe.run(document, { runOnly: { type: 'tag', values: tags } }), AXE_TAGS);
  return results.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(' ')) }));
}

describe('the page for screen readers and axe-core', { timeout: 8 * TEST_BOUND }, () => {
  for (const [device, viewport] of [['a phone', PHONE], ['a desktop', { width: 1280, height: 800 }]]) {
    test('axe-core finds nothing on ' + device + ' at the first question, the replay prompt, the pause and the end',
      { timeout: TEST_BOUND }, async () => {
        const drill = await open(viewport);
          let now = await drill.waitForTurn(0);
        const found = {};
        found['first question'] = await axeViolations(drill);
        await drill.type(allAnswers());
        await type(drill, ENTER);
        now = await drill.record();
        assert.ok(now.shown.endsWith('Wanna try again? [0=Yes][1=No]\r\n'), JSON.stringify(now.shown.slice(-60)));
        found['replay prompt'] = await axeViolations(drill);
        await type(drill, '1' + ENTER);
        now = await drill.waitForTurn(now.waits);
        assert.equal(now.state, 'key');
        found.pause = await axeViolations(drill);
        await drill.type('x');
        now = await drill.waitForTurn(now.waits);
        assert.equal(now.state, 'ended');
        found.end = await axeViolations(drill);
        assert.deepEqual(found, { 'first question': [], 'replay prompt': [], pause: [], end: [] });
        await drill.close();
      });
  }

  // The names of the text in the accessibility tree, as Chromium gives it to
  // a screen reader; the answer field's node.
  async function accessibilityTree(cdp) {
    const { nodes } = await cdp.send('Accessibility.getFullAXTree');
    const shown = nodes.filter((node) => !node.ignored);
    return {
      texts: shown.filter((node) => node.role && node.role.value === 'StaticText').map((node) => node.name.value),
      field: shown.find((node) => node.name && node.name.value === 'Pergjigjja'),
    };
  }
  const logEntries = (drill) => drill.evaluate(() => [...document.querySelectorAll('[role="log"] p')].map((p) => p.textContent));

  test('the transcript stands once in the accessibility tree; the line being typed is the answer field\'s description',
    { timeout: TEST_BOUND }, async () => {
      const drill = await open(PHONE);
      const cdp = drill.cdp();
      await playUpTo(drill, 2);
      await drill.type('2');
      const tree = await accessibilityTree(cdp);
      const entries = await logEntries(drill);
      const count = (list, part) => list.filter((text) => text.includes(part)).length;
      const { num, num2 } = QUESTIONS[2];
      // The screen's lines, and the question being answered (in the log's
      // words), once each.
      for (const part of ['Zgjidhe :', 'jo e sakte!', num + ' here ' + num2 + ' =']) {
        assert.ok(count(entries, part) >= 1, 'the log lacks ' + part + ': ' + JSON.stringify(entries));
        assert.equal(count(tree.texts, part), count(entries, part), part + ' in the tree: ' + JSON.stringify(tree.texts));
      }
      const description = () => (tree.field && tree.field.description ? tree.field.description.value : null);
      assert.equal(description(), num + ' here ' + num2 + ' = 42', JSON.stringify(tree.field));
      // Erased, and sent: the description follows.
      await drill.type(BACKSPACE);
      Object.assign(tree, await accessibilityTree(cdp));
      assert.equal(description(), num + ' here ' + num2 + ' = 4');
      await type(drill, ENTER);
      Object.assign(tree, await accessibilityTree(cdp));
      assert.equal(description(), QUESTIONS[3].num + ' here ' + QUESTIONS[3].num2 + ' =');
      await drill.close();
    });

  // A question enters the log once, when the drill waits on it: the open
  // line is handed over then, and not again with the drill's next line.
  test('each question enters the screen reader\'s log once', { timeout: TEST_BOUND }, async () => {
    const drill = await open(DESKTOP);
    await playUpTo(drill, 3);
    const entries = await logEntries(drill);
    const asked = QUESTIONS.slice(0, 4).map(({ num, num2 }) => num + ' here ' + num2 + ' =');
    assert.deepEqual(entries.filter((entry) => /^\d+ here \d+ =/.test(entry)), asked, JSON.stringify(entries));
    await drill.close();
  });

  test('the page\'s hints reach the log as they show: the replay hint, the pause hint, the focus hint',
    { timeout: TEST_BOUND }, async () => {
      const hintOf = (drill, selector) => drill.evaluate((found) => {
        const element = document.querySelector(found);
        return { shown: element.checkVisibility(), text: element.textContent, lang: element.closest('[lang]').lang,
          px: parseFloat(getComputedStyle(element).fontSize),
          screenPx: parseFloat(getComputedStyle(document.getElementById('screen')).fontSize) };
      }, selector);
      for (const [device, viewport, pauseWord] of [['keyboard', { width: 800, height: 600 }, 'Shtyp'], ['phone', PHONE, 'Prek']]) {
        const drill = await open(viewport);
        await drill.waitForTurn(0);
        assert.equal((await hintOf(drill, '#pause-hint')).shown, false, device + ': the pause hint shows at a question');
        // The last answer alone, so that the drill comes to wait at the prompt.
        const answers = allAnswers().split(' ');
        await drill.type(answers.slice(0, 9).join(' ') + ' ');
        await type(drill, ENTER);
        await type(drill, answers[9] + ENTER);
        const replay = await hintOf(drill, '#replay-hint');
        assert.equal(replay.shown, true, device + ': no replay hint');
        assert.ok(replay.px >= replay.screenPx, device + ': the replay hint is smaller than the text: ' + JSON.stringify(replay));
        assert.deepEqual((await logEntries(drill)).slice(-2), ['Wanna try again? [0=Yes][1=No]', REPLAY_HINT]);

        await type(drill, '1' + ENTER);
        const paused = await drill.record();
        assert.equal(paused.state, 'key');
        const pause = await hintOf(drill, '#pause-hint');
        assert.equal(pause.shown, true, device + ': no hint at the pause');
        assert.equal(pause.lang, 'sq');
        assert.ok(pause.text.includes(pauseWord), device + ': the pause hint says ' + JSON.stringify(pause.text));
        assert.ok(pause.px >= pause.screenPx, device + ': the pause hint is smaller than the text');
        assert.ok(!paused.shown.includes(pause.text), 'the pause hint is in the drill\'s text');
        assert.deepEqual((await logEntries(drill)).slice(-2), ['Press any key to continue . . .', pause.text]);
        assert.equal((await hintOf(drill, '#replay-hint')).shown, false, 'the replay hint stayed');
        await drill.type('x');
        await drill.waitForTurn(paused.waits);
        assert.equal((await hintOf(drill, '#pause-hint')).shown, false, device + ': the pause hint stayed after its key');

        // The focus moved off the drill: the hint under the header, in the log.
        await drill.pressKey('Tab');
        await drill.waitFor(() => document.getElementById('hint').checkVisibility(), undefined, 'the focus hint');
        await drill.waitFor((text) => document.querySelector('[role="log"]').lastElementChild.textContent === text,
          FOCUS_HINT, 'the focus hint in the log');
        await drill.close();
      }
    });
});

// ---- The answer line in view whenever the screen changes size.

describe('the answer line stays in view when the screen changes size', { timeout: 4 * TEST_BOUND }, () => {
  const inView = () => {
    const screen = document.getElementById('screen').getBoundingClientRect();
    const caret = document.querySelector('#screen .caret').getBoundingClientRect();
    return caret.top >= screen.top - 0.5 && caret.bottom <= screen.bottom + 0.5 && caret.bottom <= window.innerHeight;
  };
  const changes = [
    { name: 'a desktop window made 1000x400', viewport: { width: 1000, height: 700 },
      change: (drill) => drill.resize({ width: 1000, height: 400 }) },
    { name: 'the keypad shown at the first touch', viewport: { width: 600, height: 800 }, change: firstTouch },
    { name: 'a phone turned', viewport: { ...PHONE, width: 390, height: 844 },
      change: (drill) => drill.resize({ ...PHONE, width: 844, height: 390 }) },
  ];
  for (const c of changes) {
    test(c.name, { timeout: TEST_BOUND }, async () => {
      const drill = await open(c.viewport);
      await playUpTo(drill, 9);
      assert.ok(await drill.evaluate(inView), 'the answer line was out of view before the change');
      await c.change(drill);
      await frames(drill);
      assert.ok(await drill.evaluate(inView), 'the answer line is out of view after the change');
      await drill.close();
    });
  }
});
