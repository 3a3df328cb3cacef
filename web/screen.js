// SPDX-License-Identifier: BSD-2-Clause
//
// What the page shows of the drill: the screen, and the log a screen reader
// reads. A plain script of the page; its names are the page's globals.
//
// The screen keeps what a terminal would show for the bytes written to it,
// as lines of characters with a cursor on the last line (the drill never
// moves it up): a carriage return goes back to the line's start, a backspace
// one column back, a tab to the next tab stop, and a character written over
// another replaces it, so that an erase ("\b \b") takes the character away.
// It draws them as the page's own text, in one element whose lines the
// browser wraps at spaces: each line a text node, never parsed as HTML. On
// the screen only, the spaces inside a product ("7 * 8 = 56", "7 * 8 =")
// are no-break spaces, so that a product is never split across two lines;
// text copied from the screen has plain spaces again. The caret is drawn by
// the style sheet, an empty element after the cursor's column, hidden from
// screen readers: no character of it enters the text.
//
// A screen reader reads the drill in the log alone: the screen is hidden
// from it (aria-hidden in index.html), so that the transcript stands once in
// the page's accessibility tree. The log has the drill's lines and the
// page's own hints and notices; the line being typed is the answer field's
// description (page.js), from the screen's current line.
'use strict';

const NO_BREAK_SPACE = '\u00a0';
// A product as the drill writes it: "7 * 8", "7 * 8 =", "7 * 8 = 56", and
// the blank after its "=" while its answer is being typed.
const PRODUCT = /\d \* \d(?: =(?: \d*)?)?/g;

// The text of a line as the screen draws it.
function drawnLine(text) {
  return text.replace(PRODUCT, (product) => product.replace(/ /g, NO_BREAK_SPACE));
}

class DrillScreen {
  // ELEMENT holds the text; at most MAX_LINES lines are kept.
  constructor(element, maxLines) {
    this.element = element;
    this.maxLines = maxLines;
    this.decoder = new TextDecoder();
    this.line = [];     // the last line's characters, one code point each
    this.column = 0;    // the cursor's column in it
    this.done = [];     // the text nodes of the lines above it
    this.scrolling = false;
    this.before = document.createTextNode('');
    this.caret = document.createElement('span');
    this.caret.className = 'caret';
    this.caret.setAttribute('aria-hidden', 'true');
    this.after = document.createTextNode('');
    element.replaceChildren(this.before, this.caret, this.after);
    element.addEventListener('copy', (event) => this.copy(event));
  }

  // Shows bytes, given as a string of one character each.
  write(latin1) {
    const bytes = Uint8Array.from(latin1, (c) => c.charCodeAt(0));
    for (const char of this.decoder.decode(bytes, { stream: true }))
      this.put(char);
    this.drawLastLine();
    this.scrollToEnd();
  }

  // Brings the last line into view before the next frame is painted, once
  // for all the writes before it: asking for the height at each write would
  // lay the page out each time.
  scrollToEnd() {
    if (this.scrolling)
      return;
    this.scrolling = true;
    requestAnimationFrame(() => {
      this.scrolling = false;
      this.element.scrollTop = this.element.scrollHeight;
    });
  }

  // One character, as a terminal takes it.
  put(char) {
    switch (char) {
    case '\n':
      this.newLine();
      break;
    case '\r':
      this.column = 0;
      break;
    case '\b':
      this.column = Math.max(0, this.column - 1);
      break;
    case '\t':
      this.column = (this.column | 7) + 1;
      break;
    default:
      if (char < ' ' || char === '\x7f')
        break;
      while (this.line.length < this.column)
        this.line.push(' ');
      this.line[this.column] = char;
      this.column += 1;
    }
  }

  // The last line is done: it goes above as a text node of its own, and a
  // new one begins with the cursor in the same column, as on a terminal.
  newLine() {
    const node = document.createTextNode(drawnLine(this.line.join('').trimEnd()) + '\n');
    this.element.insertBefore(node, this.before);
    this.done.push(node);
    if (this.done.length >= this.maxLines)
      this.done.shift().remove();
    this.line = [];
  }

  // The last line, up to the cursor (blanks up to it too) before the caret,
  // and any text after it beyond.
  drawLastLine() {
    const upToCursor = this.line.slice(0, this.column);
    while (upToCursor.length < this.column)
      upToCursor.push(' ');
    const head = upToCursor.join('');
    const whole = drawnLine(head + this.line.slice(this.column).join('').trimEnd());
    if (this.before.data !== whole.slice(0, head.length))
      this.before.data = whole.slice(0, head.length);
    if (this.after.data !== whole.slice(head.length))
      this.after.data = whole.slice(head.length);
  }

  // The cursor's line, as shown (plain spaces, no blanks at its end).
  currentLine() {
    return (this.before.data + this.after.data).replaceAll(NO_BREAK_SPACE, ' ').trimEnd();
  }

  // The line above the cursor's, as the drill wrote it.
  previousLine() {
    const last = this.done[this.done.length - 1];
    return last ? last.data.replaceAll(NO_BREAK_SPACE, ' ').trimEnd() : '';
  }

  // A copy of the screen's text has plain spaces.
  copy(event) {
    const selected = String(document.getSelection());
    if (selected === '' || !event.clipboardData)
      return;
    event.clipboardData.setData('text/plain', selected.replaceAll(NO_BREAK_SPACE, ' '));
    event.preventDefault();
  }
}

// A line of the drill as a screen reader is given it: the times sign as
// the Albanian word for times.
const spokenLine = (text) => text.replace(/(\d) \* (\d)/g, '$1 here $2').trim();

// The log a screen reader reads: the drill's lines, as they come, each one
// once it is complete or the drill waits on it, and the page's own hints
// and notices as they show. The lines that match ENGLISH are marked as
// English; the oldest go beyond MAX_ENTRIES.
class ReaderLog {
  constructor(element, maxEntries, english) {
    this.element = element;
    this.maxEntries = maxEntries;
    this.english = english;
    this.line = '';
  }

  // The drill's output, as text.
  take(text) {
    for (const char of text) {
      if (char === '\n') {
        this.add(this.line);
        this.line = '';
      } else {
        this.line += char;
      }
    }
  }

  // A line left open (a question, a prompt), once the drill waits on it.
  flush() {
    this.add(this.line);
    this.line = '';
  }

  add(text) {
    if (text.trim() === '')
      return;
    const entry = document.createElement('p');
    entry.textContent = spokenLine(text);
    if (this.english.test(text))
      entry.lang = 'en';
    this.element.append(entry);
    while (this.element.childElementCount > this.maxEntries)
      this.element.firstElementChild.remove();
  }
}
