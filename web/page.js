// SPDX-License-Identifier: BSD-2-Clause
//
// The page's terminal: xterm.js, with a line discipline in front of the drill
// that behaves as a Unix terminal in line mode does. Typed characters are
// echoed; Backspace, Ctrl-U and Ctrl-W edit the line; Enter sends it; Ctrl-D
// sends the line so far, and on an empty line is end of input; Ctrl-C (and
// Ctrl-\) ends the drill as an interrupt does, echoed as ^C. For the pause the
// drill takes one key, unechoed, without Enter. The drill's newlines are shown
// as CR LF, as a terminal's output processing does.
//
// Each drill is a fresh instance of the program (createDrill, the emscripten
// module). When it ends, the terminal says so in one line, and only an Enter
// pressed after that line starts the next one.
//
// Runs in the same script as xterm.js, whose Terminal and FitAddon come in as
// XtermTerminal and XtermFitAddon.

const END_LINE = '[Ushtrimi mbaroi. Shtyp Enter per ta nisur perseri.]';

const encoder = new TextEncoder();

// What the page has written to the terminal, byte for byte, and what the
// drill is doing; read by the browser tests.
const status = {
  shown: '',     // every byte written to the terminal, one character each
  state: 'loading', // loading, running, line (waiting for a line), key, ended
  waits: 0,      // times the drill has come to wait (for a line or a key) or ended
  drills: 0,     // drills started so far
  cols: 0,       // the terminal's size
  rows: 0,
};

function setState(state) {
  status.state = state;
  if (state === 'line' || state === 'key' || state === 'ended')
    status.waits += 1;
}
window.shumezimiPage = status;

const term = new XtermTerminal({
  screenReaderMode: true,
  cursorBlink: true,
  scrollback: 1000,
  fontFamily: 'monospace',
  fontSize: 18,
  theme: { background: '#1d1f21', foreground: '#e0e0e0' },
});
const fit = new XtermFitAddon();
term.loadAddon(fit);
const place = document.getElementById('terminal');
term.open(place);

// Fits the terminal to the window, with a font small enough on a narrow one
// (a phone's) for the drill's longest line, 37 characters, and some room.
function fitToWindow() {
  const fontSize = Math.max(10, Math.min(18, Math.floor(place.clientWidth / 42 / 0.6)));
  if (term.options.fontSize !== fontSize)
    term.options.fontSize = fontSize;
  fit.fit();
  status.cols = term.cols;
  status.rows = term.rows;
}
fitToWindow();
window.addEventListener('resize', fitToWindow);
term.focus();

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
  status.shown += text;
  term.write(bytes);
}

function showText(text) {
  show(encoder.encode(text));
}

// The drill's output: each newline becomes CR LF.
function showOutput(bytes) {
  let count = 0;
  for (const byte of bytes)
    if (byte === 0x0a)
      count += 1;
  if (count === 0) {
    show(bytes);
    return;
  }
  const out = new Uint8Array(bytes.length + count);
  let at = 0;
  for (const byte of bytes) {
    if (byte === 0x0a)
      out[at++] = 0x0d;
    out[at++] = byte;
  }
  show(out);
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
// and not yet read, and the drill's waiting read or pause.
class LineDiscipline {
  constructor(onInterrupt) {
    this.onInterrupt = onInterrupt;
    this.editing = [];   // the line being typed: [character, column it began at]
    this.sent = [];      // lines sent, as bytes; an empty one is end of input
    this.reader = null;  // the drill's read, waiting: { room, deliver }
    this.keyWaiter = null; // the drill's pause, waiting for a key
    this.over = false;
  }

  // The drill's writes.
  write(bytes) {
    showOutput(bytes);
  }

  // The drill's read: at most one line, given at once if there is one.
  read(room, deliver) {
    this.reader = { room, deliver };
    this.serve();
    if (this.reader)
      setState('line');
  }

  // Drops what was typed and not yet read, as before the pause prompt.
  discardInput() {
    this.editing = [];
    this.sent = [];
  }

  // The pause's key: as on a terminal switched to one-key mode, whatever is
  // still waiting to be read counts as a key at once (the pause drops it
  // first, so that it does not), and the rest of it goes with that key.
  waitForKey(deliver) {
    if (this.editing.length > 0 || this.sent.some((line) => line.length > 0)) {
      this.discardInput();
      status.state = 'running';
      deliver();
      return;
    }
    this.keyWaiter = deliver;
    setState('key');
  }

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
    status.state = 'running';
    deliver(given);
  }

  // Hands the drill what it waits for once the keys of one input event are
  // all echoed, as a terminal driver echoes a whole burst before the reader
  // runs; and outside xterm.js's event handler.
  wake() {
    queueMicrotask(() => {
      if (this.over)
        return;
      this.serve();
    });
  }

  interrupt(echo) {
    if (echo)
      showText(echo);
    this.over = true;
    this.reader = null;
    this.keyWaiter = null;
    this.onInterrupt();
  }

  // Keys typed while the drill runs.
  input(data) {
    if (this.over)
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
    status.state = 'running';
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
    case '\b':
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

  // Takes back the last character of the line, on screen too.
  erase() {
    const last = this.editing.pop();
    if (!last)
      return;
    const [char, began] = last;
    if (char === '\t')
      showText('\b'.repeat(column - began));
    else
      showText('\b \b'.repeat(echoOf(char).length));
  }
}

let discipline = null;

// Says that the drill has ended, on a line of its own below its transcript.
function drillEnded() {
  showText((column === 0 ? '' : '\r\n') + END_LINE + '\r\n');
  setState('ended');
}

async function startDrill() {
  status.state = 'loading';
  status.drills += 1;
  let ended = false;
  const current = new LineDiscipline(() => {
    ended = true;
    drillEnded();
  });
  discipline = current;
  try {
    const drill = await createDrill({ terminal: current });
    if (current.over)
      return;
    status.state = 'running';
    await drill.ccall('main', 'number', [], [], { async: true });
  } catch (error) {
    // exit() ends the program by throwing ExitStatus; anything else is a fault.
    if (!error || error.name !== 'ExitStatus') {
      console.error(error);
      showText('\r\n' + String(error && error.message ? error.message : error));
    }
  }
  if (!ended) {
    current.over = true;
    drillEnded();
  }
}

term.onData((data) => {
  if (status.state === 'ended') {
    if (data.includes('\r')) {
      showText('\r\n');
      startDrill();
    }
    return;
  }
  discipline.input(data);
});

startDrill();
