// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// What the page shows of the drill: the screen, and the log a screen reader
// reads. A module of the page's.
//
// The screen draws the page's terminal (terminal.js), whose lines and
// cursor it shows: as the page's own text, in one element whose lines the
// browser wraps at spaces, each line a text node, never parsed as HTML. It
// draws once for each burst of writes, when the burst is over (in a
// microtask), not at each byte: so a paste of any length is drawn once, and
// the first question is drawn before the first frame without a layout. On
// the screen only, the spaces inside a product ("7 * 8 = 56", "7 * 8 =")
// are no-break spaces, so that a product is never split across two lines;
// text copied from the screen has plain spaces again. The caret is drawn by
// the style sheet, an empty element at the cursor's column, hidden from
// screen readers: no character of it enters the text.
//
// A screen reader reads the drill in the log alone: the screen is hidden
// from it (aria-hidden in index.html), so that the transcript stands once in
// the page's accessibility tree. The log has the drill's lines and the
// page's own hints and notices; the line being typed is the answer field's
// description (page.js), from the screen's current line.

const NO_BREAK_SPACE = '\u00a0';
// A product as the drill writes it: "7 * 8", "7 * 8 =", "7 * 8 = 56", and
// the blank after its "=" while its answer is being typed.
const PRODUCT = /\d \* \d(?: =(?: \d*)?)?/g;

// The text of a line as the screen draws it.
function drawnLine(text) {
  return text.replace(PRODUCT, (product) => product.replace(/ /g, NO_BREAK_SPACE));
}

class DrillScreen {
  // ELEMENT holds the text of TERMINAL, whose lines it draws.
  constructor(element, terminal) {
    this.element = element;
    this.terminal = terminal;
    this.drawn = 0;        // the terminal's lines finished when last drawn
    this.nodes = [];       // the text nodes of the lines above the cursor's
    this.drawing = false;
    this.scrolling = false;
    this.before = document.createTextNode('');
    this.caret = document.createElement('span');
    this.caret.className = 'caret';
    this.caret.setAttribute('aria-hidden', 'true');
    this.after = document.createTextNode('');
    element.replaceChildren(this.before, this.caret, this.after);
    element.addEventListener('copy', (event) => this.copy(event));
  }

  // The terminal has been written to: it is drawn once the writes of now
  // are all done.
  changed() {
    if (this.drawing)
      return;
    this.drawing = true;
    queueMicrotask(() => {
      this.drawing = false;
      this.draw();
      this.scrollToEnd();
    });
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

  // The lines finished since the last draw go above as text nodes of their
  // own, those the terminal no longer keeps go, and the cursor's line is
  // drawn again.
  draw() {
    const { lines, finished } = this.terminal;
    const fresh = Math.min(finished - this.drawn, lines.length);
    this.drawn = finished;
    if (fresh > 0) {
      const nodes = lines.slice(lines.length - fresh).map((line) => document.createTextNode(drawnLine(line) + '\n'));
      this.before.before(...nodes);
      this.nodes.push(...nodes);
    }
    while (this.nodes.length > lines.length)
      this.nodes.shift().remove();
    this.drawCursorLine();
  }

  // The cursor's line, up to the cursor before the caret, and any text after
  // it beyond.
  drawCursorLine() {
    const { head, tail } = this.terminal.cursorLine();
    const whole = drawnLine(head + tail);
    if (this.before.data !== whole.slice(0, head.length))
      this.before.data = whole.slice(0, head.length);
    if (this.after.data !== whole.slice(head.length))
      this.after.data = whole.slice(head.length);
  }

  // The cursor's line, as shown (plain spaces, no blanks at its end): from
  // the terminal, which has it at once, where the drawn text has it only
  // once the writes of now are done.
  currentLine() {
    const { head, tail } = this.terminal.cursorLine();
    return (head + tail).trimEnd();
  }

  // The line above the cursor's, as the drill wrote it.
  previousLine() {
    const { lines } = this.terminal;
    return lines.length > 0 ? lines[lines.length - 1] : '';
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

export { DrillScreen, spokenLine, ReaderLog };
