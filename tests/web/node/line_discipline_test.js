// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// The page's terminal (web/terminal.js) and line discipline
// (web/line_discipline.js) under node, with no browser and no drill. First
// the terminal: each row is bytes written and the lines, the cursor's column
// and the text on either side of it that a terminal shows for them. Then
// the line discipline: each row is keys typed, as the bytes a terminal
// sends for them, and what a terminal in line mode echoes and hands to the
// drill's reads for them; then the pause, with its settle time, and the
// drill's output as the page shows it.
//
//   node line_discipline_test.js
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const { before, test } = require('node:test');
const { pathToFileURL } = require('node:url');

// The page's modules, imported as the page imports them.
const web = (name) => import(pathToFileURL(path.join(__dirname, '..', '..', '..', 'web', name)));
let Terminal, TerminalOutput, LineDiscipline;
before(async () => {
  ({ Terminal } = await web('terminal.js'));
  ({ TerminalOutput, LineDiscipline } = await web('line_discipline.js'));
});

const SETTLE_MS = 40;
const utf8 = (text) => Buffer.from(text, 'utf8').toString('latin1');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const BS = '\b \b';

// A discipline with a drill that reads lines of ROOM bytes for as long as
// it is given any: what it shows, the reads it got, its states and whether
// a key ended it.
function drillWith(room = 1024) {
  const seen = { shown: '', reads: [], states: [], ended: 0, text: '' };
  const output = new TerminalOutput(new Terminal(), (bytes) => { seen.shown += bytes; });
  const discipline = new LineDiscipline(output, {
    setState: (state) => seen.states.push(state),
    drillText: (text) => { seen.text += text; },
    ended: (which) => {
      if (which.finish())
        seen.ended += 1;
    },
  });
  const readLine = () => discipline.read(room, (bytes) => {
    seen.reads.push(Buffer.from(bytes).toString('latin1'));
    if (bytes.length > 0)
      readLine();
  });
  return { seen, discipline, output, readLine };
}

// Types each input event of KEYS in turn, each after the one before has
// been handed on, as a browser's events come.
async function typeAll(discipline, keys) {
  for (const data of keys) {
    discipline.input(data);
    await sleep(0);
  }
}

// The terminal, given BYTES (one character each, UTF-8): the lines it
// shows, the cursor's column, and the cursor's line up to the cursor (HEAD,
// blanks up to it too) and after it (TAIL).
const screens = [
  { name: 'text, then CR LF: a line above and the cursor at the next one\'s start', bytes: 'Zgjidhe :\r\n7 * 8 = ',
    lines: ['Zgjidhe :', '7 * 8 ='], column: 8, head: '7 * 8 = ', tail: '' },
  { name: 'a newline alone goes down in the same column', bytes: 'ab\ncd', lines: ['ab', '  cd'], column: 4 },
  { name: 'a carriage return goes to the line\'s start, and text replaces what was there', bytes: 'abcd\rxy',
    lines: ['xycd'], column: 2, head: 'xy', tail: 'cd' },
  { name: 'a backspace goes one column back, and an erase leaves a blank', bytes: '123\b \b', lines: ['12'], column: 2,
    head: '12', tail: '' },
  { name: 'a backspace at the line\'s start stays there', bytes: '\b\bx', lines: ['x'], column: 1 },
  { name: 'a tab goes to the next tab stop, blanks up to it before the cursor', bytes: 'ab\t', lines: ['ab'],
    column: 8, head: 'ab      ', tail: '' },
  { name: 'a tab at a tab stop goes to the next', bytes: '12345678\tx', lines: ['12345678        x'], column: 17 },
  { name: 'text that is not ASCII before a tab: a column for each character', bytes: utf8('\u00e9\u20ac\t5'),
    lines: ['\u00e9\u20ac      5'], column: 9 },
  { name: 'an emoji is one column', bytes: utf8('5\u{1f600}') + '\b', lines: ['5\u{1f600}'], column: 1,
    head: '5', tail: '\u{1f600}' },
  { name: 'a tab back over text leaves the text after the cursor', bytes: '1234567890\r\t', lines: ['1234567890'],
    column: 8, head: '12345678', tail: '90' },
  { name: 'other control characters take no column', bytes: '\x01a\x1b\x7fb\x07', lines: ['ab'], column: 2 },
  { name: 'blanks at a line\'s end are not kept', bytes: '7 prej 10 4 \r\n', lines: ['7 prej 10 4', ''], column: 0 },
  { name: 'malformed UTF-8 shows as U+FFFD, one column each', bytes: '\xff\xc3x\xe2\x82', lines: ['\ufffd\ufffdx'],
    column: 3, pending: '\xac', after: ['\ufffd\ufffdx\u20ac'] },
];

for (const row of screens) {
  test('the terminal: ' + row.name, { timeout: 5000 }, () => {
    const terminal = new Terminal();
    terminal.write(row.bytes);
    assert.deepEqual(terminal.shown(), row.lines);
    assert.equal(terminal.column, row.column);
    if (row.head !== undefined)
      assert.deepEqual(terminal.cursorLine(), { head: row.head, tail: row.tail });
    if (row.pending !== undefined) {
      terminal.write(row.pending);
      assert.deepEqual(terminal.shown(), row.after);
    }
  });
}

test('the terminal: a character cut across two writes is one character', { timeout: 5000 }, () => {
  const terminal = new Terminal();
  const bytes = utf8('\u00e9\u{1f600}\t');
  for (const byte of bytes)
    terminal.write(byte);
  assert.deepEqual(terminal.shown(), ['\u00e9\u{1f600}']);
  assert.equal(terminal.column, 8);
});

test('the terminal keeps its last lines, the cursor\'s among them', { timeout: 5000 }, () => {
  const terminal = new Terminal(500);
  for (let i = 1; i <= 600; i++)
    terminal.write('line ' + i + '\r\n');
  terminal.write('7 * 8 = ');
  const shown = terminal.shown();
  assert.equal(shown.length, 500);
  assert.equal(shown[0], 'line 102');
  assert.equal(shown[498], 'line 600');
  assert.equal(shown[499], '7 * 8 =');
  assert.equal(terminal.finished, 600);
});

// A paste of 100,000 digits, echoed one by one, costs time in proportion to
// its length: ten times the characters take about ten times the time, give
// or take the noise of a busy machine, and not a hundred times (each step
// is measured only if the one before was in proportion, so that a cost that
// grows with the square fails in a second, not in minutes). Each figure is
// the least of three runs, with a little time allowed beyond the proportion
// for a collection of the garbage, more for the longer run. The time is the
// process's own processor time, not the clock's, so that a machine busy
// with other work (the suite's browsers beside it) does not count.
test('the terminal: an echo of 100,000 characters takes time in proportion to them', { timeout: 20000 }, () => {
  const processorMs = () => {
    const { user, system } = process.cpuUsage();
    return (user + system) / 1000;
  };
  const echo = (count) => {
    const { discipline } = drillWith();
    discipline.read(1024, () => {});
    const started = processorMs();
    discipline.input('5'.repeat(count));
    return processorMs() - started;
  };
  echo(20000);  // warms the JIT
  const least = (count) => Math.min(echo(count), echo(count), echo(count));
  let before = least(1000);
  for (const count of [10000, 100000]) {
    const took = least(count);
    assert.ok(took < 30 * before + 10 + count / 2500, count + ' characters took ' + took.toFixed(1) + ' ms, a tenth of them ' +
      before.toFixed(1) + ' ms');
    before = took;
  }
  assert.ok(before < 250, 'the echo of 100,000 characters took ' + before.toFixed(1) + ' ms');
});

const lines = [
  { name: 'digits and Enter', keys: ['42\r'], echo: '42\r\n', reads: ['42\n'] },
  { name: 'Ctrl-J sends the line as Enter does', keys: ['7\n'], echo: '7\r\n', reads: ['7\n'] },
  { name: 'Backspace erases the last character', keys: ['5\x7f3\r'], echo: '5' + BS + '3\r\n', reads: ['3\n'] },
  { name: 'Backspace on an empty line does nothing', keys: ['\x7f\x7f9\r'], echo: '9\r\n', reads: ['9\n'] },
  { name: 'Ctrl-U erases the whole line', keys: ['12 3\x15', '8\r'], echo: '12 3' + BS.repeat(4) + '8\r\n', reads: ['8\n'] },
  { name: 'Ctrl-W erases the blanks after a word and the word', keys: ['12 34 \x17\r'],
    echo: '12 34 ' + BS.repeat(3) + '\r\n', reads: ['12 \n'] },
  { name: 'Ctrl-D after text sends it without a line end', keys: ['5\x04'], echo: '5', reads: ['5'] },
  { name: 'Ctrl-D on an empty line is end of input, unechoed', keys: ['\x04'], echo: '', reads: [''] },
  { name: 'a control character echoes as ^X and erases as two columns', keys: ['\x01\x7f\r'],
    echo: '^A' + BS + BS + '\r\n', reads: ['\n'] },
  { name: 'Ctrl-H is text, echoed ^H', keys: ['5\x08\r'], echo: '5^H\r\n', reads: ['5\x08\n'] },
  { name: 'an arrow key echoes as ^[[A', keys: ['\x1b[A\r'], echo: '^[[A\r\n', reads: ['\x1b[A\n'] },
  { name: 'erasing a tab goes back to where it began', keys: ['ab\t\x7fc\r'],
    echo: 'ab\t' + '\b'.repeat(6) + 'c\r\n', reads: ['abc\n'] },
  { name: 'text that is not ASCII before a tab: the tab erased back to its column, then each character as one',
    keys: ['5\u00e9\u20ac\t\x7f\x7f\x7f\x7f7\r'], echo: '5' + utf8('\u00e9\u20ac') + '\t' + '\b'.repeat(5) + BS.repeat(3) + '7\r\n',
    reads: ['7\n'] },
  { name: 'Ctrl-W takes a tab as a blank, after the word and before it', keys: ['1\t23\t\x17\r'],
    echo: '1\t23\t' + '\b'.repeat(6) + BS + BS + '\r\n', reads: ['1\t\n'] },
  { name: 'an emoji is erased as one column', keys: ['\u{1f600}\x7f\r'], echo: utf8('\u{1f600}') + BS + '\r\n', reads: ['\n'] },
  { name: 'text that is not ASCII goes as UTF-8', keys: ['\u00e9\r'], echo: utf8('\u00e9') + '\r\n', reads: [utf8('\u00e9') + '\n'] },
  { name: 'Ctrl-S, Ctrl-Q and Ctrl-Z do nothing', keys: ['1\x13\x112\x1a\r'], echo: '12\r\n', reads: ['12\n'] },
  { name: 'two lines in one input are two reads, and the next read waits for the next line', keys: ['1\r2\r', '3\r'],
    echo: '1\r\n2\r\n3\r\n', reads: ['1\n', '2\n', '3\n'] },
  { name: 'a line longer than the read is read in parts', room: 4, keys: ['123456\r'], echo: '123456\r\n',
    reads: ['1234', '56\n'] },
  { name: 'a line that exactly fills a read is one read, and the next waits', room: 4, keys: ['123\r', '45\r'],
    echo: '123\r\n45\r\n', reads: ['123\n', '45\n'] },
  { name: 'Ctrl-C ends the drill, echoed ^C, and nothing after it counts', keys: ['4\x032\r', '5\r'],
    echo: '4^C', reads: [], ended: 1 },
  { name: 'Ctrl-\\ ends the drill, echoed ^\\', keys: ['4\x1c'], echo: '4^\\', reads: [], ended: 1 },
];

for (const row of lines) {
  test('at a read: ' + row.name, { timeout: 5000 }, async () => {
    const { seen, discipline, readLine } = drillWith(row.room);
    readLine();
    assert.deepEqual(seen.states, ['line']);
    await typeAll(discipline, row.keys);
    assert.equal(seen.shown, row.echo);
    assert.deepEqual(seen.reads, row.reads);
    assert.equal(seen.ended, row.ended || 0);
    assert.equal(discipline.over, seen.ended > 0);
  });
}

// As a terminal driver echoes a whole burst before the reader runs, the
// drill is handed its line, and the pause its key, after the whole input
// event is echoed and outside the handler of the event.
test('the drill gets its line and its key after the input event, all of it echoed', { timeout: 5000 }, async () => {
  const { seen, discipline } = drillWith();
  let shownAtRead = null;
  discipline.read(1024, () => { shownAtRead = seen.shown; });
  discipline.input('1\r2');
  assert.equal(shownAtRead, null, 'the line was read inside the input event');
  await sleep(0);
  assert.equal(shownAtRead, '1\r\n2');
  discipline.discardInput(SETTLE_MS, () => {});
  await sleep(SETTLE_MS + 30);
  let keyCame = false;
  discipline.waitForKey(() => { keyCame = true; });
  discipline.input('x');
  assert.equal(keyCame, false, 'the pause\'s key came inside the input event');
  await sleep(0);
  assert.equal(keyCame, true);
});

test('keys typed before the read wait for it, echoed at once', { timeout: 5000 }, async () => {
  const { seen, discipline, readLine } = drillWith();
  await typeAll(discipline, ['3', '1\r']);
  assert.equal(seen.shown, '31\r\n');
  assert.deepEqual(seen.reads, []);
  readLine();
  assert.deepEqual(seen.reads, ['31\n']);
  // Given at once, and then the next read waits.
  assert.deepEqual(seen.states, ['running', 'line']);
});

// The pause: the settle time drops keys, then one key counts, unechoed.
const pauses = [
  { name: 'a key after the prompt ends it, unechoed', during: ['\r7'], after: ['x'], delivered: 1, ended: 0 },
  { name: 'Ctrl-S counts as a key there', during: [], after: ['\x13'], delivered: 1, ended: 0 },
  { name: 'an arrow key is one key, the rest of it unechoed', during: [], after: ['\x1b[A'], delivered: 1, ended: 0 },
  { name: 'Ctrl-C interrupts it', during: [], after: ['\x03'], delivered: 0, ended: 1 },
  { name: 'Ctrl-\\ quits it', during: ['5'], after: ['\x1c'], delivered: 0, ended: 1 },
  { name: 'Ctrl-Z is ignored, and the next key counts', during: [], after: ['\x1a', 'z'], delivered: 1, ended: 0 },
  { name: 'nothing ends it without a key', during: ['\r\r'], after: [], delivered: 0, ended: 0 },
];

for (const row of pauses) {
  test('at the pause: ' + row.name, { timeout: 5000 }, async () => {
    const { seen, discipline } = drillWith();
    await typeAll(discipline, ['12 3']);
    let settled = false;
    discipline.discardInput(SETTLE_MS, () => { settled = true; });
    assert.deepEqual(seen.states, ['settle']);
    await typeAll(discipline, row.during);
    assert.equal(settled, false);
    await sleep(SETTLE_MS + 30);
    assert.equal(settled, true, 'the settle time did not end');
    let delivered = 0;
    discipline.waitForKey(() => { delivered += 1; });
    assert.deepEqual(seen.states, ['settle', 'running', 'key'], 'keys of the settle time counted');
    await typeAll(discipline, row.after);
    assert.equal(delivered, row.delivered);
    assert.equal(seen.ended, row.ended);
    assert.equal(seen.shown, '12 3', 'something was echoed at the pause');
  });
}

// What was typed ahead of the pause prompt, after the settle time: text
// counts as its key at once; a pending Ctrl-D (an empty line sent, end of
// input) is no key, and the pause waits for one.
const typedAhead = [
  { name: 'text counts as its key', keys: ['9'], delivered: 1 },
  { name: 'text ended by Ctrl-D counts as its key', keys: ['9\x04'], delivered: 1 },
  { name: 'a pending Ctrl-D does not count as its key', keys: ['\x04'], delivered: 0 },
  { name: 'two pending Ctrl-Ds do not either', keys: ['\x04', '\x04'], delivered: 0 },
];
for (const row of typedAhead) {
  test('typed ahead of the pause prompt: ' + row.name, { timeout: 5000 }, async () => {
    const { seen, discipline } = drillWith();
    discipline.discardInput(SETTLE_MS, () => {});
    await sleep(SETTLE_MS + 30);
    await typeAll(discipline, row.keys);
    let delivered = 0;
    discipline.waitForKey(() => { delivered += 1; });
    assert.equal(delivered, row.delivered);
    assert.equal(seen.states[seen.states.length - 1], row.delivered === 1 ? 'running' : 'key');
    if (row.delivered === 0) {
      await typeAll(discipline, ['x']);
      assert.equal(delivered, 1, 'the key after the pending Ctrl-D did not end the pause');
    }
  });
}

test('the drill\'s output: each newline shown as CR LF, its text handed on, the column kept', { timeout: 5000 }, () => {
  const { seen, discipline, output } = drillWith();
  discipline.write(new TextEncoder().encode('Zgjidhe :\n7 * 8 = '));
  assert.equal(seen.shown, 'Zgjidhe :\r\n7 * 8 = ');
  assert.equal(seen.text, 'Zgjidhe :\n7 * 8 = ');
  assert.equal(output.column, 8);
  output.showText('\u00e9\t');
  assert.equal(output.column, 16);
});

test('a drill ends once', { timeout: 5000 }, () => {
  const { discipline } = drillWith();
  assert.equal(discipline.finish(), true);
  assert.equal(discipline.finish(), false);
  discipline.input('5\r');
  assert.equal(discipline.editing.length, 0, 'a drill that ended took keys');
});
