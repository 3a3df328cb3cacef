// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// The page's input: the keys of a keyboard, text that comes without a key
// (a paste, dictation, handwriting, a phone keyboard, an input method's
// composition), the page's keypad and taps. All of it reaches the page as
// the bytes a terminal sends for it, through one function. A plain script of
// the page; its names are the page's globals.
//
// The keys go to a field of their own, a textarea that is not seen but has
// the focus: it gives the page its keyboard and its input method, and a
// screen reader its name. Keys pressed while the focus is elsewhere on the
// page reach it too, except Tab, which moves the focus, a copy of selected
// text, and Enter and Space on a link, a button or a summary, which act
// there.
//
// Each keypad key acts on its own pointer's press and release, not on a
// click, which the browser never sends while two touches overlap: a press
// held by one finger does not stop another finger's key, and a press that
// slides within its key still types it, one that slides off types nothing.
// Keys pressed together type in the order they were pressed; one held down
// (a finger resting on it) holds back the keys pressed after it only for a
// while. A click types only when no pointer pressed the key (Enter or Space
// on a focused key).
//
// Text from an input method or a soft keyboard is taken from the field as
// soon as it is committed, before any key that comes after it; a
// composition in progress is shown at the caret, not yet sent. A soft
// keyboard's erase is Backspace; an autocorrect, which would replace text
// already sent, is ignored. A paste reaches the drill wherever on the page
// it is made.
'use strict';

// The bytes a terminal sends for a key, or null for keys it sends nothing for.
const NAMED_KEYS = {
  Enter: '\r', Backspace: '\x7f', Escape: '\x1b',
  ArrowUp: '\x1b[A', ArrowDown: '\x1b[B', ArrowRight: '\x1b[C', ArrowLeft: '\x1b[D',
};
// Ctrl with a letter, or with one of @ [ \ ] ^ _, gives its control
// character; Ctrl-V is left to the browser, for a paste.
function keyData(event) {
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

// Ctrl-C, which copies when there is a selection and interrupts when not.
function isCopy(event) {
  return event.ctrlKey && !event.altKey && !event.metaKey && event.key.toLowerCase() === 'c';
}

// Text as the keys it holds: a line end as Enter, as a terminal takes a paste.
const asKeys = (text) => text.replace(/\r?\n/g, '\r');

const KEYPAD_DATA = { erase: '\x7f', send: '\r' };
// A key held down longer than this no longer holds back the keys pressed
// after it (a finger resting on it).
const RESTING_MS = 500;

// Whether TARGET is a field of its own, other than the answer field.
const otherField = (target, field) =>
  target !== field && target.closest && target.closest('input, textarea, select, [contenteditable]') !== null;

// The keypad's keys, each acting as the keyboard's: a digit, Backspace
// (Fshi), Enter (Dergo); ONKEYS(data) gets them.
function takeKeypad(keypad, onKeys) {
  const typeKey = (button) => onKeys(KEYPAD_DATA[button.dataset.key] || button.dataset.key);
  // The presses of the keys, in the order they began: { id, button, at,
  // done, typed }; each types once it is done and all before it are, or
  // have been held down so long that they rest there.
  let presses = [];
  const pointerPressed = new WeakSet();
  function typePresses() {
    const now = performance.now();
    const waiting = [];
    let blocker = null;
    for (const press of presses) {
      if (press.done && blocker === null) {
        if (press.typed)
          typeKey(press.button);
        continue;
      }
      waiting.push(press);
      if (!press.done && blocker === null && now - press.at < RESTING_MS)
        blocker = press;
    }
    presses = waiting;
    if (blocker !== null && presses.some((press) => press.done))
      setTimeout(typePresses, blocker.at + RESTING_MS - now);
  }
  keypad.addEventListener('pointerdown', (event) => {
    const button = event.target.closest('button');
    if (!button || event.button !== 0)
      return;
    pointerPressed.add(button);
    if (button.setPointerCapture)
      button.setPointerCapture(event.pointerId);
    presses.push({ id: event.pointerId, button, at: performance.now(), done: false, typed: false });
  });
  // A release over the key it began on types it; elsewhere, or a press the
  // browser took back, types nothing.
  function released(event, typed) {
    const press = presses.find((p) => p.id === event.pointerId && !p.done);
    if (!press)
      return;
    press.done = true;
    press.typed = typed(press.button);
    typePresses();
  }
  keypad.addEventListener('pointerup', (event) => released(event, (button) => {
    const over = document.elementFromPoint(event.clientX, event.clientY);
    return over !== null && over.closest('button') === button;
  }));
  for (const type of ['pointercancel', 'lostpointercapture'])
    keypad.addEventListener(type, (event) => released(event, () => false));
  // Enter or Space on a focused key, or a screen reader's activation: a
  // click no pointer began.
  keypad.addEventListener('click', (event) => {
    const button = event.target.closest('button');
    if (button && !(event.detail !== 0 && pointerPressed.delete(button)))
      typeKey(button);
  });
  // A press on the keypad leaves the focus where it was, on the field.
  keypad.addEventListener('mousedown', (event) => event.preventDefault());
}

// Starts taking input. FIELD takes the keys; PLACE is the play area (a tap
// there gives the field the focus, and at the pause is the key); KEYPAD the
// page's keypad; HINT the line shown while the field lacks the focus;
// ONKEYS(data) gets every input; ATPAUSE() says whether the drill waits for
// the pause's key; COMPOSING(text) shows the text an input method is still
// composing ('' when none). Returns keypadShown(), whether the page's
// keypad shows, and takeFocus(), which gives the field the focus unless
// something else has it.
function startInput({ field, place, keypad, hint, onKeys, atPause, composing }) {
  // The keypad shows by the style sheet: for a coarse pointer, or once touched.
  const keypadShown = () => getComputedStyle(keypad).display !== 'none';

  // While the keypad shows, the system's on-screen keyboard stays closed;
  // a hardware keyboard still types. The page starts with inputmode="none"
  // (index.html), before its autofocus can give the field the focus: it is
  // taken away once the page knows that no keypad shows.
  function setInputMode() {
    if (keypadShown())
      field.setAttribute('inputmode', 'none');
    else
      field.removeAttribute('inputmode');
  }

  // What has reached the field as text, once an input method is done with it.
  let composition = false;
  let committed = false; // a composition just ended, its text taken
  function takeFieldText() {
    if (composition)
      return;
    const text = field.value;
    field.value = '';
    if (text !== '')
      onKeys(asKeys(text));
  }

  function onPageKey(event) {
    const target = event.target;
    if (event.defaultPrevented || event.key === 'Tab' || otherField(target, field))
      return;
    const onControl = target.closest && target.closest('a, button, summary');
    if (onControl && (event.key === 'Enter' || event.key === ' '))
      return;
    if (isCopy(event) && String(getSelection()) !== '')
      return;
    const data = keyData(event);
    if (data === null)
      return;
    event.preventDefault();
    onKeys(data);
    if (target !== field && !onControl)
      field.focus();
  }
  document.addEventListener('keydown', onPageKey);

  // Text typed without a key press: taken as it comes, but an input
  // method's composition only once it is committed, and once. An erase
  // acts as Backspace, also on the empty field, where no input follows it.
  field.addEventListener('beforeinput', (event) => {
    if (event.isComposing)
      return;
    committed = false;
    if (event.inputType === 'insertReplacementText') {
      event.preventDefault();
      return;
    }
    if (event.inputType === 'deleteContentBackward') {
      event.preventDefault();
      onKeys('\x7f');
      return;
    }
    if (!event.cancelable)
      return;
    if (event.inputType === 'insertText' && event.data) {
      event.preventDefault();
      onKeys(asKeys(event.data));
    } else if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') {
      event.preventDefault();
      onKeys('\r');
    }
  });
  field.addEventListener('input', (event) => {
    if (event.isComposing || composition) {
      composing(field.value);
      return;
    }
    // A replacement that could not be stopped: its text was sent already.
    if (event.inputType === 'insertReplacementText' || event.inputType.startsWith('delete')) {
      field.value = '';
      return;
    }
    if (field.value === '' && event.inputType === 'insertText' && event.data && !committed)
      onKeys(asKeys(event.data));
    committed = false;
    takeFieldText();
  });
  field.addEventListener('compositionstart', () => {
    composition = true;
  });
  field.addEventListener('compositionupdate', (event) => composing(event.data || ''));
  // The committed text, at once: a key sent with the commit (Enter) comes
  // after it. Where the text is not yet in the field, its input follows;
  // where it was, an input after the end (as WebKit sends) finds it taken.
  field.addEventListener('compositionend', () => {
    composition = false;
    composing('');
    takeFieldText();
    committed = true;
  });
  document.addEventListener('paste', (event) => {
    if (otherField(event.target, field))
      return;
    event.preventDefault();
    const text = event.clipboardData ? event.clipboardData.getData('text/plain') : '';
    if (text !== '')
      onKeys(asKeys(text));
  });

  // The hint over the header, and the caret's hollow form and no ring
  // around the text (the class "away"), whenever the field lacks the focus or
  // the page lacks it.
  function showFocus() {
    const focused = document.activeElement === field && document.hasFocus();
    hint.classList.toggle('shown', !focused);
    place.classList.toggle('away', !focused);
  }
  document.addEventListener('focusin', showFocus);
  document.addEventListener('focusout', () => setTimeout(showFocus, 0));
  window.addEventListener('focus', showFocus);
  window.addEventListener('blur', showFocus);

  // A tap or a click on the play area gives the field the focus, unless it
  // made a selection; at the pause it is the key. A finger's tap acts on its
  // own release, as a keypad key does, so that another finger resting on the
  // screen does not stop it (the browser sends no click then); its click,
  // after the mouse events the browser makes of the tap, only gives the
  // field the focus back.
  function focusField() {
    if (String(getSelection()) === '')
      field.focus();
  }
  function tapPlace() {
    if (atPause())
      onKeys(' ');
    focusField();
  }
  place.addEventListener('pointerup', (event) => {
    if (event.pointerType === 'touch')
      tapPlace();
  });
  place.addEventListener('click', (event) => (event.pointerType === 'touch' ? focusField() : tapPlace()));

  takeKeypad(keypad, onKeys);

  // The first touch on any device brings up the keypad.
  window.addEventListener('pointerdown', (event) => {
    if (event.pointerType !== 'touch' || document.body.classList.contains('touched'))
      return;
    document.body.classList.add('touched');
    setInputMode();
  });
  matchMedia('(pointer: coarse)').addEventListener('change', setInputMode);

  // Asking whether the keypad shows, and focusing, need the page's style
  // (and scrolling the field into view, its layout, which is not needed: the
  // field is in the drill's place): the page asks for them once its first
  // question is painted. Until then the page shows as it does with the
  // focus.
  function takeFocus() {
    setInputMode();
    if (document.activeElement === document.body || document.activeElement === null)
      field.focus({ preventScroll: true });
    showFocus();
  }
  return { keypadShown, takeFocus };
}
