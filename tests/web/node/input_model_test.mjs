// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// The page's input model (web/input_model.js) under node, with a clock of
// the test's own. Each row is a sequence of the browser's events, in the
// order an engine sends them (the row says whose), each at its time in ms,
// and what reaches the drill by given times: the bytes a terminal sends,
// in one string. Every timed rule has a row on either side of its time.
//
//   node --test input_model_test.mjs

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { InputModel, keyData } from '../../../web/input_model.js';

// A model on a clock that moves only when told, and all it says.
function modelAt(state = 'line') {
  let clock = 0;
  let timers = [];
  const seen = { sent: '', restarts: 0, composing: { text: '', caret: 0 }, field: null };
  const model = new InputModel({
    now: () => clock,
    later: (fn, ms) => timers.push({ at: clock + ms, fn }),
    // As the drill does: a key at the pause ends it, but Ctrl-Z.
    send: (data) => {
      seen.sent += data;
      if (model.state === 'key' && data[0] !== '\x1a')
        model.setState('running');
    },
    restart: () => { seen.restarts += 1; },
    composing: (shown) => { seen.composing = shown; },
    setField: (value) => { seen.field = value; },
  });
  model.setState(state);
  // Runs the timers due by TO, in their order, and sets the clock there.
  function until(to) {
    for (;;) {
      const due = timers.filter((timer) => timer.at <= to).sort((a, b) => a.at - b.at)[0];
      if (!due)
        break;
      timers = timers.filter((timer) => timer !== due);
      clock = Math.max(clock, due.at);
      due.fn();
    }
    clock = Math.max(clock, to);
  }
  return { model, seen, until };
}

// Runs ROW's steps, [at, what] each, and checks ROW.checks, [at, sent]
// each, in time order with them.
function run(row, handle) {
  const { model, seen, until } = modelAt(row.state);
  const steps = [
    ...row.steps.map(([at, event]) => ({ at, event })),
    ...row.checks.map(([at, sent]) => ({ at, sent, check: true })),
  ].sort((a, b) => a.at - b.at || (a.check === true) - (b.check === true));
  for (const step of steps) {
    until(step.at);
    if (step.check)
      assert.equal(seen.sent, step.sent, 'at ' + step.at + ' ms');
    else
      handle(model, step.event);
  }
  return seen;
}

// ---- The keypad: its pointer events and clicks.

const down = (id, key) => ({ type: 'pointerdown', pointerId: id, key, button: 0 });
const up = (id, over = true) => ({ type: 'pointerup', pointerId: id, over });
const cancel = (id) => ({ type: 'pointercancel', pointerId: id });
const click = (key, detail = 1) => ({ type: 'click', key, detail });
// A tap as every engine sends it for a mouse, and for a finger alone on the
// screen: press, release, then the click.
const tap = (id, key) => [down(id, key), up(id), click(key)];
const at = (ms, events) => events.map((event) => [ms, event]);

const keypadRows = [
  { name: 'a tap types its key once (every engine, mouse or finger)',
    steps: at(0, tap(1, '7')), checks: [[0, '7']] },
  { name: 'the erase and send keys type Backspace and Enter',
    steps: [...at(0, tap(1, 'erase')), ...at(10, tap(2, 'send'))], checks: [[20, '\x7f\r']] },
  { name: 'two taps handed over together, their clicks after both, and a third 40 ms later (Chromium, a busy phone)',
    steps: [...at(0, [down(2, '1'), up(2), down(3, '1'), up(3), click('1'), click('1')]), ...at(40, tap(4, '1'))],
    checks: [[0, '11'], [40, '111']] },
  { name: 'two taps handed over together, each with its click after it (every engine\'s order for a tap)',
    steps: at(0, [...tap(2, '1'), ...tap(3, '1')]), checks: [[0, '11']] },
  { name: 'two fingers overlapping get no click: each types on its release, in press order',
    steps: [[0, down(1, '1')], [10, down(2, '2')], [20, up(2)], [30, up(1)]], checks: [[25, ''], [30, '12']] },
  { name: 'a press that slides off its key types nothing, nor does the click a captured pointer gets',
    steps: at(0, [down(1, '5'), up(1, false), click('5')]), checks: [[0, '']] },
  { name: 'a press the browser takes back (a scroll) types nothing; Enter on the key then types it',
    steps: [...at(0, [down(1, '5'), cancel(1)]), [10, click('5', 0)]], checks: [[5, ''], [10, '5']] },
  { name: 'Enter or Space on a focused key: a click with no pointer, each types (every engine)',
    steps: at(0, [click('3', 0), click('3', 0), click('send', 0)]), checks: [[0, '33\r']] },
  { name: 'a click with no pointer press before it (a screen reader\'s, detail 1) types',
    steps: at(0, [click('4', 1)]), checks: [[0, '4']] },
  { name: 'a key tapped while a finger rises from another within 450 ms waits for it',
    steps: [[0, down(1, '1')], [100, down(2, '2')], [150, up(2)], [440, up(1)]], checks: [[439, ''], [440, '12']] },
  { name: 'a key tapped before another finger has rested 500 ms types at 500 ms: not at 450, at 550',
    steps: [[0, down(1, '1')], [100, down(2, '2')], [150, up(2)], [700, up(1)]],
    checks: [[450, ''], [550, '2'], [700, '21']] },
  { name: 'a key tapped at 450 ms of another finger\'s press types at 500 ms, not before',
    steps: [[0, down(1, '1')], [450, down(2, '2')], [460, up(2)]], checks: [[490, ''], [510, '2']] },
  { name: 'a key tapped once another finger has rested 550 ms types at once',
    steps: [[0, down(1, '1')], [550, down(2, '2')], [560, up(2)]], checks: [[559, ''], [560, '2']] },
  { name: 'a secondary button types nothing',
    steps: at(0, [{ ...down(1, '6'), button: 2 }, up(1)]), checks: [[0, '']] },
];
for (const row of keypadRows)
  test('the keypad: ' + row.name, { timeout: 5000 }, () => run(row, (model, event) => model.keypad(event)));

// n taps type n digits, however the browser batches them: each tap's
// events, and its click any number of taps later.
test('the keypad: n taps type n digits, however their clicks are batched', { timeout: 5000 }, () => {
  for (let taps = 1; taps <= 5; taps++) {
    for (let lag = 0; lag <= taps; lag++) {
      const { model, seen } = modelAt();
      const clicks = [];
      for (let i = 0; i < taps; i++) {
        model.keypad(down(i, '8'));
        model.keypad(up(i));
        clicks.push(click('8'));
        if (clicks.length > lag)
          model.keypad(clicks.shift());
      }
      clicks.forEach((event) => model.keypad(event));
      assert.equal(seen.sent, '8'.repeat(taps), taps + ' taps, clicks ' + lag + ' taps late');
    }
  }
});

// ---- The keyboard.

const keyRows = [
  { event: { key: '7' }, data: '7' },
  { event: { key: 'Enter' }, data: '\r' },
  { event: { key: 'Backspace' }, data: '\x7f' },
  { event: { key: 'ArrowLeft' }, data: '\x1b[D' },
  { event: { key: '\u00eb' }, data: '\u00eb' },
  { event: { key: 'c', ctrlKey: true }, data: '\x03' },
  { event: { key: 'D', ctrlKey: true }, data: '\x04' },
  { event: { key: '[', ctrlKey: true }, data: '\x1b' },
  { event: { key: 'v', ctrlKey: true }, data: null },
  { event: { key: '5', altKey: true }, data: null },
  { event: { key: 'Shift' }, data: null },
  { event: { key: 'Process', keyCode: 229 }, data: null },
  { event: { key: '6', isComposing: true }, data: null },
];
test('a key as the bytes a terminal sends for it', { timeout: 5000 }, () => {
  for (const row of keyRows)
    assert.equal(keyData(row.event), row.data, JSON.stringify(row.event));
});

// Which keydowns the page takes, where the focus is.
const takenRows = [
  { name: 'a digit on the field', event: { key: '5', target: 'field' }, taken: true, sent: '5' },
  { name: 'a digit elsewhere on the page', event: { key: '5', target: 'page' }, taken: true, sent: '5' },
  { name: 'Tab moves the focus', event: { key: 'Tab', target: 'field' }, taken: false, sent: '' },
  { name: 'a key in another field', event: { key: '5', target: 'other' }, taken: false, sent: '' },
  { name: 'Enter on a button acts there', event: { key: 'Enter', target: 'control' }, taken: false, sent: '' },
  { name: 'a digit on a button', event: { key: '5', target: 'control' }, taken: true, sent: '5' },
  { name: 'Ctrl+C with a selection copies', event: { key: 'c', ctrlKey: true, target: 'field', selected: true },
    taken: false, sent: '' },
  { name: 'Ctrl+C without one interrupts', event: { key: 'c', ctrlKey: true, target: 'field' }, taken: true,
    sent: '\x03' },
];
for (const row of takenRows) {
  test('a keydown: ' + row.name, { timeout: 5000 }, () => {
    const { model, seen } = modelAt();
    assert.equal(model.key(row.event), row.taken);
    assert.equal(seen.sent, row.sent);
  });
}

// ---- A held key, at a question, at the pause and at the end. Chromium,
// Firefox and WebKit send a held key alike: a keydown, then keydowns with
// the repeat flag set (and no beforeinput: the page takes the keydown).
const press = (key) => ({ key, target: 'field' });
const held = (key) => ({ key, target: 'field', repeat: true });
const state = (name) => ({ state: name });

const heldRows = [
  { name: 'at a question each repeat is a key, as in a terminal', state: 'line',
    steps: at(0, [press('5'), held('5'), held('5')]), checks: [[0, '555']], restarts: 0 },
  { name: 'Enter held from the reply: its repeats through the settle time and the pause do not end it',
    state: 'line',
    steps: [[0, press('Enter')], [0, state('settle')], [100, held('Enter')], [300, state('key')],
      [330, held('Enter')], [360, held('Enter')], [400, press('x')]],
    checks: [[399, '\r'], [400, '\rx']], restarts: 0 },
  { name: 'a fresh press of the held key ends the pause', state: 'key',
    steps: at(0, [held('Enter'), press('Enter')]), checks: [[0, '\r']], restarts: 0 },
  { name: 'repeats at the end start no drill; a fresh Enter does', state: 'ended',
    steps: [...at(0, [held('Enter'), held('Enter')]), [100, press('Enter')]], checks: [[50, '']], restarts: 1 },
  { name: 'the repeats of the Enter that started a drill are no keys at its first question', state: 'ended',
    steps: [[0, press('Enter')], [0, state('loading')], [10, state('line')], [40, held('Enter')],
      [70, held('Enter')], [100, press('5')]],
    checks: [[99, ''], [100, '5']], restarts: 1 },
  { name: 'at the end a key other than Enter starts nothing', state: 'ended',
    steps: at(0, [press('x'), press(' ')]), checks: [[0, '']], restarts: 0 },
];
for (const row of heldRows) {
  test('a held key: ' + row.name, { timeout: 5000 }, () => {
    const seen = run(row, (model, event) => (event.state ? model.setState(event.state) : model.key(event)));
    assert.equal(seen.restarts, row.restarts);
  });
}

// ---- The end's wait: after the key that ended the pause, keys count again
// only END_SETTLE_MS later.
const endRows = [
  { name: 'after a pause\'s key, not at 450 ms, at 550 ms', pauseKey: true, endedAt: 20, done: [[450, false], [550, true]] },
  { name: 'ended by the drill long after the pause\'s key, at once', pauseKey: true, endedAt: 600, done: [[600, true]] },
  { name: 'with no pause\'s key (Ctrl-C at a question), at once', pauseKey: false, endedAt: 20, done: [[20, true]] },
];
for (const row of endRows) {
  test('the end\'s wait: ' + row.name, { timeout: 5000 }, () => {
    const { model, seen, until } = modelAt(row.pauseKey ? 'key' : 'line');
    model.key(press(row.pauseKey ? 'Enter' : 'x'));
    until(row.endedAt);
    let done = false;
    model.ended(() => { done = true; });
    if (!done)
      model.setState('ending');
    for (const [ms, expected] of row.done) {
      until(ms);
      assert.equal(done, expected, 'at ' + ms + ' ms');
      if (!done) {
        model.key(press('Enter'));
        assert.equal(seen.restarts, 0, 'an Enter in the wait started a drill');
      }
    }
    model.setState('ended');
    model.key(press('Enter'));
    assert.equal(seen.restarts, 1);
  });
}

// A paste: its text as keys; after the end, one holding a line end starts
// the next drill, as Enter does.
const pasteRows = [
  { name: 'at a question, a line end in it is Enter', state: 'line', text: '4\r\n2\n', sent: '4\r2\r', restarts: 0 },
  { name: 'nothing pasted is nothing sent', state: 'line', text: '', sent: '', restarts: 0 },
  { name: 'at the end, one with a line end starts the next drill', state: 'ended', text: '5\n', sent: '', restarts: 1 },
  { name: 'at the end, one without starts nothing', state: 'ended', text: '5', sent: '', restarts: 0 },
  { name: 'in the end\'s wait, nothing', state: 'ending', text: '\n', sent: '', restarts: 0 },
];
for (const row of pasteRows) {
  test('a paste: ' + row.name, { timeout: 5000 }, () => {
    const { model, seen } = modelAt(row.state);
    model.paste(row.text);
    assert.equal(seen.sent, row.sent);
    assert.equal(seen.restarts, row.restarts);
  });
}

test('a Ctrl-Z at the pause, which the drill ignores, is not the pause\'s key', { timeout: 5000 }, () => {
  const { model, until } = modelAt('key');
  model.key({ key: 'z', ctrlKey: true, target: 'field' });
  until(20);
  let done = false;
  model.ended(() => { done = true; });
  assert.equal(done, true);
});

// ---- The answer field: an input method's text. Events carry the field's
// text after them; where an engine sends an input before compositionend
// (Chromium, Firefox) or after it (WebKit) the row says so.
const keyDown = (key) => ({ kind: 'key', key, target: 'field' });
const start = (value) => ({ type: 'compositionstart', value });
const update = (data, value, caret) => ({ type: 'compositionupdate', data, value, caret });
const composingInput = (data, value, caret) =>
  ({ type: 'input', inputType: 'insertCompositionText', data, isComposing: true, value, caret });
const end = (data, value) => ({ type: 'compositionend', data, value });
const input = (inputType, data, value) => ({ type: 'input', inputType, data, isComposing: false, value });
const before = (inputType, data, value, cancelable = true) =>
  ({ type: 'beforeinput', inputType, data, isComposing: false, cancelable, value });
// A composition of DATA over the field's VALUE, committed, in the order of
// Chromium and Firefox (the last input before the end) or of WebKit (the
// end, then an input not composing).
const composed = (value, data, order) => [
  start(value), update(data, value + data), composingInput(data, value + data),
  ...(order === 'webkit' ? [end(data, value + data), input('insertText', data, value + data)]
    : [end(data, value + data)]),
];

const textRows = [
  { name: 'a committed composition, once (Chromium, Firefox)', steps: composed('', '6', 'chromium'), sent: '6' },
  { name: 'a committed composition, once (WebKit: an input after the end)', steps: composed('', '6', 'webkit'),
    sent: '6' },
  { name: 'a second composition after the first adds its own text', steps: [...composed('', '5'), ...composed('5', '6')],
    sent: '56' },
  // Chromium's Enter during a composition: a keydown marked composing, then
  // a line break not marked so, with the composition still open.
  { name: 'Enter while "6" composes after "5": "5", "6", then the line end (Chromium)',
    steps: [input('insertText', '5', '5'), start('5'), update('6', '5'), composingInput('6', '56'),
      { ...keyDown('Enter'), isComposing: true }, before('insertLineBreak', null, '56')],
    sent: '56\r', field: '', composing: '', taken: [true] },
  { name: 'the composition\'s end after that Enter sends nothing again (Chromium)',
    steps: [input('insertText', '5', '5'), start('5'), update('6', '5'), composingInput('6', '56'),
      { ...keyDown('Enter'), isComposing: true }, before('insertLineBreak', null, '56'), end('6', ''),
      input('insertText', '7', '7')],
    sent: '56\r7', field: '', composing: '' },
  // A keyboard whose Enter keydown comes unmarked while its composition is
  // open, its end after the key: no engine here sends it so, but the key
  // must come after the composed text all the same.
  { name: 'a key not marked composing while "6" composes after "5": "5", "6", then the key',
    steps: [...composed('', '5'), start('5'), update('6', '56'), composingInput('6', '56'), keyDown('Enter'),
      end('6', '')],
    sent: '56\r', field: '', composing: '' },
  { name: 'Enter on an empty line while "34" composes: "34", then the line end (WebKit: the end, then an input)',
    steps: [start(''), update('34', '34'), composingInput('34', '34'), keyDown('Enter'), end('34', '34'),
      input('insertText', '34', '')],
    sent: '34\r', field: '', composing: '' },
  { name: 'Enter before any input of the composition: its update\'s text goes first',
    steps: [start(''), update('9', ''), keyDown('Enter'), end('9', '')], sent: '9\r', composing: '' },
  // As Chromium sends it: the field holds "7" at the start and at the first
  // update, the composition's range over it.
  { name: '"7" sent, recomposed by the keyboard as "78" over it: the line is "78" (Chromium)',
    steps: [input('insertText', '7', '7'), start('7'), update('78', '7'), composingInput('78', '78'),
      update('78', '78'), composingInput('78', '78'), end('78', '78')],
    sent: '78' },
  { name: '"7" sent, recomposed as "78" over it (WebKit)',
    steps: [...composed('', '7'), start('7'), update('78', '78'), composingInput('78', '78'), end('78', '78'),
      input('insertText', '78', '78')],
    sent: '78' },
  { name: 'a replacement of "12" by "9" (autocorrect) erases and types',
    steps: [before('insertText', '12', ''), input('insertText', '12', '12'), before('insertReplacementText', '9', '12'),
      input('insertReplacementText', '9', '9')],
    sent: '12\x7f\x7f9' },
  { name: 'a replacement that keeps the start erases only the rest',
    steps: [input('insertText', '45', '45'), input('insertReplacementText', '47', '47')], sent: '45\x7f7' },
  { name: 'an erase in the field is Backspace',
    steps: [input('insertText', '5', '5'), before('deleteContentBackward', null, '5'),
      input('deleteContentBackward', null, '')],
    sent: '5\x7f', taken: [false] },
  { name: 'an erase on the empty field, where no input follows, is Backspace',
    steps: [before('deleteContentBackward', null, '', false)], sent: '\x7f', taken: [true] },
  { name: 'a soft keyboard\'s line end is Enter, and the field starts again empty',
    steps: [input('insertText', '4', '4'), before('insertLineBreak', null, '4'), input('insertText', '2', '2')],
    sent: '4\r2', taken: [true] },
  { name: 'dictation of "56" in one input', steps: [input('insertText', '56', '56')], sent: '56' },
  { name: 'an input naming text that is not in the field (fired by a script) sends it once',
    steps: [input('insertText', '4', '4'), input('insertText', '2', '4'), ...composed('4', '1')], sent: '421' },
  { name: 'such an input after a composition\'s end and another edit sends it too (Chromium: no input after the end)',
    steps: [...composed('', '4'), before('insertText', '5', '4'), input('insertText', '5', '45'),
      input('insertText', '2', '45')], sent: '452' },
  { name: 'a key typed after committed text empties nothing: the next composition adds to it',
    steps: [...composed('', '1'), keyDown('2'), ...composed('1', '3')], sent: '123' },
];
for (const row of textRows) {
  test('the answer field: ' + row.name, { timeout: 5000 }, () => {
    const { model, seen } = modelAt();
    const taken = [];
    for (const step of row.steps) {
      if (step.kind === 'key')
        model.key(step);
      else if (step.type === 'beforeinput')
        taken.push(model.field(step));
      else
        model.field(step);
    }
    assert.equal(seen.sent, row.sent);
    if (row.field !== undefined)
      assert.equal(seen.field, row.field, 'the field was not emptied');
    if (row.composing !== undefined)
      assert.equal(seen.composing.text, row.composing, 'the composition stays shown');
    if (row.taken)
      assert.deepEqual(taken, row.taken, 'the beforeinputs the page takes');
  });
}

// What an input method is still composing shows beyond the text sent, with
// its caret where the input method puts it.
const shownRows = [
  { name: 'a growing composition, its caret at its end', steps: [start(''), update('1', '1', 1), update('12', '12', 2)],
    shown: { text: '12', caret: 2 } },
  { name: 'the caret moved back inside it', steps: [start(''), update('123', '123', 1)], shown: { text: '123', caret: 1 } },
  { name: 'after text sent, only the composed part', steps: [...composed('', '4'), start('4'), update('56', '456', 2)],
    shown: { text: '56', caret: 1 } },
  { name: 'a recomposition over "7": only what it adds', steps: [...composed('', '7'), start('7'), update('78', '78', 2)],
    shown: { text: '8', caret: 1 } },
  { name: 'nothing once committed', steps: composed('', '9'), shown: { text: '', caret: 0 } },
];
for (const row of shownRows) {
  test('the composition shown: ' + row.name, { timeout: 5000 }, () => {
    const { model, seen } = modelAt();
    row.steps.forEach((event) => model.field(event));
    assert.deepEqual(seen.composing, row.shown);
  });
}

// ---- The play area: a click or a tap, at the pause and at a question.
// SELECTION: the text selected once it is done; PRESSSELECTION, when it
// was pressed.
const placed = (type, pointerType, selection = '', pressSelection = '') =>
  ({ type, pointerType, selection, pressSelection });
const placeRows = [
  { name: 'a click at the pause is its key (every engine)', state: 'key',
    events: [placed('click', 'mouse')], sent: ' ', focus: [true] },
  { name: 'a click in WebKit, with no pointer type, is a mouse\'s', state: 'key',
    events: [placed('click', undefined)], sent: ' ', focus: [true] },
  { name: 'a drag that selects the score leaves the pause waiting and the selection', state: 'key',
    events: [placed('click', 'mouse', '7 prej 10 4')], sent: '', focus: [false] },
  { name: 'a drag that selects other text than was selected leaves it waiting too', state: 'key',
    events: [placed('click', 'mouse', '7 prej', 'Faliminderit!')], sent: '', focus: [false] },
  { name: 'a click on a selection, which Chromium clears after the click, is the key', state: 'key',
    events: [placed('click', 'mouse', '7 prej 10 4', '7 prej 10 4')], sent: ' ', focus: [true] },
  { name: 'a click that clears a selection by its press is the key', state: 'key',
    events: [placed('click', 'mouse', '', '7 prej 10 4')], sent: ' ', focus: [true] },
  { name: 'a tap at the pause acts on its release; its click only gives the focus back', state: 'key',
    events: [placed('pointerup', 'touch'), placed('click', 'touch')], sent: ' ', focus: [true, true] },
  { name: 'a long press that selects text leaves the pause waiting', state: 'key',
    events: [placed('pointerup', 'touch', '4')], sent: '', focus: [false] },
  { name: 'a mouse\'s release is no key: its click is', state: 'key',
    events: [placed('pointerup', 'mouse')], sent: '', focus: [true] },
  { name: 'a click at a question only gives the field the focus', state: 'line',
    events: [placed('click', 'mouse')], sent: '', focus: [true] },
];
for (const row of placeRows) {
  test('the play area: ' + row.name, { timeout: 5000 }, () => {
    const { model, seen } = modelAt(row.state);
    const focus = row.events.map((event) => model.place(event));
    assert.equal(seen.sent, row.sent);
    assert.deepEqual(focus, row.focus);
  });
}
