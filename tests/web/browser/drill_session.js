// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// What the browser tests know of a drill, whichever engine runs the page: their
// options, the page's end lines, the keys as the bytes a terminal sends, the questions an
// attempt seeded in a given second asks (the page's generator is musl's),
// the console build's terminal for the same keys (terminal_reference), to
// compare the page's record with byte for byte, and the lines a terminal
// shows for those bytes, to compare the page's screen with as a user reads it.
'use strict';

const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');

// The test's options, given as --NAME VALUE pairs; each of REQUIRED must be.
function readOptions(required) {
  const result = {};
  const args = process.argv.slice(2);
  for (let i = 0; i + 1 < args.length; i += 2)
    result[args[i].replace(/^--/, '')] = args[i + 1];
  for (const name of required)
    if (!result[name])
      throw new Error('missing --' + name);
  return result;
}

// The page's two lines below a drill that has ended, as bytes of UTF-8 one
// character each, as the page records them: with a keyboard, and where the
// page's keypad shows, naming its send key as the key shows it.
const END_NOTICE = '[Ushtrimi mbaroi.]\r\n[Shtyp Enter per ta nisur perseri.]\r\n';
const TOUCH_END_NOTICE = Buffer.from('[Ushtrimi mbaroi.]\r\n[Shtyp \u21b5 Dergo per ta nisur perseri.]\r\n', 'utf8')
  .toString('latin1');

// Keys, written as the bytes the terminal sends for them.
const KEYS = { ENTER: '\r', BACKSPACE: '\x7f', CTRL_C: '\x03', CTRL_D: '\x04' };

// The questions of an attempt seeded with the given second, from musl's
// generator: seed = 6364136223846793005 * seed + 1, draw = seed >> 33.
function questions(seconds) {
  const mask = (1n << 64n) - 1n;
  let state = (BigInt(seconds) - 1n) & 0xffffffffn;
  const draw = () => {
    state = (6364136223846793005n * state + 1n) & mask;
    return Number(state >> 33n) % 10;
  };
  const list = [];
  for (let i = 0; i < 10; i++) {
    const num = draw();
    const num2 = draw();
    list.push({ num, num2, product: num * num2 });
  }
  return list;
}

// The questions the drill has asked in the text SHOWN, in order.
function questionsIn(shown) {
  return [...shown.matchAll(/Zgjidhe :\r\n(\d) \* (\d) = /g)].map((m) => ({ num: Number(m[1]), num2: Number(m[2]) }));
}

// The question the drill waits on at the end of SHOWN ({num, num2}).
function questionAtEnd(shown) {
  const match = shown.match(/(\d) \* (\d) = $/);
  assert.ok(match, 'no question at the end of ' + JSON.stringify(shown.slice(-80)));
  return { num: Number(match[1]), num2: Number(match[2]) };
}

// What the drill writes back for ANSWER to the question {num, num2}, up to
// its next question's line.
function feedback({ num, num2 }, answer) {
  const product = num * num2;
  return String(product) === answer
    ? '\r\nsakte! "' + num + ' * ' + num2 + '"eshte ' + answer + '\r\n'
    : '\r\njo e sakte! Sakte eshte "' + num + ' * ' + num2 + ' = ' + product + '\r\n';
}

// The second among FROM..TO (inclusive) whose attempt begins with the
// questions SEEN ({num, num2} each), or null: the second a drill that was
// not given a clock seeded itself with. Seconds whose attempts begin alike
// would give the same transcript, so the first that fits is as good as any.
function secondOf(seen, from, to) {
  for (let seconds = from; seconds <= to; seconds++) {
    const asked = questions(seconds);
    if (seen.every((q, i) => asked[i].num === q.num && asked[i].num2 === q.num2))
      return seconds;
  }
  return null;
}

// What the console build shows on a terminal for the same STEPS, each typed
// once it has shown as much as the page had (MARKS), seeded with SECONDS.
// The keys go in as UTF-8, the bytes a terminal sends for text that is not
// ASCII; what it shows comes back a character per byte, as the page records it.
// REFERENCE, PROGRAM and PRELOAD: terminal_reference, the console build and
// the libraries that give it the page's clock and generator.
function playOnConsole({ reference, program, preload }, seconds, steps, marks) {
  const args = [program, preload, String(seconds)];
  steps.forEach((keys, i) => args.push(String(marks[i]), Buffer.from(keys, 'utf8').toString('hex')));
  return new Promise((resolve, reject) => {
    execFile(reference, args, { encoding: 'latin1', timeout: 30000 }, (error, stdout, stderr) => {
      if (error)
        reject(new Error('terminal_reference failed: ' + error.message + '\n' + stderr + '\nshown: ' + JSON.stringify(stdout)));
      else
        resolve({ shown: stdout, ending: stderr.trim() });
    });
  });
}

// The page's record after a drill that ended: the drill's own transcript,
// then the end notice below it.
function withEndLine(transcript, notice = END_NOTICE) {
  return transcript + (transcript.endsWith('\n') ? '' : '\r\n') + notice;
}

// The lines a terminal shows for BYTES (one character each, UTF-8), with no
// blanks at their ends: a carriage return goes to the line's start, a
// newline down a line in the same column, a backspace a column back, a tab
// to the next tab stop, and a character replaces the one in its column.
function linesShown(bytes) {
  const lines = [[]];
  let column = 0;
  for (const char of Buffer.from(bytes, 'latin1').toString('utf8')) {
    const line = lines[lines.length - 1];
    if (char === '\n') {
      lines.push([]);
    } else if (char === '\r') {
      column = 0;
    } else if (char === '\b') {
      column = Math.max(0, column - 1);
    } else if (char === '\t') {
      column = (column | 7) + 1;
    } else if (char >= ' ' && char !== '\x7f') {
      while (line.length < column)
        line.push(' ');
      line[column++] = char;
    }
  }
  return lines.map((line) => line.join('').trimEnd());
}

// In the page: the lines its screen shows, as a user reads them (no-break
// spaces as blanks, no blanks at the lines' ends), and its text as it is.
function readScreen() {
  const text = document.getElementById('screen').textContent;
  return { lines: text.replaceAll('\u00a0', ' ').split('\n').map((line) => line.trimEnd()), text };
}

// The products in the screen's TEXT written with plain spaces, which the
// browser could break across two lines: there should be none.
const breakableProducts = (text) => text.match(/\d \* \d|\d \* \d =|\* \d = \d/g) || [];

// Checks that the page's screen, read by EVALUATE(readScreen) (the page's
// evaluate), shows as a user reads it the lines a terminal shows for the
// bytes SHOWN, with no product in it that the browser may split.
async function checkScreen(evaluate, shown) {
  const screen = await evaluate(readScreen);
  assert.deepEqual(screen.lines, linesShown(shown));
  assert.deepEqual(breakableProducts(screen.text), [], 'products the browser may split across lines');
}

module.exports = {
  readOptions, END_NOTICE, TOUCH_END_NOTICE, KEYS, questions, questionsIn, questionAtEnd, feedback, secondOf,
  playOnConsole, withEndLine, linesShown, readScreen, checkScreen,
};
