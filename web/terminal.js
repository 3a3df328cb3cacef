// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// What a terminal shows for the bytes written to it, with no page in it:
// lines of characters and a cursor on the last line (the drill never moves
// it up). The bytes are UTF-8; each character takes one column, an emoji
// too, as in a terminal in UTF-8 mode. A carriage return goes back to the
// line's start, a backspace one column back (never before the start), a tab
// to the next tab stop (every eighth column), a newline down a line in the
// same column, and a character written over another replaces it, so that an
// erase ("\b \b") leaves a blank; other control characters take no column.
// Blanks at a line's end are not kept: a terminal shows them as nothing.
//
// The one model of the page's terminal: the line discipline asks it the
// cursor's column (erasing a tab goes back to where the tab began), and the
// screen draws its lines. Writing costs a constant time for each byte, so
// that a long paste is echoed in time growing with its length. A module,
// the same in the page and under node, where its tests run:
//
//   const terminal = new Terminal(500);   // keeps the last 500 lines
//   terminal.write('7 * 8 = ');           // bytes, one character each
//   terminal.column;                      // 8
//   terminal.cursorLine();                // { head: '7 * 8 = ', tail: '' }

const TAB_STOP = 8;

class Terminal {
  // At most MAX_LINES lines are kept, the cursor's among them.
  constructor(maxLines = Infinity) {
    this.maxLines = maxLines;
    this.lines = [];     // the lines above the cursor's, oldest first, as text
    this.finished = 0;   // lines that have gone above, ever (the kept and the dropped)
    this.line = [];      // the cursor's line, one character each
    this.column = 0;     // the cursor's column in it
    // A UTF-8 sequence not yet whole: its code point so far, the bytes
    // still to come, and the bounds of the next one.
    this.codePoint = 0;
    this.needed = 0;
    this.lower = 0x80;
    this.upper = 0xbf;
  }

  // Bytes, as a string of one character each.
  write(bytes) {
    for (let i = 0; i < bytes.length; i++)
      this.take(bytes.charCodeAt(i));
  }

  // One byte: UTF-8 decoded as the Encoding Standard does, a malformed
  // sequence shown as U+FFFD.
  take(byte) {
    if (this.needed === 0) {
      if (byte < 0x80)
        this.put(byte);
      else if (byte >= 0xc2 && byte <= 0xdf)
        this.begin(1, byte & 0x1f, 0x80, 0xbf);
      else if (byte >= 0xe0 && byte <= 0xef)
        this.begin(2, byte & 0x0f, byte === 0xe0 ? 0xa0 : 0x80, byte === 0xed ? 0x9f : 0xbf);
      else if (byte >= 0xf0 && byte <= 0xf4)
        this.begin(3, byte & 0x07, byte === 0xf0 ? 0x90 : 0x80, byte === 0xf4 ? 0x8f : 0xbf);
      else
        this.put(0xfffd);
      return;
    }
    if (byte < this.lower || byte > this.upper) {
      // The sequence is cut short: U+FFFD for it, and the byte starts anew.
      this.needed = 0;
      this.put(0xfffd);
      this.take(byte);
      return;
    }
    this.codePoint = (this.codePoint << 6) | (byte & 0x3f);
    this.lower = 0x80;
    this.upper = 0xbf;
    this.needed -= 1;
    if (this.needed === 0)
      this.put(this.codePoint);
  }

  begin(needed, bits, lower, upper) {
    this.needed = needed;
    this.codePoint = bits;
    this.lower = lower;
    this.upper = upper;
  }

  // One character, by its code point, as a terminal takes it.
  put(code) {
    switch (code) {
    case 0x0a:
      this.newLine();
      return;
    case 0x0d:
      this.column = 0;
      return;
    case 0x08:
      this.column = Math.max(0, this.column - 1);
      return;
    case 0x09:
      this.column = (Math.floor(this.column / TAB_STOP) + 1) * TAB_STOP;
      return;
    default:
      if (code < 0x20 || code === 0x7f)
        return;
      while (this.line.length < this.column)
        this.line.push(' ');
      this.line[this.column] = String.fromCodePoint(code);
      this.column += 1;
    }
  }

  // The cursor's line goes above, and a new one begins below it with the
  // cursor in the same column.
  newLine() {
    this.lines.push(this.line.join('').trimEnd());
    this.finished += 1;
    if (this.lines.length >= this.maxLines)
      this.lines.shift();
    this.line = [];
  }

  // The cursor's line: its text up to the cursor, blanks up to it too (after
  // a tab, say), and the text after the cursor.
  cursorLine() {
    const head = this.line.slice(0, this.column);
    while (head.length < this.column)
      head.push(' ');
    return { head: head.join(''), tail: this.line.slice(this.column).join('').trimEnd() };
  }

  // All the lines kept, the cursor's last, with no blanks at their ends.
  shown() {
    return this.lines.concat([this.line.join('').trimEnd()]);
  }
}

export { Terminal };
