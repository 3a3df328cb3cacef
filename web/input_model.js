// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// What the page makes of its input, with no page in it: the browser's
// events as plain objects, a clock, and what reaches the drill and when.
// input.js and page.js hand it the events and act on what it says; its
// rules are tested under node with a clock of the test's own
// (tests/web/node/input_model_test.mjs).
//
//   const model = new InputModel({ now, later, send, restart, composing, setField });
//   model.setState(state);     // what the drill does (page.js's states)
//   model.key(event);          // a keydown: true when the page takes it
//   model.keypad(event);       // the keypad's pointer events and clicks
//   model.field(event);        // the answer field's text events
//   model.place(event);        // a click or a tap on the play area
//   model.paste(text);         // a paste
//   model.ended(done);         // the drill ended: done() once keys count again
//
// NOW() is the page's monotonic clock (performance.now), LATER(fn, ms) a
// timer; SEND(data) hands the drill the bytes a terminal sends, RESTART()
// starts the next drill, COMPOSING({ text, caret }) shows what an input
// method is still composing, SETFIELD(value) sets the answer field's text.

// A key held down longer than this no longer holds back the keys pressed
// after it (a finger resting on it).
export const RESTING_MS = 500;
// Keys pressed this soon after the key that ended the pause are dropped, so
// that a second press of Enter leaves the player at the end notice.
export const END_SETTLE_MS = 500;

// The bytes a terminal sends for a key, or null for keys it sends nothing for.
const NAMED_KEYS = {
  Enter: '\r', Backspace: '\x7f', Escape: '\x1b',
  ArrowUp: '\x1b[A', ArrowDown: '\x1b[B', ArrowRight: '\x1b[C', ArrowLeft: '\x1b[D',
};
// Ctrl with a letter, or with one of @ [ \ ] ^ _, gives its control
// character; Ctrl-V is left to the browser, for a paste.
export function keyData(event) {
  if (event.altKey || event.metaKey || event.isComposing || event.keyCode === 229)
    return null;
  if (event.ctrlKey) {
    const code = event.key.length === 1 ? event.key.toUpperCase().charCodeAt(0) : 0;
    if (code === 0x56)
      return null;
    return code >= 0x40 && code <= 0x5f ? String.fromCharCode(code - 0x40) : null;
  }
  if ([...event.key].length === 1)
    return event.key;
  return NAMED_KEYS[event.key] || null;
}

// Text as the keys it holds: a line end as Enter, as a terminal takes a paste.
export const asKeys = (text) => text.replace(/\r?\n/g, '\r');

const KEYPAD_DATA = { erase: '\x7f', send: '\r' };
const keypadData = (key) => KEYPAD_DATA[key] || key;

// How many characters A and B share at their start.
function sharedStart(a, b) {
  let i = 0;
  while (i < a.length && i < b.length && a[i] === b[i])
    i++;
  return i;
}

export class InputModel {
  constructor({ now, later, send, restart = () => {}, composing = () => {}, setField = () => {} }) {
    Object.assign(this, { now, later, sendToDrill: send, restart, showComposing: composing, setField });
    this.state = 'loading';
    this.pauseKeyAt = null; // when a key ended this drill's pause
    // The keypad's presses, in the order they began: { id, key, at, done,
    // typed }; each types once it is done and all before it are, or have
    // been held down so long that they rest there.
    this.presses = [];
    this.pressTimer = false;
    this.lastReleased = null; // the key of the press released last
    // Presses by a pointer whose click is still to come, by key: each
    // such click is that press's own, which has typed already.
    this.pointerClicks = new Map();
    // The answer field's text that has been sent on this line, and its
    // text of now; whether an input method composes in it; whether a
    // composition's text was sent before its end (by a key that came
    // while it was open), so that its end sends nothing.
    this.sentText = '';
    this.value = '';
    this.composition = false;
    this.compositionData = '';
    this.flushed = false;
    this.justEnded = false; // a composition has just ended: WebKit's input after it is no new text
    // Whether each key's latest first press came at a question, where its
    // repeats are keys too.
    this.repeats = new Map();
  }

  // What the drill does: loading, running, line, settle, key (the pause),
  // ending, ended.
  setState(state) {
    this.state = state;
  }

  // The keys of one input, to the drill or, after its end, an Enter in
  // them (a paste holding one too) to the start of the next.
  deliver(data) {
    if (data.includes('\r'))
      this.lineEnded();
    if (this.state === 'ended') {
      if (data.includes('\r')) {
        this.pauseKeyAt = null;
        this.restart();
      }
      return;
    }
    if (this.state === 'ending')
      return;
    // A key at the pause that counts (Ctrl-Z does not) ends it.
    const atPause = this.state === 'key';
    if (atPause)
      this.pauseKeyAt = this.now();
    this.sendToDrill(data);
    if (atPause && this.state === 'key')
      this.pauseKeyAt = null;
  }

  // The drill ended: DONE() at once, or once the keys pressed just after
  // the pause's key no longer count.
  ended(done) {
    const rest = this.pauseKeyAt === null ? 0 : this.pauseKeyAt + END_SETTLE_MS - this.now();
    this.pauseKeyAt = null;
    if (rest <= 0) {
      done();
      return 0;
    }
    this.later(done, rest);
    return rest;
  }

  // ---- The keyboard.

  // A keydown: { key, repeat, ctrlKey, altKey, metaKey, isComposing,
  // keyCode, target, selected }, TARGET being 'field' (the answer field),
  // 'page', 'control' (a link, a button, a summary) or 'other' (a field of
  // its own), SELECTED whether text is selected. True when the page takes
  // the key, false when the browser is to act on it.
  key(event) {
    if (event.key === 'Tab' || event.target === 'other')
      return false;
    if (event.target === 'control' && (event.key === 'Enter' || event.key === ' '))
      return false;
    if (event.selected && event.ctrlKey && !event.altKey && !event.metaKey && event.key.toLowerCase() === 'c')
      return false;
    const data = keyData(event);
    if (data === null)
      return false;
    // A key while a composition is still open comes after its text.
    if (this.composition)
      this.flushComposition();
    // A held key's repeats are keys at a question, as a terminal has them,
    // when its first press came at one; elsewhere (the pause, the end) they
    // are nothing, so that only a fresh press ends the pause or starts a
    // drill.
    const atQuestion = this.state === 'line' || this.state === 'running';
    if (!event.repeat)
      this.repeats.set(event.key, atQuestion);
    else if (!atQuestion || this.repeats.get(event.key) === false)
      return true;
    this.deliver(data);
    return true;
  }

  // A paste, wherever on the page it is made: its text as keys, a line end
  // as Enter, as a terminal takes it.
  paste(text) {
    if (text !== '')
      this.deliver(asKeys(text));
  }

  // ---- The keypad.

  // Its events: pointerdown { pointerId, key, button }, pointerup {
  // pointerId, over } (OVER: released over the key it began on),
  // pointercancel and lostpointercapture { pointerId }, click { key, detail }.
  keypad(event) {
    switch (event.type) {
    case 'pointerdown':
      if (event.button !== 0)
        return;
      this.pointerClicks.set(event.key, (this.pointerClicks.get(event.key) || 0) + 1);
      this.presses.push({ id: event.pointerId, key: event.key, at: this.now(), done: false, typed: false });
      return;
    case 'pointerup':
      this.released(event.pointerId, event.over === true);
      return;
    case 'pointercancel':
    case 'lostpointercapture':
      // A press the browser took back types nothing, and no click follows it.
      if (this.released(event.pointerId, false))
        this.forgetClick(this.lastReleased);
      return;
    case 'click':
      // Enter or Space on a focused key, or a screen reader's activation:
      // a click no pointer began. A pointer's own click comes after its
      // press has typed.
      if (event.detail !== 0 && (this.pointerClicks.get(event.key) || 0) > 0)
        this.forgetClick(event.key);
      else
        this.deliver(keypadData(event.key));
      return;
    }
  }

  // One click of a pointer's press on KEY has come, or will not.
  forgetClick(key) {
    const left = (this.pointerClicks.get(key) || 0) - 1;
    if (left > 0)
      this.pointerClicks.set(key, left);
    else
      this.pointerClicks.delete(key);
  }

  // The press of POINTERID is done; TYPED whether it types. False when the
  // pointer had no press open.
  released(pointerId, typed) {
    const press = this.presses.find((p) => p.id === pointerId && !p.done);
    if (!press)
      return false;
    press.done = true;
    press.typed = typed;
    this.lastReleased = press.key;
    this.typePresses();
    return true;
  }

  // Types the presses that are done, in the order they began, up to the
  // first still held that does not yet rest; after it, waits for it to rest.
  typePresses() {
    const now = this.now();
    const waiting = [];
    let blocker = null;
    for (const press of this.presses) {
      if (press.done && blocker === null) {
        if (press.typed)
          this.deliver(keypadData(press.key));
        continue;
      }
      waiting.push(press);
      if (!press.done && blocker === null && now - press.at < RESTING_MS)
        blocker = press;
    }
    this.presses = waiting;
    if (blocker !== null && !this.pressTimer && waiting.some((press) => press.done)) {
      this.pressTimer = true;
      this.later(() => {
        this.pressTimer = false;
        this.typePresses();
      }, blocker.at + RESTING_MS - now);
    }
  }

  // ---- The answer field: text that comes without a key.

  // Its events, each with the field's text after it (VALUE) where it has
  // one: beforeinput { inputType, data, isComposing, cancelable } (true when
  // the page takes it in place of the browser), input { inputType, data,
  // isComposing, value, caret }, compositionstart { value },
  // compositionupdate { data, value, caret }, compositionend { data, value }.
  // CARET is where the input method's caret stands in the field's text.
  field(event) {
    const before = this.value;
    if (event.value !== undefined)
      this.value = event.value;
    switch (event.type) {
    case 'beforeinput':
      this.justEnded = false;
      return this.beforeInput(event);
    case 'compositionstart':
      this.justEnded = false;
      this.composition = true;
      this.compositionData = '';
      this.flushed = false;
      return false;
    case 'compositionupdate':
      this.compositionData = event.data || '';
      if (this.flushed)
        return false;
      this.showComposition(event.caret);
      return false;
    case 'compositionend':
      this.composition = false;
      this.justEnded = true;
      this.showComposing({ text: '', caret: 0 });
      if (this.flushed) {
        // Its text went before the key that came during it.
        this.flushed = false;
        this.value = this.sentText;
        this.setField(this.sentText);
        return false;
      }
      this.takeText();
      return false;
    case 'input':
      if (this.composition || event.isComposing) {
        if (!this.flushed)
          this.showComposition(event.caret);
        return false;
      }
      // Text an input names that did not land in the field (an input a
      // script fired, with no edit): sent as it is; but not the input
      // WebKit sends after a composition's end, whose text was taken.
      if (event.inputType === 'insertText' && event.data && this.value === before && !this.justEnded) {
        this.deliver(asKeys(event.data));
        return false;
      }
      this.justEnded = false;
      this.takeText();
      return false;
    }
    return false;
  }

  // A beforeinput of the answer field: true when the page takes it.
  beforeInput(event) {
    const lineBreak = event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph';
    // Enter while the composition is open (Chromium: a keydown marked
    // composing, then this line break, the composition still open): its
    // text first, then the line end.
    if (this.composition && lineBreak && event.cancelable && !this.flushed) {
      this.flushComposition();
      this.deliver('\r');
      return true;
    }
    if (event.isComposing || this.composition)
      return false;
    // A soft keyboard's erase on the empty field, where no input follows.
    if (event.inputType === 'deleteContentBackward' && this.value === '') {
      this.deliver('\x7f');
      return true;
    }
    if (!event.cancelable)
      return false;
    if (lineBreak) {
      this.takeText();
      this.deliver('\r');
      return true;
    }
    return false;
  }

  // The field's text, once an input method is done with it, as keys: what
  // changed since the text sent, erased and typed again.
  takeText() {
    const text = this.value;
    const shared = sharedStart(this.sentText, text);
    const erase = [...this.sentText.slice(shared)].length;
    const typed = text.slice(shared);
    this.sentText = text;
    const data = '\x7f'.repeat(erase) + asKeys(typed);
    if (data !== '')
      this.deliver(data);
  }

  // A key came while the composition is open: its text is sent first, as
  // though committed, and nothing of it stays shown.
  flushComposition() {
    if (this.value === this.sentText && this.compositionData !== '')
      this.value = this.sentText + this.compositionData;
    this.takeText();
    this.flushed = true;
    this.showComposing({ text: '', caret: 0 });
  }

  // What is still composed, beyond the text already sent, and where the
  // input method's caret stands in it.
  showComposition(caret) {
    const shared = sharedStart(this.sentText, this.value);
    const text = this.value.slice(shared);
    const at = caret === undefined ? text.length : Math.max(0, Math.min(text.length, caret - shared));
    this.showComposing({ text, caret: at });
  }

  // A line end was sent: the field starts again empty.
  lineEnded() {
    this.sentText = '';
    this.value = '';
    this.setField('');
  }

  // ---- The play area.

  // A click, or a finger's release, on the play area: { type ('click' or
  // 'pointerup'), pointerType, selection, pressSelection }: the text
  // selected once it is done, and when it was pressed. At the pause it is
  // the key, unless it made a selection (a drag over the score, to copy
  // it); a click on a selection, which clears it only after the click
  // (Chromium), is the key. A finger's tap acts on
  // its release, as a keypad key does, so that another finger resting on
  // the screen does not stop it (the browser sends no click then); its
  // click, after the mouse events the browser makes of the tap, only gives
  // the field the focus back. True when the answer field is to take the
  // focus.
  place(event) {
    const touch = event.pointerType === 'touch';
    const acts = event.type === 'pointerup' ? touch : !touch;
    if (event.selection !== '' && event.selection !== event.pressSelection)
      return false;
    if (acts && this.state === 'key')
      this.deliver(' ');
    return true;
  }
}
