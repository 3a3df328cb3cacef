// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// The page's start: the record the tests read, the drill's start and end,
// and what ties the parts together. The line discipline
// (line_discipline.js) stands between the keys and the drill; the terminal
// (terminal.js) keeps what it shows, which the screen (screen.js) draws,
// beside the screen reader's log; the input (input.js) gives it the keys,
// the keypad's and the taps.
//
// Each drill is a fresh instance of the program (createDrill, the emscripten
// module). When it ends, the page says so below it, naming the key that
// starts the next one as the player sees it (Enter, or the keypad's send
// key), and only that key pressed after that starts it. At the replay prompt
// the page shows, beside the drill's own English question, what 0 and 1 do,
// in Albanian, and while the pause waits for its key, what to press (or
// tap); neither is any of the drill's text. The screen reader's log gets
// each of the page's hints as it shows (these two, and the focus hint at
// the top), and the answer field's description holds the line being
// typed. Whenever the screen changes size (the window resized or turned,
// the keypad or a hint shown), its last line is brought into view. What
// reaches the drill, and when a key after the end starts the next, the
// input model (input_model.js) says: after the key that ends the pause,
// keys are dropped for a while, as in the pause's settle time, so that a
// second press of Enter leaves the player at the end notice rather than
// starting a new drill.
//
// What an input method is still composing shows at the screen's caret, in
// elements of their own on either side of it, none of the record's bytes,
// the caret where the input method has its own; the screen follows it as
// it grows.
//
// The page's entry: the module that runs it, with the terminal, the line
// discipline, the screen, the input model, the input and the drill
// (createDrill, and its WebAssembly as the base64 text DRILL_WASM) that it
// imports. The drill's module, drill.js, is emscripten's output made one by
// the build (inline_page.js); it is not in web/.

import { Terminal } from './terminal.js';
import { TerminalOutput, LineDiscipline } from './line_discipline.js';
import { DrillScreen, spokenLine, ReaderLog } from './screen.js';
import { InputModel } from './input_model.js';
import { startInput } from './input.js';
import { createDrill, DRILL_WASM } from './drill.js';

// The end notice, as shown and as the screen reader's log says it: with a
// keyboard, and where the keypad shows, in the words of its send key.
const END_NOTICES = {
  keyboard: {
    shown: '[Ushtrimi mbaroi.]\r\n[Shtyp Enter per ta nisur perseri.]\r\n',
    spoken: 'Ushtrimi mbaroi. Shtyp Enter per ta nisur perseri.',
  },
  touch: {
    shown: '[Ushtrimi mbaroi.]\r\n[Shtyp \u21b5 Dergo per ta nisur perseri.]\r\n',
    spoken: 'Ushtrimi mbaroi. Shtyp Dergo per ta nisur perseri.',
  },
};
const SCREEN_LINES = 500;     // lines the screen keeps
const LOG_ENTRIES = 40;       // lines a screen reader can go back to
const ENGLISH = /^(Wanna try again\?|Press any key)/;
const REPLAY_PROMPT = 'Wanna try again? [0=Yes][1=No]';
// The pause's hint, with a keyboard and where the keypad shows.
const PAUSE_HINTS = {
  keyboard: 'Shtyp nje tast per te vazhduar.',
  touch: 'Prek nje tast ose ushtrimin per te vazhduar.',
};

// ---- The record the tests read.

// What the page has written to the screen in the current drill, byte for
// byte, and in the drill before it, what the drill is doing, and when (by
// the page's clock, performance.now()) the settle time before the pause
// began, the pause's prompt came, the last key reached the drill and the
// drill ended.
const record = {
  shown: '',        // every byte of this drill's screen, one character each
  previous: '',     // the same of the drill before, so that restarts keep it bounded
  state: 'loading', // loading, running, line (waiting for a line), settle, key, ending
                    // (ended, dropping keys after the pause's key), ended
  waits: 0,         // times the drill has come to wait (for a line or a key) or ended
  drills: 0,        // drills started so far
  farewellAt: null, // the settle time's start, just after the farewell
  promptAt: null,   // the pause's prompt, waiting for its key
  keyAt: null,
  endedAt: null,
};
window.shumezimiPage = record;

const WAITING = new Set(['line', 'key', 'ended']);
const terminal = new Terminal(SCREEN_LINES);
const screenElement = document.getElementById('screen');
const drillScreen = new DrillScreen(screenElement, terminal);
const logElement = document.getElementById('log');
const readerLog = new ReaderLog(logElement, LOG_ENTRIES, ENGLISH);
const replayHint = document.getElementById('replay-hint');
const pauseHint = document.getElementById('pause-hint');
const focusHint = document.getElementById('hint');
const typed = document.getElementById('typed');
const output = new TerminalOutput(terminal, (bytes) => {
  record.shown += bytes;
  drillScreen.changed();
});

// The log's entry for a hint of the page that shows, unless it is the
// latest already.
function logHint(text) {
  if (!logElement.lastElementChild || logElement.lastElementChild.textContent !== text)
    readerLog.add(text);
}

// Shows or hides one of the page's hints below the drill's text.
function showHint(hint, shown) {
  if (hint.hidden !== shown)
    return;
  hint.hidden = !shown;
  if (shown)
    logHint(hint.textContent);
}

// The answer field's description: the line being typed, as a screen reader
// is given the drill's lines.
function describeTyped() {
  const line = spokenLine(drillScreen.currentLine());
  if (typed.textContent !== line)
    typed.textContent = line;
}

// The one way the page's state changes.
function setState(state) {
  record.state = state;
  model.setState(state);
  if (state === 'settle')
    record.farewellAt = performance.now();
  else if (state === 'key')
    record.promptAt = performance.now();
  if (WAITING.has(state)) {
    record.waits += 1;
    readerLog.flush();
    describeTyped();
    // The first question is written. The answer field has the focus by
    // its autofocus attribute, which the browser gives it in its first
    // rendering update without a layout of its own; where it has not (a
    // browser that ignores the attribute, or the focus moved meanwhile),
    // the field takes it once the question is painted (focusing before
    // would hold up that frame by a layout), and the keypad's input mode
    // is settled then.
    if (record.waits === 1)
      requestAnimationFrame(() => setTimeout(() => input.takeFocus(), 0));
  }
  showHint(replayHint, state === 'line' && drillScreen.previousLine() === REPLAY_PROMPT);
  if (state === 'key')
    pauseHint.textContent = input && input.keypadShown() ? PAUSE_HINTS.touch : PAUSE_HINTS.keyboard;
  showHint(pauseHint, state === 'key');
}

// ---- The drill's start and end.

// The drill's WebAssembly, decoded from the page's own text and compiled
// once; each drill is an instance of it, made at once rather than after a
// round through the event loop, so that the first question shows as soon
// as the page does. The browser's own decoder (Uint8Array.fromBase64) takes
// a small part of the time of atob and a loop, on a slow phone some
// milliseconds before the first question; atob is there for browsers
// without it.
function decodeBase64(text) {
  if (typeof Uint8Array.fromBase64 === 'function')
    return Uint8Array.fromBase64(text);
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

const newDiscipline = () => new LineDiscipline(output, {
  setState,
  drillText: (text) => readerLog.take(text),
  ended: (discipline) => endDrill(discipline),
});

// The drill of now; the first starts below, before the input is set up.
let current = newDiscipline();
let input = null;

// Ends the drill once, with the notice on lines of its own below its
// transcript, in the words of the keys the player has; after the pause's
// key, keys count again only once the model's wait has passed.
function endDrill(discipline) {
  if (!discipline.finish())
    return;
  const notice = input && input.keypadShown() ? END_NOTICES.touch : END_NOTICES.keyboard;
  output.showText((output.column === 0 ? '' : '\r\n') + notice.shown);
  readerLog.add(notice.spoken);
  record.endedAt = performance.now();
  const rest = model.ended(() => {
    if (current === discipline)
      setState('ended');
  });
  if (rest > 0)
    setState('ending');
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
      output.showText('\r\n' + String(error && error.message ? error.message : error));
    }
  }
  endDrill(discipline);
}

// After the end notice: Enter starts the next drill below, with a fresh
// record.
function restart() {
  record.keyAt = performance.now();
  output.showText('\r\n');
  record.previous = record.shown;
  record.shown = '';
  current = newDiscipline();
  runDrill(current);
}

// The keys the input model lets through, to the drill.
function toDrill(data) {
  record.keyAt = performance.now();
  current.input(data);
  describeTyped();
}

// The text an input method is composing, at the screen's caret: the part
// before the input method's caret before the screen's, the rest after it;
// the screen scrolls with it as it grows.
const composingHead = document.createElement('span');
const composingTail = document.createElement('span');
composingHead.className = composingTail.className = 'composing';
function showComposing({ text, caret }) {
  for (const [part, shown] of [[composingHead, text.slice(0, caret)], [composingTail, text.slice(caret)]]) {
    if (shown === '')
      part.remove();
    else if (part === composingHead)
      drillScreen.caret.before(part);
    else
      drillScreen.caret.after(part);
    part.textContent = shown;
  }
  drillScreen.scrollToEnd();
}

const answerField = document.getElementById('answer');
const model = new InputModel({
  now: () => performance.now(),
  later: (fn, ms) => setTimeout(fn, ms),
  send: toDrill,
  restart,
  composing: showComposing,
  setField: (value) => {
    if (answerField.value !== value)
      answerField.value = value;
  },
});

// The first drill, at once: its first question shows before anything else
// is done.
runDrill(current);

input = startInput({
  field: answerField,
  place: document.getElementById('drill'),
  keypad: document.getElementById('keypad'),
  hint: focusHint,
  model,
});

// The focus hint at the top, once it shows, in the log too.
new MutationObserver(() => {
  if (focusHint.classList.contains('shown'))
    logHint(focusHint.textContent);
}).observe(focusHint, { attributes: true, attributeFilter: ['class'] });

// The answer line in view whenever the screen changes size. The observer
// is told after the browser's layout, so asking for the height there lays
// nothing out again, and the scroll is in place before that frame paints.
new ResizeObserver(() => {
  screenElement.scrollTop = screenElement.scrollHeight;
}).observe(screenElement);

// The licences open over the page, with a button that closes them.
const licences = document.getElementById('licences');
document.getElementById('close-notices').addEventListener('click', () => {
  licences.open = false;
});
licences.addEventListener('keydown', (event) => {
  if (event.key === 'Escape' && licences.open) {
    event.preventDefault();
    licences.open = false;
    licences.querySelector('summary').focus();
  }
});

