// SPDX-License-Identifier: BSD-2-Clause
//
// The page in a player's hands: fingers on the keypad (several at once, one
// resting, one sliding), soft keyboards and input methods (a commit with
// Enter, an erase on the empty field, an autocorrect, text the page could
// not stop, a composition in progress, its first key), pastes wherever the
// focus is, Ctrl-V, and the end after the pause, which drops a second press.
//
// What a soft keyboard sends is given as the events a browser fires for it,
// dispatched in the page, so that those scenarios run in every engine; the
// keypad's touches are real, several at once, in Chromium and Firefox
// (WebKitGTK's WebDriver has no touch input); an input method's composition
// and Ctrl-V are real input through the DevTools protocol, in Chromium only.
// Every wait is bounded.
//
//   node hands_test.js --engine chromium|firefox|webkit --browser PROGRAM
//     [--driver WEBKITWEBDRIVER --xvfb XVFB] --page INDEX_HTML --scratch DIR
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const { after, before, test } = require('node:test');
const { pathToFileURL } = require('node:url');
const browsers = require('./browsers.js');
const { readOptions, END_NOTICE, TOUCH_END_NOTICE } = require('./drill_session.js');

const opts = readOptions(['engine', 'browser', 'page', 'scratch']);
const STEP_BOUND = 10000;            // for each wait in the page
const TEST_BOUND = 60000;
const CHROMIUM = opts.engine === 'chromium';
const PHONE = { width: 360, height: 640, isMobile: true, hasTouch: true };
const pageUrl = pathToFileURL(opts.page).href;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// ---- The tab: evaluate in the page, in any engine; in Chromium also the
// DevTools protocol.

// In the page: keeps every uncaught error, for the test to read.
function recordTrouble() {
  window.shumezimiTrouble = [];
  window.addEventListener('error', (event) => window.shumezimiTrouble.push('error: ' + event.message));
  document.addEventListener('securitypolicyviolation', (event) =>
    window.shumezimiTrouble.push('policy: ' + event.violatedDirective));
}

let engine;

async function puppeteerTab(viewport) {
  const context = await engine.createBrowserContext();
  const page = await context.newPage();
  page.setDefaultTimeout(STEP_BOUND);
  if (viewport)
    await page.setViewport(viewport);
  const errors = [];
  page.on('pageerror', (error) => errors.push('error: ' + error.message));
  await page.evaluateOnNewDocument(recordTrouble);
  await page.goto(pageUrl, { waitUntil: 'load', timeout: STEP_BOUND });
  return {
    page,
    cdp: CHROMIUM ? await page.createCDPSession() : null,
    evaluate: (fn, ...args) => page.evaluate(fn, ...args),
    errors: () => errors,
    close: () => context.close(),
  };
}

async function webkitTab() {
  await engine.navigate(pageUrl);
  await engine.evaluate(recordTrouble);
  return { evaluate: (fn, ...args) => engine.evaluate(fn, ...args), errors: () => [], close: async () => {} };
}

const openTab = (viewport) => (opts.engine === 'webkit' ? webkitTab() : puppeteerTab(viewport));

async function closeTab(tab) {
  const trouble = (await tab.evaluate(() => window.shumezimiTrouble)).concat(tab.errors());
  await tab.close();
  assert.deepEqual(trouble, [], 'the page reported errors');
}

before(async () => {
  fs.rmSync(opts.scratch, { recursive: true, force: true });
  if (opts.engine === 'chromium')
    engine = await browsers.launchChromium(opts.browser, opts.scratch);
  else if (opts.engine === 'firefox')
    engine = await browsers.launchFirefox(opts.browser, opts.scratch);
  else
    engine = await browsers.startWebKit(opts.driver, opts.browser, opts.scratch, opts.xvfb);
});

after(async () => {
  if (engine)
    await engine.close();
});

// ---- The drill.

const status = (tab) => tab.evaluate(() => ({ ...window.shumezimiPage }));

// Waits until PREDICATE(status) holds, and returns that status.
async function until(tab, what, predicate) {
  const deadline = Date.now() + STEP_BOUND;
  for (;;) {
    const now = await tab.evaluate(() => window.shumezimiPage && { ...window.shumezimiPage });
    if (now && predicate(now))
      return now;
    if (Date.now() > deadline)
      throw new Error('waited in vain for ' + what + '; the page: ' + JSON.stringify(now));
    await sleep(20);
  }
}

// Waits until the drill waits again (or has ended) after WAITS waits.
const waitForDrill = (tab, waits) => until(tab, 'the drill to wait after ' + waits + ' waits',
  (now) => now.waits > waits && ['line', 'key', 'ended'].includes(now.state));

// Waits until what the page shows has grown past SHOWN and stays so a while,
// and returns what came after SHOWN.
async function shownAfter(tab, shown, settle = 150) {
  await until(tab, 'an echo after ' + JSON.stringify(shown.slice(-40)), (now) => now.shown.length > shown.length);
  await sleep(settle);
  const now = await status(tab);
  assert.ok(now.shown.startsWith(shown), 'what was shown changed');
  return now.shown.slice(shown.length);
}

// The question the drill waits on at the end of SHOWN, and what it writes
// back for ANSWER, up to its next question's line.
function question(shown) {
  const match = shown.match(/(\d) \* (\d) = $/);
  assert.ok(match, 'no question at the end of ' + JSON.stringify(shown.slice(-80)));
  return { num: Number(match[1]), num2: Number(match[2]) };
}
function feedback({ num, num2 }, answer) {
  const product = num * num2;
  return String(product) === answer
    ? '\r\nsakte! "' + num + ' * ' + num2 + '"eshte ' + answer + '\r\n'
    : '\r\njo e sakte! Sakte eshte "' + num + ' * ' + num2 + ' = ' + product + '\r\n';
}
const NEXT_QUESTION = /^Zgjidhe :\r\n\d \* \d = $/;

// Waits until the drill, after BEFORE (its status), waits for its next line,
// and checks that what the page showed meanwhile is the answer ANSWER sent,
// its feedback and the next question, as for the question Q.
async function answered(tab, before, q, answer) {
  const now = await waitForDrill(tab, before.waits);
  const after = now.shown.slice(before.shown.length);
  const head = answer + '\r\n' + feedback(q, answer);
  assert.equal(after.slice(0, head.length), head);
  assert.match(after.slice(head.length), NEXT_QUESTION);
}

// In the page: dispatches STEPS in one task, as a browser fires them for one
// input: { key, keyCode } a keydown; { edit, data, cancelable } a
// beforeinput, and when nothing cancelled it what the browser does then (the
// field edited and an input event, none for an erase on the empty field);
// { paste, on } a paste event on the element ON (a selector, or
// "document"); { focus } the focus moved to an element; { composed } a
// composition of that text, ended before its input, as WebKit ends one.
// Returns the inputs not cancelled.
function dispatch(steps) {
  const field = document.getElementById('answer');
  const landed = [];
  for (const step of steps) {
    if (step.composed !== undefined) {
      const data = step.composed;
      field.dispatchEvent(new CompositionEvent('compositionstart', { data: '', bubbles: true }));
      field.dispatchEvent(new CompositionEvent('compositionupdate', { data, bubbles: true }));
      field.value += data;
      field.dispatchEvent(new InputEvent('input', { inputType: 'insertCompositionText', data, isComposing: true, bubbles: true }));
      field.dispatchEvent(new CompositionEvent('compositionend', { data, bubbles: true }));
      field.dispatchEvent(new InputEvent('input', { inputType: 'insertText', data, bubbles: true }));
    } else if (step.focus !== undefined) {
      document.querySelector(step.focus).focus();
    } else if (step.key !== undefined) {
      const event = new KeyboardEvent('keydown', { key: step.key, bubbles: true, cancelable: true });
      if (step.keyCode !== undefined)
        Object.defineProperty(event, 'keyCode', { value: step.keyCode });
      document.activeElement.dispatchEvent(event);
    } else if (step.paste !== undefined) {
      const transfer = new DataTransfer();
      transfer.setData('text/plain', step.paste);
      const target = step.on === 'document' ? document : document.querySelector(step.on);
      // Firefox fills a paste's clipboardData from dataType and data only.
      target.dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, dataType: 'text/plain',
        data: step.paste, bubbles: true, cancelable: true }));
    } else {
      const init = { inputType: step.edit, data: step.data ?? null, bubbles: true };
      if (!field.dispatchEvent(new InputEvent('beforeinput', { ...init, cancelable: step.cancelable })))
        continue;
      const before = field.value;
      if (step.edit === 'deleteContentBackward')
        field.value = before.slice(0, -1);
      else if (step.edit === 'insertReplacementText')
        field.value = step.data;
      else
        field.value = before + step.data;
      landed.push(step.edit);
      if (field.value !== before)
        field.dispatchEvent(new InputEvent('input', init));
    }
  }
  return landed;
}

// A fresh page waiting at its first question, with the answer field focused.
async function atFirstQuestion(viewport) {
  const tab = await openTab(viewport);
  const start = await waitForDrill(tab, 0);
  await tab.evaluate(() => document.getElementById('answer').focus());
  return { tab, start };
}

// ---- Soft keyboards, pastes and the end: events dispatched in the page.

test('a soft keyboard\'s erase is Backspace, on the empty field too, as Android sends it', { timeout: TEST_BOUND }, async () => {
  const { tab, start } = await atFirstQuestion();
  await tab.evaluate(dispatch, [{ edit: 'insertText', data: '45', cancelable: true }]);
  const typed = await shownAfter(tab, start.shown);
  assert.equal(typed, '45');
  // A keydown that names no key (an input method's), then a cancelable
  // erase, and no input after it; a composition's first key, keyCode 229
  // (as WebKit sends it, naming its key), types nothing.
  await tab.evaluate(dispatch, [{ key: 'Unidentified', keyCode: 229 },
    { edit: 'deleteContentBackward', cancelable: true }, { key: '4', keyCode: 229 }]);
  assert.equal(await shownAfter(tab, start.shown + typed), '\b \b');
  // One that the page cannot stop, after the erase of the whole line.
  await tab.evaluate(dispatch, [{ edit: 'deleteContentBackward', cancelable: false }]);
  assert.equal(await shownAfter(tab, start.shown + typed + '\b \b'), '\b \b');
  await closeTab(tab);
});

test('an autocorrect sends nothing again; text that lands in the field unstopped, and a composition, are sent once',
  { timeout: TEST_BOUND }, async () => {
    const { tab, start } = await atFirstQuestion();
    const q = question(start.shown);
    const landed = await tab.evaluate(dispatch, [
      { edit: 'insertText', data: '1', cancelable: false },
      { edit: 'insertText', data: '2', cancelable: true },
      { edit: 'insertReplacementText', data: '12', cancelable: true },
      { edit: 'insertReplacementText', data: '12', cancelable: false },
      { composed: '3' },
    ]);
    assert.deepEqual(landed, ['insertText', 'insertReplacementText'], 'what the page did not cancel');
    assert.equal(await shownAfter(tab, start.shown, 300), '123');
    await tab.evaluate(dispatch, [{ key: 'Enter' }]);
    await answered(tab, start, q, '123');
    await closeTab(tab);
  });

test('a paste reaches the drill wherever the focus is; a line end in it is one Enter', { timeout: TEST_BOUND }, async () => {
  const { tab, start } = await atFirstQuestion();
  const q = question(start.shown);
  // On the licence line, dispatched on the focused element, and on the
  // document itself with the focus nowhere.
  await tab.evaluate(dispatch, [{ focus: '#licences summary' }, { paste: '4', on: '#licences summary' }]);
  assert.equal(await shownAfter(tab, start.shown), '4');
  await tab.evaluate(() => document.activeElement.blur());
  await tab.evaluate(dispatch, [{ paste: '2\r\n', on: 'document' }]);
  await answered(tab, start, q, '42');
  // No blank line after it: the drill still waits for this answer.
  await sleep(300);
  assert.equal((await status(tab)).state, 'line');
  assert.match((await status(tab)).shown, /Zgjidhe :\r\n\d \* \d = $/);
  await closeTab(tab);
});

test('the end after the pause drops a second press for a while, then Enter starts a new drill', { timeout: TEST_BOUND },
  async () => {
    const { tab } = await atFirstQuestion();
    await tab.evaluate(dispatch, [{ paste: '0 0 0 0 0 0 0 0 0 0 1\n', on: '#answer' }]);
    const paused = await until(tab, 'the pause', (now) => now.state === 'key');
    assert.ok(paused.shown.endsWith('Press any key to continue . . . '));
    // Enter at the pause, and again 120 and 280 ms after it, by the page's
    // own timer.
    await tab.evaluate(() => {
      window.pressedAt = [];
      for (const ms of [0, 120, 280]) {
        setTimeout(() => {
          window.pressedAt.push(performance.now());
          document.getElementById('answer')
            .dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
        }, ms);
      }
    });
    const deadline = Date.now() + STEP_BOUND;
    let pressedAt = [];
    while (pressedAt.length < 3 && Date.now() < deadline) {
      await sleep(50);
      pressedAt = await tab.evaluate(() => window.pressedAt);
    }
    assert.equal(pressedAt.length, 3, 'the presses were not made');
    assert.ok(pressedAt[2] - pressedAt[0] < 300, 'the last press came ' + (pressedAt[2] - pressedAt[0]) + ' ms after the first');
    await sleep(200);
    const ended = await status(tab);
    assert.equal(ended.drills, 1, 'a second press at the end started a new drill');
    assert.ok(['ending', 'ended'].includes(ended.state), ended.state);
    assert.equal(ended.shown, paused.shown + '\r\n' + END_NOTICE);

    // Enter 700 ms after the notice starts a new drill, which reads what is
    // typed after it.
    const settled = await until(tab, 'the end to take keys', (now) => now.state === 'ended');
    await tab.evaluate((at) => new Promise((resolve) => {
      setTimeout(resolve, Math.max(0, at + 700 - performance.now()));
    }), settled.endedAt);
    await tab.evaluate(dispatch, [{ key: 'Enter' }]);
    const next = await waitForDrill(tab, settled.waits);
    assert.equal(next.drills, 2);
    const q = question(next.shown);
    await tab.evaluate(dispatch, [{ key: '5' }, { key: 'Enter' }]);
    await answered(tab, next, q, '5');
    await closeTab(tab);
  });

// ---- Real touches, where the engine's automation gives several at once
// (Chromium and Firefox).

// The centre of each keypad key, by its accessible name.
function keyCentres() {
  const keys = {};
  for (const button of document.querySelectorAll('#keypad button')) {
    const box = button.getBoundingClientRect();
    keys[(button.getAttribute('aria-label') || button.textContent).trim()] =
      { x: box.x + box.width / 2, y: box.y + box.height / 2, width: box.width, height: box.height };
  }
  return keys;
}

// The page's keypad in TAB, after a first touch on the drill's text, which
// brings it up where the screen is no touch screen: the touch screen, the
// drill's box, the keys' centres, and press(name, dx), which puts a finger
// on a key (dx to the right of its centre) and gives its touch handle.
async function keypadOf(tab) {
  const screen = tab.page.touchscreen;
  const drill = await tab.evaluate(() => {
    const box = document.getElementById('drill').getBoundingClientRect();
    return { left: box.left, y: box.top + box.height / 2 };
  });
  await screen.tap(drill.left + 4, drill.y);
  await tab.page.waitForFunction(() => getComputedStyle(document.getElementById('keypad')).display !== 'none',
    { timeout: STEP_BOUND });
  const keys = await tab.evaluate(keyCentres);
  assert.ok(keys['5'] && keys['5'].width > 0, 'no keypad after a touch');
  const press = (name, dx = 0) => screen.touchStart(keys[name].x + dx, keys[name].y);
  return { screen, drill, keys, press };
}

if (opts.engine !== 'webkit') {
  test('Dergo tapped twice at the pause leaves the player at the end', { timeout: TEST_BOUND }, async () => {
    const { tab } = await atFirstQuestion(PHONE);
    const { press } = await keypadOf(tab);
    await tab.evaluate(dispatch, [{ paste: '0 0 0 0 0 0 0 0 0 0 1\n', on: '#answer' }]);
    const paused = await until(tab, 'the pause', (now) => now.state === 'key');
    await tab.evaluate(() => {
      window.tappedAt = [];
      document.getElementById('keypad').addEventListener('pointerup', () => window.tappedAt.push(performance.now()));
    });
    await (await press('Dergo')).end();
    await (await press('Dergo')).end();
    const tappedAt = await tab.evaluate(() => window.tappedAt);
    assert.equal(tappedAt.length, 2);
    assert.ok(tappedAt[1] - tappedAt[0] < 300, 'the second tap came ' + (tappedAt[1] - tappedAt[0]) + ' ms after the first');
    await sleep(300);
    const ended = await until(tab, 'the end', (now) => now.state === 'ended');
    assert.equal(ended.drills, 1, 'the second tap started a new drill');
    assert.equal(ended.shown, paused.shown + '\r\n' + TOUCH_END_NOTICE);
    await closeTab(tab);
  });

  test('a tap on the text at the pause ends it, with a finger resting on the screen\'s edge', { timeout: TEST_BOUND },
    async () => {
      const { tab } = await atFirstQuestion(PHONE);
      const { screen, drill } = await keypadOf(tab);
      await tab.evaluate(dispatch, [{ paste: '0 0 0 0 0 0 0 0 0 0 1\n', on: '#answer' }]);
      const paused = await until(tab, 'the pause', (now) => now.state === 'key');
      await sleep(100);
      const edge = await screen.touchStart(drill.left + 2, drill.y);
      const text = await tab.evaluate(() => {
        const box = document.getElementById('screen').getBoundingClientRect();
        return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
      });
      await screen.tap(text.x, text.y);
      const ended = await until(tab, 'the end', (now) => now.state === 'ended');
      await edge.end();
      assert.equal(ended.drills, 1);
      assert.equal(ended.shown, paused.shown + '\r\n' + TOUCH_END_NOTICE);
      await closeTab(tab);
    });

  test('fingers on the keypad: two at once in the order pressed, one resting elsewhere, a slide within and off a key',
    { timeout: TEST_BOUND }, async () => {
      const { tab, start } = await atFirstQuestion(PHONE);
      const { screen, drill, keys, press } = await keypadOf(tab);
      // 1 pressed, 2 pressed, 1 lifted, 2 lifted; then 3 pressed, 4 pressed,
      // 4 lifted first.
      const one = await press('1');
      const two = await press('2');
      await one.end();
      await two.end();
      const three = await press('3');
      const four = await press('4');
      await four.end();
      await three.end();
      let shown = start.shown;
      assert.equal(await shownAfter(tab, shown, 300), '1234');
      shown += '1234';

      // A finger resting at the edge of the drill's text all along.
      const edge = await screen.touchStart(drill.left + 4, drill.y);
      for (const name of ['5', '6'])
        await (await press(name)).end();
      assert.equal(await shownAfter(tab, shown, 300), '56');
      shown += '56';
      await edge.end();

      // A finger resting on 9: a tap on 5 just after it waits only a while
      // for it, and 9 lifted at last types too.
      const restingFrom = await tab.evaluate(() => performance.now());
      const nine = await press('9');
      await (await press('5')).end();
      assert.equal(await shownAfter(tab, shown, 100), '5', 'a key waited for one resting on the keypad');
      const waited = (await status(tab)).keyAt - restingFrom;
      assert.ok(waited < 1500, '5 waited ' + waited + ' ms for the key resting on the keypad');
      await nine.end();
      assert.equal(await shownAfter(tab, shown + '5'), '9');
      shown += '59';

      // 7 pressed and slid by a fifth of its width, within it: typed; 8
      // slid off onto 9: neither typed.
      const slide = Math.round(keys['7'].width / 5);
      const seven = await press('7');
      for (let dx = 4; dx <= slide; dx += 4)
        await seven.move(keys['7'].x + dx, keys['7'].y);
      await seven.end();
      const eight = await press('8');
      for (let x = keys['8'].x + 10; x <= keys['9'].x; x += 10)
        await eight.move(x, keys['8'].y);
      await eight.move(keys['9'].x, keys['9'].y);
      await eight.end();
      await sleep(300);
      assert.equal((await status(tab)).shown, shown + '7', 'a slide within 7 and one off 8');
      shown += '7';

      // Dergo tapped: the line sent once, by the pointer and not again by
      // its click.
      const q = question(start.shown);
      await (await press('Dergo')).end();
      await answered(tab, start, q, shown.slice(start.shown.length));
      await sleep(300);
      assert.equal((await status(tab)).state, 'line', 'Dergo sent a second line');
      assert.equal(await tab.evaluate(() => document.activeElement.id), 'answer', 'a key took the focus');
      // Neither a pull-to-refresh nor a double-tap zoom from the drill's area
      // or the keypad.
      const gestures = await tab.evaluate(() => ({
        root: getComputedStyle(document.documentElement).overscrollBehaviorY,
        play: getComputedStyle(document.getElementById('play')).touchAction,
        key: getComputedStyle(document.querySelector('#keypad button')).touchAction,
      }));
      assert.deepEqual(gestures, { root: 'none', play: 'manipulation', key: 'none' });
      await closeTab(tab);
    });
}

// ---- Real input through the DevTools protocol: Chromium only.

if (CHROMIUM) {
  test('an input method: shown at the caret while composing, its commit before the Enter sent with it, its first key not typed',
    { timeout: TEST_BOUND }, async () => {
      const { tab, start } = await atFirstQuestion();
      const { cdp } = tab;
      const q = question(start.shown);
      // The composition's first key, as WebKit and Chromium send it: keyCode 229.
      await cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', key: '1', code: 'Digit1', windowsVirtualKeyCode: 229 });
      await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: '1', code: 'Digit1', windowsVirtualKeyCode: 229 });
      await cdp.send('Input.imeSetComposition', { text: '12', selectionStart: 2, selectionEnd: 2 });
      await sleep(200);
      const composing = await tab.evaluate(() => {
        const screen = document.getElementById('screen');
        const caret = screen.querySelector('.caret');
        const range = document.createRange();
        range.setStartAfter(caret);
        range.setEndAfter(screen.lastChild);
        return { afterCaret: range.toString(), shown: window.shumezimiPage.shown };
      });
      assert.equal(composing.shown, start.shown, 'the composition was sent before its commit');
      assert.equal(composing.afterCaret, '12', 'the composition does not show at the caret');
      // The commit and Enter at once, as an Android keyboard sends them.
      await Promise.all([
        cdp.send('Input.insertText', { text: '12' }),
        cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, text: '\r' }),
        cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 }),
      ]);
      await answered(tab, start, q, '12');
      assert.equal(await tab.evaluate(() => document.querySelector('#screen .composing')), null,
        'the composition still shows');
      await closeTab(tab);
    });

  test('Ctrl-V pastes, and the key itself types nothing', { timeout: TEST_BOUND }, async () => {
    const { tab, start } = await atFirstQuestion();
    // The clipboard holds 42, put there by a copy the page answers.
    await tab.evaluate(() => {
      document.addEventListener('copy', (event) => {
        event.clipboardData.setData('text/plain', '42');
        event.preventDefault();
      }, { once: true });
      document.execCommand('copy');
    });
    await tab.page.keyboard.down('Control');
    await tab.page.keyboard.press('KeyV', { commands: ['paste'] });
    await tab.page.keyboard.up('Control');
    assert.equal(await shownAfter(tab, start.shown, 300), '42');
    await closeTab(tab);
  });
}
