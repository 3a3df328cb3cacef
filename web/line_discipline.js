// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// The page's line discipline: what a Unix terminal's driver does in line
// mode, between the keys and the drill, with no page in it. Typed characters
// are echoed, control characters as ^X; Backspace, Ctrl-U and Ctrl-W edit the
// line; Enter sends it; Ctrl-D sends the line so far, and on an empty line is
// end of input; Ctrl-C ends the drill as an interrupt does, echoed as ^C, and
// Ctrl-\ as a quit does, echoed as ^\. For the pause the drill takes one key,
// unechoed, without Enter, after a short settle time in which keys are
// dropped. The drill's newlines are shown as CR LF, as a terminal's output
// processing does.
//
// A module, the same in the page and under node, where its tests run:
//
//   const output = new TerminalOutput(new Terminal(), (bytes) => ...);  // bytes, one character each
//   const discipline = new LineDiscipline(output, { setState, drillText, ended });
//   discipline.forDrill();   // the four functions drill_io.js calls
//   discipline.input(keys);  // the bytes a terminal sends for keys

// What the page shows, as a terminal shows it: bytes, written to TERMINAL
// (terminal.js), which keeps the cursor's column that erasing a tab goes
// back to, and handed to SINK as a string of one character each.
class TerminalOutput {
  constructor(terminal, sink) {
    this.terminal = terminal;
    this.sink = sink;
    this.encoder = new TextEncoder();
  }

  get column() {
    return this.terminal.column;
  }

  // Bytes as they are, a string of one character each.
  show(bytes) {
    this.terminal.write(bytes);
    this.sink(bytes);
  }

  // Text, as UTF-8; ASCII, the most of it, is its own bytes.
  showText(text) {
    this.show(/^[\x00-\x7f]*$/.test(text) ? text : latin1(this.encoder.encode(text)));
  }

  // The drill's output: each newline becomes CR LF.
  showOutput(bytes) {
    this.show(latin1(bytes).replace(/\n/g, '\r\n'));
  }
}

// Bytes as a string of one character each.
function latin1(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 4096)
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 4096));
  return text;
}

// How a typed character is echoed: control characters as ^X, like a terminal
// with ECHOCTL; tab and the rest as they are.
function echoOf(char) {
  const code = char.codePointAt(0);
  if (code < 0x20 && char !== '\t')
    return '^' + String.fromCharCode(code + 0x40);
  return char;
}

// One drill's line discipline: the line being typed, the lines sent and not
// yet read, and the drill's waiting read or pause. HOOKS: setState(state)
// for each change of what the drill does (running, line, settle, key);
// drillText(text) for the drill's output as text; ended(discipline) when a
// key ends the drill. `over` is the one flag that says this drill has ended
// (finish() sets it).
class LineDiscipline {
  constructor(output, hooks) {
    this.output = output;
    this.hooks = hooks;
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
      discardInput: (settleMs, done) => this.discardInput(settleMs, done),
      waitForKey: (deliver) => this.waitForKey(deliver),
    };
  }

  // Marks the drill ended; false if it already was.
  finish() {
    if (this.over)
      return false;
    this.over = true;
    this.reader = null;
    this.keyWaiter = null;
    return true;
  }

  // The drill's writes, to the screen and as text.
  write(bytes) {
    this.output.showOutput(bytes);
    this.hooks.drillText(this.decoder.decode(bytes, { stream: true }));
  }

  // The drill's read: at most one line, given at once if there is one.
  read(room, deliver) {
    const reader = { room, deliver };
    this.reader = reader;
    this.serve();
    if (this.reader === reader)
      this.hooks.setState('line');
  }

  // Before the pause prompt: waits the settle time SETTLE_MS, which the
  // drill hands over (main.cpp's, the one settle time of every platform),
  // dropping every key pressed meanwhile (a second Enter after the reply,
  // say), and drops what was typed and not yet read.
  discardInput(settleMs, done) {
    this.dropInput();
    this.settling = true;
    this.hooks.setState('settle');
    setTimeout(() => {
      this.settling = false;
      if (this.over)
        return;
      this.dropInput();
      this.hooks.setState('running');
      done();
    }, settleMs);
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
      this.hooks.setState('running');
      deliver();
      return;
    }
    this.keyWaiter = deliver;
    this.hooks.setState('key');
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
    this.hooks.setState('running');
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
      this.output.showText(echo);
    this.hooks.ended(this);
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
    this.hooks.setState('running');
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
      this.output.showText('\r\n');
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
      this.editing.push([char, this.output.column]);
      this.output.showText(echoOf(char));
      return true;
    }
  }

  // Sends the line typed so far with the given ending; an empty line sent
  // with no ending is end of input.
  send(ending) {
    const text = this.editing.map(([char]) => char).join('') + ending;
    this.editing = [];
    this.sent.push(this.output.encoder.encode(text));
  }

  // Takes back the last character of the line, on screen too: one column for
  // a character (an emoji too, as a terminal in UTF-8 mode), two for ^X.
  erase() {
    const last = this.editing.pop();
    if (!last)
      return;
    const [char, began] = last;
    if (char === '\t')
      this.output.showText('\b'.repeat(this.output.column - began));
    else
      this.output.showText('\b \b'.repeat([...echoOf(char)].length));
  }
}

export { TerminalOutput, LineDiscipline, echoOf };
