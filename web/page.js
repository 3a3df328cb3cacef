// SPDX-License-Identifier: BSD-2-Clause
//
// The page's terminal: xterm.js, with a line discipline in front of the drill
// that behaves as a Unix terminal in line mode does. Typed characters are
// echoed; Backspace, Ctrl-U and Ctrl-W edit the line; Enter sends it; Ctrl-D
// sends the line so far, and on an empty line is end of input; Ctrl-C ends
// the drill as an interrupt does, echoed as ^C, and Ctrl-\ as a quit does,
// echoed as ^\. For the pause the
// drill takes one key, unechoed, without Enter, after a short settle time in
// which keys are dropped. The drill's newlines are shown as CR LF, as a
// terminal's output processing does.
//
// Each drill is a fresh instance of the program (createDrill, the emscripten
// module). When it ends, the terminal says so, and only an Enter pressed after
// that starts the next one.
//
// The parts, in order: the record the tests read; the screen (plain text
// until xterm.js has started, so that the first question shows early); the
// size of its text; the log a screen reader reads; the line discipline, which
// gives the drill its four functions; the drill's start and end; and the
// input: keys, the page's keypad, taps.
//
// Runs as a script of its own after the drill's (createDrill, and its
// WebAssembly as the base64 text DRILL_WASM) and before xterm.js's, a module
// script that the browser runs only once it has read the whole page and
// that leaves XtermTerminal and XtermFitAddon as globals: so the drill's
// first question shows before xterm.js is even read, and the terminal is
// made once the page has loaded.
'use strict';

const END_NOTICE = '[Ushtrimi mbaroi.]\r\n[Shtyp Enter per ta nisur perseri.]\r\n';
const INPUT_NAME = 'Pergjigjja';
const SETTLE_MS = 300;        // keys pressed this soon after the farewell are dropped
const MIN_COLUMNS = 42;       // the longest line of the drill is 37 characters
const WANTED_ROWS = 18;
const FONT_PX = { min: 10, max: 40 };
const LOG_ENTRIES = 40;       // lines a screen reader can go back to
const ENGLISH = /^(Wanna try again\?|Press any key)/;

const encoder = new TextEncoder();

// ---- The record the tests read.

// What the page has written to the terminal in the current drill, byte for
// byte, and in the drill before it, and what the drill is doing.
const record = {
  shown: '',        // every byte of this drill's screen, one character each
  previous: '',     // the same of the drill before, so that restarts keep it bounded
  state: 'loading', // loading, running, line (waiting for a line), settle, key, ended
  waits: 0,         // times the drill has come to wait (for a line or a key) or ended
  drills: 0,        // drills started so far
  cols: 0,          // the terminal's size, and its font's
  rows: 0,
  fontSize: 0,
};
window.shumezimiPage = record;

const WAITING = new Set(['line', 'key', 'ended']);

// The one way the page's state changes.
function setState(state) {
  record.state = state;
  if (WAITING.has(state)) {
    record.waits += 1;
    flushLogLine();
    scheduleTerminal();
  }
}

// ---- The screen.

const place = document.getElementById('terminal');
const early = document.getElementById('early');
let term = null;       // xterm.js, once started
let fit = null;
let beforeStart = '';  // bytes shown before xterm.js started, one character each
let terminalScheduled = false;

// Shows bytes: on xterm.js, or until it has started, as plain text in its
// place, from the same bytes that it is given then.
function paint(bytes, asText) {
  if (term) {
    term.write(bytes);
    return;
  }
  beforeStart += asText;
  early.textContent = plainScreen(beforeStart);
}

// The text a terminal would show for the given bytes, for the few moments
// before xterm.js has started: lines, carriage returns and backspaces.
function plainScreen(latin1) {
  const text = new TextDecoder().decode(Uint8Array.from(latin1, (c) => c.charCodeAt(0)));
  const lines = [[]];
  let col = 0;
  for (const char of text) {
    if (char === '\n') {
      lines.push([]);
      col = 0;
    } else if (char === '\r') {
      col = 0;
    } else if (char === '\b') {
      col = Math.max(0, col - 1);
    } else {
      lines[lines.length - 1][col++] = char;
    }
  }
  return lines.map((line) => Array.from(line, (c) => c || ' ').join('')).join('\n');
}

// Starts xterm.js once the first thing the drill waits for has been painted
// and the page, xterm.js's script with it, has loaded.
function scheduleTerminal() {
  if (terminalScheduled)
    return;
  terminalScheduled = true;
  requestAnimationFrame(() => setTimeout(() => {
    if (document.readyState === 'loading')
      document.addEventListener('DOMContentLoaded', startTerminal);
    else
      startTerminal();
  }, 0));
}

// Creates the terminal, gives it what was shown so far and then takes the
// plain text's place once it has drawn it.
function startTerminal() {
  XtermTerminal.strings.promptLabel = INPUT_NAME;
  term = new XtermTerminal({
    cursorBlink: !reducedMotion.matches,
    scrollback: 1000,
    fontFamily: 'monospace',
    fontSize: fontSizeFor(place),
    theme: { background: '#1d1f21', foreground: '#e0e0e0' },
  });
  fit = new XtermFitAddon();
  term.loadAddon(fit);
  term.open(place);
  setInputMode();
  term.attachCustomKeyEventHandler(passToBrowser);
  term.onData(onKeys);
  const shownOnce = term.onRender(() => {
    shownOnce.dispose();
    early.remove();
  });
  term.write(Uint8Array.from(beforeStart, (c) => c.charCodeAt(0)));
  beforeStart = '';
  fitToWindow();
  new ResizeObserver(() => fitToWindow()).observe(place);
  if (document.activeElement === document.body || document.activeElement === null)
    term.focus();
  showHint();
}

// ---- The size of the text.

// A character cell's width and height at a font size of 1 px, measured once.
let cellAtOnePx = null;
function cellSize() {
  if (!cellAtOnePx) {
    const probe = document.createElement('span');
    probe.style.cssText = 'position:absolute;visibility:hidden;font:100px monospace;white-space:pre';
    probe.textContent = 'W'.repeat(10);
    document.body.append(probe);
    const box = probe.getBoundingClientRect();
    probe.remove();
    cellAtOnePx = { width: box.width / 1000, height: box.height / 100 };
  }
  return cellAtOnePx;
}

// The largest font that lets the drill's lines fit the element: at least
// MIN_COLUMNS columns and about WANTED_ROWS rows, within FONT_PX.
function fontSizeFor(element) {
  const style = getComputedStyle(element);
  const width = parseFloat(style.width) - 14; // room for xterm.js's scroll bar
  const height = parseFloat(style.height);
  const cell = cellSize();
  const size = Math.floor(Math.min(width / (MIN_COLUMNS * cell.width), height / (WANTED_ROWS * cell.height)));
  return Math.max(FONT_PX.min, Math.min(FONT_PX.max, size));
}

// Fits the terminal to its place with the largest font that still gives it
// MIN_COLUMNS columns.
function fitToWindow() {
  let size = fontSizeFor(place);
  for (;;) {
    if (term.options.fontSize !== size)
      term.options.fontSize = size;
    fit.fit();
    if (term.cols >= MIN_COLUMNS || size <= FONT_PX.min)
      break;
    size -= 1;
  }
  record.cols = term.cols;
  record.rows = term.rows;
  record.fontSize = size;
}

// ---- The log a screen reader reads: the drill's lines, as they come.

const log = document.getElementById('log');
let logLine = '';

// Takes the drill's output for the log, one line at a time.
function logOutput(text) {
  for (const char of text) {
    if (char === '\n') {
      addLogEntry(logLine);
      logLine = '';
    } else {
      logLine += char;
    }
  }
}

// A line left open (a question, a prompt) goes to the log once the drill
// waits on it.
function flushLogLine() {
  addLogEntry(logLine);
  logLine = '';
}

// One line in the log, its * spoken as the Albanian word for times, the two
// English lines marked as English; the oldest go.
function addLogEntry(text) {
  if (text.trim() === '')
    return;
  const entry = document.createElement('p');
  entry.textContent = text.replace(/(\d) \* (\d)/g, '$1 here $2').trim();
  if (ENGLISH.test(text))
    entry.lang = 'en';
  log.append(entry);
  while (log.childElementCount > LOG_ENTRIES)
    log.firstElementChild.remove();
}

// ---- The line discipline.

// The column the cursor is in, kept as a terminal driver keeps it, so that
// erasing a tab goes back to where the tab began.
let column = 0;

// Writes bytes to the terminal as they are, keeping the column and the record.
function show(bytes) {
  let text = '';
  for (const byte of bytes) {
    text += String.fromCharCode(byte);
    if (byte === 0x0d || byte === 0x0a)
      column = 0;
    else if (byte === 0x08)
      column = Math.max(0, column - 1);
    else if (byte === 0x09)
      column = (column | 7) + 1;
    else if (byte >= 0x20 && byte !== 0x7f && (byte & 0xc0) !== 0x80)
      column += 1;
  }
  record.shown += text;
  paint(bytes, text);
}

// Writes the page's own text to the terminal.
function showText(text) {
  show(encoder.encode(text));
}

// The drill's output: each newline becomes CR LF.
function showOutput(bytes) {
  const out = [];
  for (const byte of bytes) {
    if (byte === 0x0a)
      out.push(0x0d);
    out.push(byte);
  }
  show(Uint8Array.from(out));
}

// How a typed character is echoed: control characters as ^X, like a terminal
// with ECHOCTL; tab and the rest as they are.
function echoOf(char) {
  const code = char.codePointAt(0);
  if (code < 0x20 && char !== '\t')
    return '^' + String.fromCharCode(code + 0x40);
  return char;
}

// One drill's terminal line discipline: the line being typed, the lines sent
// and not yet read, and the drill's waiting read or pause. `over` is the one
// flag that says this drill has ended.
class LineDiscipline {
  constructor() {
    this.editing = [];     // the line being typed: [character, column it began at]
    this.sent = [];        // lines sent, as bytes; an empty one is end of input
    this.reader = null;    // the drill's read, waiting: { room, deliver }
    this.keyWaiter = null; // the drill's pause, waiting for a key
    this.settling = false; // keys are dropped: the pause is about to come
    this.over = false;
    this.decoder = new TextDecoder();
  }

  // The four functions the drill's I/O library (drill_io.js) calls.
  forDrill() {
    return {
      write: (bytes) => this.write(bytes),
      read: (room, deliver) => this.read(room, deliver),
      discardInput: (done) => this.discardInput(done),
      waitForKey: (deliver) => this.waitForKey(deliver),
    };
  }

  // The drill's writes, to the screen and to the log.
  write(bytes) {
    showOutput(bytes);
    logOutput(this.decoder.decode(bytes, { stream: true }));
  }

  // The drill's read: at most one line, given at once if there is one.
  read(room, deliver) {
    this.reader = { room, deliver };
    this.serve();
    if (this.reader)
      setState('line');
  }

  // Before the pause prompt: waits SETTLE_MS, dropping every key pressed
  // meanwhile (a second Enter after the reply, say), and drops what was
  // typed and not yet read.
  discardInput(done) {
    this.dropInput();
    this.settling = true;
    setState('settle');
    setTimeout(() => {
      this.settling = false;
      if (this.over)
        return;
      this.dropInput();
      setState('running');
      done();
    }, SETTLE_MS);
  }

  dropInput() {
    this.editing = [];
    this.sent = [];
  }

  // The pause's key: as on a terminal switched to one-key mode, whatever is
  // still waiting to be read counts as a key at once (the pause drops it
  // first, so that it does not), and the rest of it goes with that key.
  waitForKey(deliver) {
    if (this.editing.length > 0 || this.sent.some((line) => line.length > 0)) {
      this.dropInput();
      setState('running');
      deliver();
      return;
    }
    this.keyWaiter = deliver;
    setState('key');
  }

  // Hands the waiting read the next line, or as much of it as it has room for.
  serve() {
    if (!this.reader || this.sent.length === 0)
      return;
    const { room, deliver } = this.reader;
    const line = this.sent[0];
    let given;
    if (line.length <= room) {
      given = line;
      this.sent.shift();
    } else {
      given = line.subarray(0, room);
      this.sent[0] = line.subarray(room);
    }
    this.reader = null;
    setState('running');
    deliver(given);
  }

  // Hands the drill what it waits for once the keys of one input event are
  // all echoed, as a terminal driver echoes a whole burst before the reader
  // runs; and outside the event handler.
  wake() {
    queueMicrotask(() => {
      if (!this.over)
        this.serve();
    });
  }

  // Ends the drill as an interrupt does, after the echo given.
  interrupt(echo) {
    if (echo)
      showText(echo);
    this.reader = null;
    this.keyWaiter = null;
    endDrill(this);
  }

  // Keys typed while the drill runs.
  input(data) {
    if (this.over || this.settling)
      return;
    if (this.keyWaiter) {
      this.pauseKey(data);
      return;
    }
    for (const char of data) {
      if (!this.typed(char))
        return;
    }
    this.wake();
  }

  // At the pause every key counts, the keys of flow control too, and is not
  // echoed; what else came with it (the rest of an arrow key's sequence) is
  // dropped. Ctrl-C and Ctrl-\ still interrupt; Ctrl-Z, which would stop the
  // drill as a job, is ignored, since a page has no shell to continue it.
  pauseKey(data) {
    const first = data[0];
    if (first === '\x03' || first === '\x1c') {
      this.interrupt('');
      return;
    }
    if (first === '\x1a')
      return;
    const deliver = this.keyWaiter;
    this.keyWaiter = null;
    setState('running');
    queueMicrotask(() => {
      if (!this.over)
        deliver();
    });
  }

  // Takes one typed character; false when it ended the drill.
  typed(char) {
    switch (char) {
    case '\r':
    case '\n':
      showText('\r\n');
      this.send('\n');
      return true;
    case '\x7f':
      this.erase();
      return true;
    case '\x15': // Ctrl-U: the whole line
      while (this.editing.length > 0)
        this.erase();
      return true;
    case '\x17': // Ctrl-W: the word before the cursor, and blanks after it
      while (this.editing.length > 0 && /\s/.test(this.editing[this.editing.length - 1][0]))
        this.erase();
      while (this.editing.length > 0 && !/\s/.test(this.editing[this.editing.length - 1][0]))
        this.erase();
      return true;
    case '\x04': // Ctrl-D: not echoed
      this.send('');
      return true;
    case '\x03':
      this.interrupt('^C');
      return false;
    case '\x1c':
      this.interrupt('^\\');
      return false;
    case '\x11': // Ctrl-Q, Ctrl-S: flow control, which a page does not need
    case '\x13':
    case '\x1a': // Ctrl-Z: no job control in a page
      return true;
    default:
      this.editing.push([char, column]);
      showText(echoOf(char));
      return true;
    }
  }

  // Sends the line typed so far with the given ending; an empty line sent
  // with no ending is end of input.
  send(ending) {
    const text = this.editing.map(([char]) => char).join('') + ending;
    this.editing = [];
    this.sent.push(encoder.encode(text));
  }

  // Takes back the last character of the line, on screen too: one column for
  // a character (an emoji too, as a terminal in UTF-8 mode), two for ^X.
  erase() {
    const last = this.editing.pop();
    if (!last)
      return;
    const [char, began] = last;
    if (char === '\t')
      showText('\b'.repeat(column - began));
    else
      showText('\b \b'.repeat([...echoOf(char)].length));
  }
}

// ---- The drill's start and end.

// The drill's WebAssembly, decoded from the page's own text and compiled
// once; each drill is an instance of it, made at once rather than after a
// round through the event loop, so that the first question is there before
// the browser has even read xterm.js.
function decodeBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++)
    bytes[i] = binary.charCodeAt(i);
  return bytes;
}
const drillModule = new WebAssembly.Module(decodeBase64(DRILL_WASM));

// Emscripten's hook for making the instance (Module.instantiateWasm).
function instantiateDrill(imports, receive) {
  const instance = new WebAssembly.Instance(drillModule, imports);
  receive(instance, drillModule);
  return instance.exports;
}

// The drill of now; the first starts at the end of this script.
let current = new LineDiscipline();

// Ends the drill once, with the notice on lines of its own below its transcript.
function endDrill(discipline) {
  if (discipline.over)
    return;
  discipline.over = true;
  showText((column === 0 ? '' : '\r\n') + END_NOTICE);
  addLogEntry('Ushtrimi mbaroi. Shtyp Enter per ta nisur perseri.');
  setState('ended');
}

// Runs one drill, a fresh instance of the program, to its end.
async function runDrill(discipline) {
  setState('loading');
  record.drills += 1;
  try {
    const drill = await createDrill({ terminal: discipline.forDrill(), instantiateWasm: instantiateDrill });
    if (discipline.over)
      return;
    setState('running');
    await drill.ccall('main', 'number', [], [], { async: true });
  } catch (error) {
    // exit() ends the program by throwing ExitStatus; anything else is a fault.
    if (!error || error.name !== 'ExitStatus') {
      console.error(error);
      showText('\r\n' + String(error && error.message ? error.message : error));
    }
  }
  endDrill(discipline);
}

// After the end notice: Enter starts the next drill below, with a fresh record.
function restart() {
  showText('\r\n');
  record.previous = record.shown;
  record.shown = '';
  current = new LineDiscipline();
  runDrill(current);
}

// ---- Input.

// Every key, from the keyboard, the keypad or the page: to the drill, or
// after its end, Enter to start the next.
function onKeys(data) {
  if (!current.over)
    current.input(data);
  else if (data.includes('\r'))
    restart();
}

// Keys xterm.js leaves to the browser: Tab and Shift-Tab move the focus, and
// Ctrl-C over a selection copies it.
function passToBrowser(event) {
  if (event.key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey)
    return false;
  return !(isCopy(event) && term.hasSelection());
}

// Ctrl-C, which copies when there is a selection and interrupts when not.
function isCopy(event) {
  return event.ctrlKey && !event.altKey && !event.metaKey && event.key.toLowerCase() === 'c';
}

// The bytes a terminal sends for a key, or null for keys it sends nothing for.
const NAMED_KEYS = {
  Enter: '\r', Backspace: '\x7f', Escape: '\x1b',
  ArrowUp: '\x1b[A', ArrowDown: '\x1b[B', ArrowRight: '\x1b[C', ArrowLeft: '\x1b[D',
};
// Ctrl with a letter, or with one of @ [ \ ] ^ _, gives its control character.
function keyData(event) {
  if (event.altKey || event.metaKey || event.isComposing)
    return null;
  if (event.ctrlKey) {
    const code = event.key.length === 1 ? event.key.toUpperCase().charCodeAt(0) : 0;
    return code >= 0x40 && code <= 0x5f ? String.fromCharCode(code - 0x40) : null;
  }
  if ([...event.key].length === 1)
    return event.key;
  return NAMED_KEYS[event.key] || null;
}

// A key typed while the focus is on the page and not on the terminal reaches
// the terminal, except Tab, which moves the focus, a copy of selected text,
// and Enter and Space on a link, a button or a summary, which act there.
function onPageKey(event) {
  const target = event.target;
  if (event.defaultPrevented || (term && target === term.textarea) || event.key === 'Tab')
    return;
  if (target.closest && target.closest('input, textarea, select, [contenteditable]'))
    return;
  const onControl = target.closest && target.closest('a, button, summary');
  if (onControl && (event.key === 'Enter' || event.key === ' '))
    return;
  if (isCopy(event) && (String(getSelection()) !== '' || (term && term.hasSelection())))
    return;
  const data = keyData(event);
  if (data === null)
    return;
  event.preventDefault();
  onKeys(data);
  if (term && !onControl)
    term.focus();
}
document.addEventListener('keydown', onPageKey);

// The hint under the header shows whenever the terminal lacks the focus.
const hint = document.getElementById('hint');
function showHint() {
  hint.classList.toggle('shown', term !== null && !place.contains(document.activeElement));
}
document.addEventListener('focusin', showHint);
document.addEventListener('focusout', () => setTimeout(showHint, 0));

// At the pause a tap or a click on the terminal is the key.
place.addEventListener('click', () => {
  if (record.state === 'key')
    onKeys(' ');
});

// ---- The keypad: on touch screens, and from the first touch on any device.

const keypad = document.getElementById('keypad');
const coarsePointer = matchMedia('(pointer: coarse)');
const KEYPAD_DATA = { erase: '\x7f', send: '\r' };

// The keypad shows by the style sheet: for a coarse pointer, or once touched.
function keypadShown() {
  return getComputedStyle(keypad).display !== 'none';
}

// While the keypad shows, the system's on-screen keyboard stays closed;
// a hardware keyboard still types.
function setInputMode() {
  if (!term)
    return;
  if (keypadShown())
    term.textarea.setAttribute('inputmode', 'none');
  else
    term.textarea.removeAttribute('inputmode');
}

// Each key acts as the keyboard's: a digit, Backspace (Fshi), Enter (Dergo).
keypad.addEventListener('click', (event) => {
  const button = event.target.closest('button');
  if (button)
    onKeys(KEYPAD_DATA[button.dataset.key] || button.dataset.key);
});
// A press on the keypad leaves the focus where it was, on the terminal.
keypad.addEventListener('mousedown', (event) => event.preventDefault());

// The first touch on any device brings up the keypad.
window.addEventListener('pointerdown', (event) => {
  if (event.pointerType !== 'touch' || document.body.classList.contains('touched'))
    return;
  document.body.classList.add('touched');
  setInputMode();
});
coarsePointer.addEventListener('change', setInputMode);

// ---- Motion: no blinking cursor for those who asked for less motion.

const reducedMotion = matchMedia('(prefers-reduced-motion: reduce)');
reducedMotion.addEventListener('change', () => {
  if (term)
    term.options.cursorBlink = !reducedMotion.matches;
});

// The first drill.
runDrill(current);
