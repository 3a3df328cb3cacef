// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// The page in a player's hands: fingers on the keypad (several at once, one
// resting, one sliding, taps handed over together), soft keyboards and
// input methods (a commit with Enter, Enter while composing, an erase on
// the empty field, an autocorrect, a recomposition over a sent digit, text
// the page could not stop, a composition in progress and growing, its
// caret, its first key), a held key, pastes wherever the focus is, Ctrl-V,
// a drag over the score at the pause, and the end after the pause, which
// drops a second press.
//
// What a soft keyboard sends is given as the events a browser fires for it,
// dispatched in the page, so that those scenarios run in every engine; the
// keypad's touches are real, several at once, in Chromium and Firefox
// (WebKitGTK's WebDriver has no touch input); an input method's composition
// and Ctrl-V are real input through the DevTools protocol, and a held key
// and a mouse's drag real input through puppeteer, in Chromium only.
// The page is opened, typed on, tapped, pasted into, waited for and closed
// (failing on its trouble) through the page object, drill_page.js; what
// this file dispatches itself is only a soft keyboard's events, the end's
// presses by the page's own timer and a copy. Every wait is bounded.
//
//   node hands_test.js --engine chromium|firefox|webkit --browser PROGRAM
//     [--driver WEBKITWEBDRIVER --xvfb XVFB] --page INDEX_HTML --scratch DIR
'use strict';

const assert = require('node:assert/strict');
const { test } = require('node:test');
const { pathToFileURL } = require('node:url');
const { readOptions, END_NOTICE, TOUCH_END_NOTICE, KEYS, questionAtEnd, feedback } = require('./drill_session.js');
const { engineForTests, openIn, untilInTime, sleep } = require('./drill_page.js');

const opts = readOptions(['engine', 'browser', 'page', 'scratch']);
const TEST_BOUND = 60000;
const CHROMIUM = opts.engine === 'chromium';
const PHONE = { width: 360, height: 640, isMobile: true, hasTouch: true };
const CTRL_V = '\x16';
const pageUrl = pathToFileURL(opts.page).href;

const engine = engineForTests(opts);

// ---- The drill.

// Waits until what the page shows has grown past SHOWN and stays so a while,
// and returns what came after SHOWN.
async function shownAfter(drill, shown, settle = 150) {
  await drill.waitFor((length) => window.shumezimiPage.shown.length > length, shown.length,
    'an echo after ' + JSON.stringify(shown.slice(-40)));
  await sleep(settle);
  const now = await drill.record();
  assert.ok(now.shown.startsWith(shown), 'what was shown changed');
  return now.shown.slice(shown.length);
}

const NEXT_QUESTION = /^Zgjidhe :\r\n\d \* \d = $/;

// Waits until the drill, after BEFORE (its record), waits for its next line,
// and checks that what the page showed meanwhile is the answer ANSWER sent,
// its feedback and the next question, as for the question Q.
async function answered(drill, before, q, answer) {
  const now = await drill.waitForTurn(before.waits);
  const after = now.shown.slice(before.shown.length);
  const head = answer + '\r\n' + feedback(q, answer);
  assert.equal(after.slice(0, head.length), head);
  assert.match(after.slice(head.length), NEXT_QUESTION);
}

// In the page: dispatches STEPS in one task, as a browser fires them for one
// input of a soft keyboard: { key, keyCode } a keydown; { edit, data,
// cancelable } a beforeinput, and when nothing cancelled it what the browser
// does then (the field edited and an input event, none for an erase on the
// empty field); { composed } a composition of that text, ended before its
// input, as WebKit ends one. Returns the inputs not cancelled.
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
    } else if (step.key !== undefined) {
      const event = new KeyboardEvent('keydown', { key: step.key, bubbles: true, cancelable: true });
      if (step.keyCode !== undefined)
        Object.defineProperty(event, 'keyCode', { value: step.keyCode });
      document.activeElement.dispatchEvent(event);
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

// In the page: the composition shown before the screen's caret and after
// it, its box and the screen's, and what the page has shown.
function composingAtCaret() {
  const screen = document.getElementById('screen');
  const caret = screen.querySelector('.caret');
  const parts = [...screen.querySelectorAll('.composing')];
  const beforeCaret = (part) => (part.compareDocumentPosition(caret) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;
  const boxes = parts.map((part) => part.getBoundingClientRect());
  const view = screen.getBoundingClientRect();
  return {
    before: parts.filter(beforeCaret).map((part) => part.textContent).join(''),
    after: parts.filter((part) => !beforeCaret(part)).map((part) => part.textContent).join(''),
    bottom: Math.max(caret.getBoundingClientRect().bottom, ...boxes.map((box) => box.bottom)),
    viewBottom: view.bottom,
    shown: window.shumezimiPage.shown,
  };
}

// A fresh page waiting at its first question, with the answer field focused.
async function atFirstQuestion(viewport) {
  const drill = await openIn(opts.engine, engine(), pageUrl, { viewport });
  const start = await drill.waitForTurn(0);
  await drill.evaluate(() => document.getElementById('answer').focus());
  return { drill, start };
}

// ---- Soft keyboards, pastes and the end: events dispatched in the page.

test('a soft keyboard\'s erase is Backspace, on the empty field too, as Android sends it', { timeout: TEST_BOUND }, async () => {
  const { drill, start } = await atFirstQuestion();
  await drill.evaluate(dispatch, [{ edit: 'insertText', data: '45', cancelable: true }]);
  const typed = await shownAfter(drill, start.shown);
  assert.equal(typed, '45');
  // A keydown that names no key (an input method's), then a cancelable
  // erase, and no input after it; a composition's first key, keyCode 229
  // (as WebKit sends it, naming its key), types nothing.
  await drill.evaluate(dispatch, [{ key: 'Unidentified', keyCode: 229 },
    { edit: 'deleteContentBackward', cancelable: true }, { key: '4', keyCode: 229 }]);
  assert.equal(await shownAfter(drill, start.shown + typed), '\b \b');
  // One that the page cannot stop, after the erase of the whole line.
  await drill.evaluate(dispatch, [{ edit: 'deleteContentBackward', cancelable: false }]);
  assert.equal(await shownAfter(drill, start.shown + typed + '\b \b'), '\b \b');
  await drill.close();
});

test('an autocorrect sends nothing again; text that lands in the field unstopped, and a composition, are sent once',
  { timeout: TEST_BOUND }, async () => {
    const { drill, start } = await atFirstQuestion();
    const q = questionAtEnd(start.shown);
    const landed = await drill.evaluate(dispatch, [
      { edit: 'insertText', data: '1', cancelable: false },
      { edit: 'insertText', data: '2', cancelable: true },
      { edit: 'insertReplacementText', data: '12', cancelable: true },
      { edit: 'insertReplacementText', data: '12', cancelable: false },
      { composed: '3' },
    ]);
    // The page cancels none of them: the field keeps the line's text, so
    // that a replacement finds what it replaces, and what changed is sent.
    assert.deepEqual(landed, ['insertText', 'insertText', 'insertReplacementText', 'insertReplacementText'],
      'what the page did not cancel');
    assert.equal(await shownAfter(drill, start.shown, 300), '123');
    await drill.type(KEYS.ENTER);
    await answered(drill, start, q, '123');
    await drill.close();
  });

test('a paste reaches the drill wherever the focus is; a line end in it is one Enter', { timeout: TEST_BOUND }, async () => {
  const { drill, start } = await atFirstQuestion();
  const q = questionAtEnd(start.shown);
  // On the licence line, dispatched on the focused element, and on the
  // document itself with the focus nowhere.
  await drill.evaluate(() => document.querySelector('#licences summary').focus());
  await drill.paste('4', { on: '#licences summary' });
  assert.equal(await shownAfter(drill, start.shown), '4');
  await drill.evaluate(() => document.activeElement.blur());
  await drill.paste('2\r\n', { on: 'document' });
  await answered(drill, start, q, '42');
  // No blank line after it: the drill still waits for this answer.
  await sleep(300);
  assert.equal((await drill.record()).state, 'line');
  assert.match((await drill.record()).shown, /Zgjidhe :\r\n\d \* \d = $/);
  await drill.close();
});

test('the end after the pause drops a second press for a while, then Enter starts a new drill', { timeout: TEST_BOUND },
  (t) => untilInTime(t, async () => {
    const { drill } = await atFirstQuestion();
    await drill.paste('0 0 0 0 0 0 0 0 0 0 1\n');
    const paused = await drill.waitForState('key', 'the pause');
    assert.ok(paused.shown.endsWith('Press any key to continue . . . '));
    // Enter at the pause, and again 120 and 250 ms after it, by the page's
    // own timer, which the end's own work can hold up a while.
    await drill.evaluate(() => {
      window.pressedAt = [];
      for (const ms of [0, 120, 250]) {
        setTimeout(() => {
          window.pressedAt.push(performance.now());
          document.getElementById('answer')
            .dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
        }, ms);
      }
    });
    await drill.waitFor(() => window.pressedAt.length === 3, undefined, 'the three presses');
    const pressedAt = await drill.evaluate(() => window.pressedAt);
    assert.equal(pressedAt.length, 3, 'the presses were not made');
    await drill.inTime(pressedAt[2] - pressedAt[0] < 300,
      'the last press came ' + (pressedAt[2] - pressedAt[0]).toFixed(0) + ' ms after the first');
    await sleep(200);
    const ended = await drill.record();
    assert.equal(ended.drills, 1, 'a second press at the end started a new drill');
    assert.ok(['ending', 'ended'].includes(ended.state), ended.state);
    assert.equal(ended.shown, paused.shown + '\r\n' + END_NOTICE);

    // Enter 700 ms after the notice starts a new drill, which reads what is
    // typed after it.
    const settled = await drill.waitForState('ended', 'the end to take keys');
    await drill.evaluate((at) => new Promise((resolve) => {
      setTimeout(resolve, Math.max(0, at + 700 - performance.now()));
    }), settled.endedAt);
    await drill.type(KEYS.ENTER);
    const next = await drill.waitForTurn(settled.waits);
    assert.equal(next.drills, 2);
    const q = questionAtEnd(next.shown);
    await drill.type('5' + KEYS.ENTER);
    await answered(drill, next, q, '5');
    await drill.close();
  }));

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

// The page's keypad in DRILL, after a first touch on the drill's text,
// which brings it up where the screen is no touch screen: the drill's text's
// box (its left edge, its middle's y), the keys' centres, and press(name,
// dx), which puts a finger on a key (dx to the right of its centre) and
// gives its touch handle.
async function keypadOf(drill) {
  const area = await drill.evaluate(() => {
    const box = document.getElementById('drill').getBoundingClientRect();
    return { left: box.left, y: box.top + box.height / 2 };
  });
  await drill.tapAt(area.left + 4, area.y);
  await drill.waitFor(() => getComputedStyle(document.getElementById('keypad')).display !== 'none', undefined,
    'the keypad after a touch');
  const keys = await drill.evaluate(keyCentres);
  assert.ok(keys['5'] && keys['5'].width > 0, 'no keypad after a touch');
  const press = (name, dx = 0) => drill.touchStart(keys[name].x + dx, keys[name].y);
  return { area, keys, press };
}

if (opts.engine !== 'webkit') {
  test('Dergo tapped twice at the pause leaves the player at the end', { timeout: TEST_BOUND }, (t) => untilInTime(t, async () => {
    const { drill } = await atFirstQuestion(PHONE);
    const { press } = await keypadOf(drill);
    await drill.paste('0 0 0 0 0 0 0 0 0 0 1\n');
    const paused = await drill.waitForState('key', 'the pause');
    await drill.evaluate(() => {
      window.tappedAt = [];
      document.getElementById('keypad').addEventListener('pointerup', () => window.tappedAt.push(performance.now()));
    });
    await (await press('Dergo')).end();
    await (await press('Dergo')).end();
    const tappedAt = await drill.evaluate(() => window.tappedAt);
    assert.equal(tappedAt.length, 2);
    await drill.inTime(tappedAt[1] - tappedAt[0] < 300,
      'the second tap came ' + (tappedAt[1] - tappedAt[0]).toFixed(0) + ' ms after the first');
    await sleep(300);
    const ended = await drill.waitForState('ended', 'the end');
    assert.equal(ended.drills, 1, 'the second tap started a new drill');
    assert.equal(ended.shown, paused.shown + '\r\n' + TOUCH_END_NOTICE);
    await drill.close();
  }));

  test('a tap on the text at the pause ends it, with a finger resting on the screen\'s edge', { timeout: TEST_BOUND },
    async () => {
      const { drill } = await atFirstQuestion(PHONE);
      const { area } = await keypadOf(drill);
      await drill.paste('0 0 0 0 0 0 0 0 0 0 1\n');
      const paused = await drill.waitForState('key', 'the pause');
      await sleep(100);
      const edge = await drill.touchStart(area.left + 2, area.y);
      const text = await drill.evaluate(() => {
        const box = document.getElementById('screen').getBoundingClientRect();
        return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
      });
      await drill.tapAt(text.x, text.y);
      const ended = await drill.waitForState('ended', 'the end');
      await edge.end();
      assert.equal(ended.drills, 1);
      assert.equal(ended.shown, paused.shown + '\r\n' + TOUCH_END_NOTICE);
      await drill.close();
    });

  test('fingers on the keypad: two at once in the order pressed, one resting elsewhere, a slide within and off a key',
    { timeout: TEST_BOUND }, async () => {
      const { drill, start } = await atFirstQuestion(PHONE);
      const { area, keys, press } = await keypadOf(drill);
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
      assert.equal(await shownAfter(drill, shown, 300), '1234');
      shown += '1234';

      // A finger resting at the edge of the drill's text all along.
      const edge = await drill.touchStart(area.left + 4, area.y);
      for (const name of ['5', '6'])
        await (await press(name)).end();
      assert.equal(await shownAfter(drill, shown, 300), '56');
      shown += '56';
      await edge.end();

      // A finger resting on 9: a tap on 5 just after it waits only a while
      // for it, and 9 lifted at last types too.
      const restingFrom = await drill.evaluate(() => performance.now());
      const nine = await press('9');
      await (await press('5')).end();
      assert.equal(await shownAfter(drill, shown, 100), '5', 'a key waited for one resting on the keypad');
      const waited = (await drill.record()).keyAt - restingFrom;
      assert.ok(waited < 1500, '5 waited ' + waited + ' ms for the key resting on the keypad');
      await nine.end();
      assert.equal(await shownAfter(drill, shown + '5'), '9');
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
      assert.equal((await drill.record()).shown, shown + '7', 'a slide within 7 and one off 8');
      shown += '7';

      // Dergo tapped: the line sent once, by the pointer and not again by
      // its click.
      const q = questionAtEnd(start.shown);
      await (await press('Dergo')).end();
      await answered(drill, start, q, shown.slice(start.shown.length));
      await sleep(300);
      assert.equal((await drill.record()).state, 'line', 'Dergo sent a second line');
      assert.equal(await drill.evaluate(() => document.activeElement.id), 'answer', 'a key took the focus');
      // Neither a pull-to-refresh nor a double-tap zoom from the drill's area
      // or the keypad.
      const gestures = await drill.evaluate(() => ({
        root: getComputedStyle(document.documentElement).overscrollBehaviorY,
        play: getComputedStyle(document.getElementById('play')).touchAction,
        key: getComputedStyle(document.querySelector('#keypad button')).touchAction,
      }));
      assert.deepEqual(gestures, { root: 'none', play: 'manipulation', key: 'none' });
      await drill.close();
    });
}

// ---- Real input through the DevTools protocol: Chromium only.

if (CHROMIUM) {
  test('an input method: shown at the caret while composing, its commit before the Enter sent with it, its first key not typed',
    { timeout: TEST_BOUND }, async () => {
      const { drill, start } = await atFirstQuestion();
      const cdp = await drill.cdp();
      const q = questionAtEnd(start.shown);
      // The composition's first key, as WebKit and Chromium send it: keyCode 229.
      await cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', key: '1', code: 'Digit1', windowsVirtualKeyCode: 229 });
      await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: '1', code: 'Digit1', windowsVirtualKeyCode: 229 });
      // The composition's text on either side of the caret, which stands
      // where the input method's does.
      for (const [text, at, before, after] of [['12', 2, '12', ''], ['123', 1, '1', '23']]) {
        await cdp.send('Input.imeSetComposition', { text, selectionStart: at, selectionEnd: at });
        await sleep(200);
        const composing = await drill.evaluate(composingAtCaret);
        assert.equal(composing.shown, start.shown, 'the composition was sent before its commit');
        assert.deepEqual({ before: composing.before, after: composing.after }, { before, after },
          'the composition does not stand at the caret as the input method has it');
      }
      // The commit and Enter at once, as an Android keyboard sends them.
      await Promise.all([
        cdp.send('Input.insertText', { text: '12' }),
        cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, text: '\r' }),
        cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 }),
      ]);
      await answered(drill, start, q, '12');
      assert.equal(await drill.evaluate(() => document.querySelector('#screen .composing')), null,
        'the composition still shows');
      await drill.close();
    });

  // Taps that a busy page gets together, as a phone hands over queued
  // touches: two on 1 while the page's script is busy, then a third 40 ms
  // later; each types one 1.
  test('n taps type n digits, however the browser batches them', { timeout: TEST_BOUND }, async () => {
    const { drill, start } = await atFirstQuestion(PHONE);
    const { keys } = await keypadOf(drill);
    const cdp = drill.cdp();
    const point = { x: keys['1'].x, y: keys['1'].y };
    const tap = (id) => [
      cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ ...point, id }] }),
      cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] }),
    ];
    await drill.evaluate(() => setTimeout(() => {
      const until = performance.now() + 300;
      while (performance.now() < until);
    }, 0));
    await sleep(50);
    await Promise.all([...tap(1), ...tap(2)]);
    await sleep(40);
    await Promise.all(tap(3));
    assert.equal(await shownAfter(drill, start.shown, 400), '111');
    await drill.close();
  });

  // A real held key: puppeteer's keydown of a key already down is an auto
  // repeat (repeat set), as a keyboard sends for a key held down.
  const holdKey = async (drill, key, ms) => {
    const until = Date.now() + ms;
    while (Date.now() < until) {
      await drill.page.keyboard.down(key);
      await sleep(30);
    }
  };
  test('a held Enter: its repeats end neither the pause nor start a drill, a fresh press does',
    { timeout: TEST_BOUND }, async () => {
      const { drill } = await atFirstQuestion();
      const { keyboard } = drill.page;
      await drill.paste('0 0 0 0 0 0 0 0 0 0 1');
      // Enter held from the reply on: through the farewell's settle time and the pause.
      await keyboard.down('Enter');
      await holdKey(drill, 'Enter', 1200);
      let now = await drill.record();
      assert.equal(now.state, 'key', 'the repeats of the reply\'s Enter ended the pause');
      await keyboard.up('Enter');
      // A fresh press ends it; held on through the end's wait and after it.
      await keyboard.down('Enter');
      await holdKey(drill, 'Enter', 1500);
      now = await drill.record();
      assert.equal(now.state, 'ended', 'the pause did not end');
      assert.equal(now.drills, 1, 'the repeats of a held Enter started a drill');
      await keyboard.up('Enter');
      await keyboard.press('Enter');
      now = await drill.waitForTurn(now.waits, 'line');
      assert.equal(now.drills, 2);
      assert.match(now.shown, NEXT_QUESTION, 'the new drill\'s first question is not as asked');
      await drill.close();
    });

  test('at a question, the repeats of a held key are keys', { timeout: TEST_BOUND }, async () => {
    const { drill, start } = await atFirstQuestion();
    await drill.page.keyboard.down('5');
    await drill.page.keyboard.down('5');
    await drill.page.keyboard.down('5');
    await drill.page.keyboard.up('5');
    assert.equal(await shownAfter(drill, start.shown, 300), '555');
    await drill.close();
  });

  // An input method's Enter while it still composes: the composed text goes
  // first, then the line end, and nothing of it stays drawn.
  for (const [typed, composed] of [['5', '6'], ['', '34']]) {
    test('Enter while "' + composed + '" composes after "' + typed + '" sends "' + typed + composed + '"',
      { timeout: TEST_BOUND }, async () => {
        const { drill, start } = await atFirstQuestion();
        const cdp = drill.cdp();
        const q = questionAtEnd(start.shown);
        if (typed !== '')
          await cdp.send('Input.insertText', { text: typed });
        await cdp.send('Input.imeSetComposition', { text: composed, selectionStart: composed.length,
          selectionEnd: composed.length });
        await sleep(100);
        await drill.type(KEYS.ENTER);
        await answered(drill, start, q, typed + composed);
        await sleep(200);
        const after = await drill.record();
        assert.equal(after.state, 'line');
        assert.match(after.shown.slice(start.shown.length), /Zgjidhe :\r\n\d \* \d = $/, 'text landed on the next question');
        assert.equal(await drill.evaluate(() => document.querySelector('#screen .composing')), null,
          'the composition still shows');
        await drill.close();
      });
  }

  // A composition growing to 80 digits in a phone's window: its end and the
  // caret in view all along, not only once it is committed.
  test('a growing composition stays in view, the caret at its end', { timeout: TEST_BOUND }, async () => {
    const { drill } = await atFirstQuestion(PHONE);
    const cdp = drill.cdp();
    // A screen full of text, scrolled to its last line: 40 lines that are
    // no number, each answered by a request for one.
    await drill.paste('x\r'.repeat(40));
    await drill.waitFor(() => window.shumezimiPage.state === 'line' &&
      window.shumezimiPage.shown.split('Ju lutem shkruani nje numer te plote.').length > 40, undefined,
    '40 requests for a number');
    await sleep(100);
    const start = await drill.record();
    for (let length = 10; length <= 80; length += 10) {
      const text = '5'.repeat(length);
      await cdp.send('Input.imeSetComposition', { text, selectionStart: length, selectionEnd: length });
      await sleep(100);
      const composing = await drill.evaluate(composingAtCaret);
      assert.equal(composing.shown, start.shown, 'the composition was sent before its commit');
      assert.ok(composing.bottom <= composing.viewBottom + 1, length + ' digits composed run below the screen: ' +
        JSON.stringify({ bottom: composing.bottom, viewBottom: composing.viewBottom }));
      assert.equal(composing.before, text, 'the caret is not at the composition\'s end');
    }
    await drill.close();
  });

  // A keyboard that recomposes the digit sent: "7", then "78" over it.
  test('a composition over committed text replaces it: "7" recomposed as "78" shows "78"', { timeout: TEST_BOUND },
    async () => {
      const { drill, start } = await atFirstQuestion();
      const cdp = drill.cdp();
      const q = questionAtEnd(start.shown);
      await cdp.send('Input.insertText', { text: '7' });
      assert.equal(await shownAfter(drill, start.shown, 100), '7');
      await cdp.send('Input.imeSetComposition', { text: '78', selectionStart: 2, selectionEnd: 2,
        replacementStart: 0, replacementEnd: 1 });
      await cdp.send('Input.insertText', { text: '78' });
      await sleep(200);
      const { lines } = await drill.screen();
      assert.match(lines[lines.length - 1], /= 78$/, 'the line shows ' + JSON.stringify(lines[lines.length - 1]));
      await drill.type(KEYS.ENTER);
      await answered(drill, start, q, '78');
      await drill.close();
    });

  // At the pause, a drag over the score selects it and is no key; Ctrl+C
  // copies it and is none either; a click without a drag is the key, also
  // one that clears the selection.
  test('a drag that selects the score at the pause leaves it waiting; Ctrl+C copies; a click ends it',
    { timeout: TEST_BOUND }, async () => {
      const { drill } = await atFirstQuestion();
      const { mouse, keyboard } = drill.page;
      await drill.paste('0 0 0 0 0 0 0 0 0 0 1\n');
      const paused = await drill.waitForState('key', 'the pause');
      const score = await drill.evaluate(() => {
        const screen = document.getElementById('screen');
        const walker = document.createTreeWalker(screen, NodeFilter.SHOW_TEXT);
        let node;
        while ((node = walker.nextNode()) && !/ prej 10 /.test(node.data));
        const range = document.createRange();
        range.selectNodeContents(node);
        const box = range.getBoundingClientRect();
        return { text: node.data.trim(), left: box.left + 1, right: box.right - 1, y: box.top + box.height / 2 };
      });
      await mouse.move(score.left, score.y);
      await mouse.down();
      await mouse.move((score.left + score.right) / 2, score.y, { steps: 4 });
      await mouse.move(score.right, score.y, { steps: 4 });
      await mouse.up();
      await sleep(300);
      const selected = await drill.evaluate(() => String(getSelection()));
      assert.ok(selected.length > 0 && score.text.startsWith(selected.trim().slice(0, 3)),
        'the drag selected ' + JSON.stringify(selected));
      assert.equal((await drill.record()).state, 'key', 'the drag ended the pause');
      await drill.evaluate(() => document.addEventListener('copy', () => {
        window.copied = String(getSelection());
      }, { once: true }));
      await keyboard.down('Control');
      await keyboard.press('KeyC', { commands: ['copy'] });
      await keyboard.up('Control');
      await sleep(300);
      assert.equal(await drill.evaluate(() => window.copied), selected, 'Ctrl+C did not copy the selection');
      assert.equal((await drill.record()).state, 'key', 'Ctrl+C ended the pause');
      assert.equal(await drill.evaluate(() => String(getSelection())), selected, 'the selection went');
      // A click on the selection, without a drag: it goes, and the pause ends.
      await mouse.click((score.left + score.right) / 2, score.y);
      const ended = await drill.waitForState('ended', 'the end');
      assert.equal(ended.shown, paused.shown + '\r\n' + END_NOTICE);
      await drill.close();
    });

  test('Ctrl-V pastes, and the key itself types nothing', { timeout: TEST_BOUND }, async () => {
    const { drill, start } = await atFirstQuestion();
    // The clipboard holds 42, put there by a copy the page answers.
    await drill.evaluate(() => {
      document.addEventListener('copy', (event) => {
        event.clipboardData.setData('text/plain', '42');
        event.preventDefault();
      }, { once: true });
      document.execCommand('copy');
    });
    await drill.type(CTRL_V);
    assert.equal(await shownAfter(drill, start.shown, 300), '42');
    await drill.close();
  });
}
