// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// The page's input: the keys of a keyboard, text that comes without a key
// (a paste, dictation, handwriting, a phone keyboard, an input method's
// composition), the page's keypad and taps, handed as they come to the
// input model (input_model.js), whose rules say what reaches the drill and
// when. A module of the page's.
//
// The keys go to a field of their own, a textarea that is not seen but has
// the focus: it gives the page its keyboard and its input method, and a
// screen reader its name. Keys pressed while the focus is elsewhere on the
// page reach it too, except Tab, which moves the focus, a copy of selected
// text, and Enter and Space on a link, a button or a summary, which act
// there.
//
// Each keypad key acts on its own pointer's press and release, not on a
// click, which the browser never sends while two touches overlap; the
// pointer is captured by its key, so that a release is told apart as over
// the key or off it. The answer field keeps the text an input method has
// typed on the line, so that a recomposition or an autocorrect finds the
// text it replaces. A paste reaches the drill wherever on the page it is
// made.

// Whether TARGET is a field of its own, other than the answer field.
const otherField = (target, field) =>
  target !== field && target.closest && target.closest('input, textarea, select, [contenteditable]') !== null;

// Where a key was pressed, as the input model names it.
function keyTarget(target, field) {
  if (target === field)
    return 'field';
  if (otherField(target, field))
    return 'other';
  return target.closest && target.closest('a, button, summary') ? 'control' : 'page';
}

const selected = () => String(getSelection()) !== '';

// The keypad's pointer events and clicks, to MODEL, each with its key's
// name (a digit, erase, send).
function takeKeypad(keypad, model) {
  const keyOf = (event) => {
    const button = event.target.closest && event.target.closest('button');
    return button && keypad.contains(button) ? button : null;
  };
  const pressed = new Map(); // the key each pointer pressed, by its id
  keypad.addEventListener('pointerdown', (event) => {
    const button = keyOf(event);
    if (!button)
      return;
    if (event.button === 0) {
      pressed.set(event.pointerId, button);
      if (button.setPointerCapture)
        button.setPointerCapture(event.pointerId);
    }
    model.keypad({ type: 'pointerdown', pointerId: event.pointerId, key: button.dataset.key, button: event.button });
  });
  // A release over the key it began on types it; elsewhere, or a press the
  // browser took back, types nothing.
  keypad.addEventListener('pointerup', (event) => {
    const over = document.elementFromPoint(event.clientX, event.clientY);
    const button = pressed.get(event.pointerId);
    pressed.delete(event.pointerId);
    model.keypad({ type: 'pointerup', pointerId: event.pointerId,
      over: button !== undefined && over !== null && over.closest('button') === button });
  });
  for (const type of ['pointercancel', 'lostpointercapture']) {
    keypad.addEventListener(type, (event) => {
      pressed.delete(event.pointerId);
      model.keypad({ type, pointerId: event.pointerId });
    });
  }
  keypad.addEventListener('click', (event) => {
    const button = keyOf(event);
    if (button)
      model.keypad({ type: 'click', key: button.dataset.key, detail: event.detail });
  });
  // A press on the keypad leaves the focus where it was, on the field.
  keypad.addEventListener('mousedown', (event) => event.preventDefault());
}

// Starts taking input. FIELD takes the keys; PLACE is the play area (a tap
// there gives the field the focus, and at the pause is the key); KEYPAD the
// page's keypad; HINT the line shown while the field lacks the focus; MODEL
// the input model (input_model.js), which is handed every event and says
// what reaches the drill. Returns keypadShown(), whether the page's keypad
// shows, and takeFocus(), which gives the field the focus unless something
// else has it.
function startInput({ field, place, keypad, hint, model }) {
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

  document.addEventListener('keydown', (event) => {
    if (event.defaultPrevented)
      return;
    const target = keyTarget(event.target, field);
    const taken = model.key({
      key: event.key, repeat: event.repeat, ctrlKey: event.ctrlKey, altKey: event.altKey, metaKey: event.metaKey,
      isComposing: event.isComposing, keyCode: event.keyCode, target, selected: selected(),
    });
    if (!taken)
      return;
    event.preventDefault();
    if (target === 'page')
      field.focus();
  });

  // The answer field's text events, each with the field's text after it and
  // where the input method's caret stands in it.
  const fieldEvent = (event) => model.field({
    type: event.type, inputType: event.inputType, data: event.data, isComposing: event.isComposing,
    cancelable: event.cancelable, value: field.value, caret: field.selectionEnd,
  });
  field.addEventListener('beforeinput', (event) => {
    if (fieldEvent(event))
      event.preventDefault();
  });
  for (const type of ['input', 'compositionstart', 'compositionupdate', 'compositionend'])
    field.addEventListener(type, fieldEvent);
  document.addEventListener('paste', (event) => {
    if (otherField(event.target, field))
      return;
    event.preventDefault();
    model.paste(event.clipboardData ? event.clipboardData.getData('text/plain') : '');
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
  // made a selection; at the pause it is the key (the model's rules). The
  // selection as the press began tells a click on a selection from a drag
  // that made one.
  let pressSelection = '';
  place.addEventListener('pointerdown', () => {
    pressSelection = String(getSelection());
  });
  const onPlace = (event) => {
    if (model.place({ type: event.type, pointerType: event.pointerType, selection: String(getSelection()),
      pressSelection }))
      field.focus();
  };
  place.addEventListener('pointerup', onPlace);
  place.addEventListener('click', onPlace);

  takeKeypad(keypad, model);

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

export { startInput };
