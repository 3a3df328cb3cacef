// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// The drill's standard streams and its pause key, in a web page: an emscripten
// library (--js-library) that stands in for the C library's writes and reads
// and hands them to the page's terminal, Module.terminal (the line
// discipline, line_discipline.js). A read waits for the terminal with
// Asyncify, so the drill's own code reads as it does on a console; these
// imports that wait (the read, the settle time before the pause and the
// pause) must be listed in ASYNCIFY_IMPORTS with their module names.

mergeInto(LibraryManager.library, {
  // Every write goes to the terminal at once, as the program makes it, so that
  // an open question line shows before its answer is typed. Standard output
  // and standard error share the one terminal, as on a console.
  fd_write__sig: 'iiiii',
  fd_write: function (fd, iov, iovcnt, pnum) {
    var written = 0;
    for (var i = 0; i < iovcnt; i++) {
      var base = HEAPU32[(iov >> 2) + 2 * i];
      var length = HEAPU32[(iov >> 2) + 2 * i + 1];
      if (length > 0)
        Module['terminal'].write(HEAPU8.slice(base, base + length));
      written += length;
    }
    HEAPU32[pnum >> 2] = written;
    return 0;
  },

  // Reads what the terminal gives: at most one line, as a terminal in line
  // mode does, and nothing at all for end of input. Waits until it has it.
  fd_read__sig: 'iiiii',
  fd_read: function (fd, iov, iovcnt, pnum) {
    return Asyncify.handleSleep(function (wakeUp) {
      var room = 0;
      for (var i = 0; i < iovcnt; i++)
        room += HEAPU32[(iov >> 2) + 2 * i + 1];
      Module['terminal'].read(room, function (bytes) {
        var done = 0;
        for (var i = 0; i < iovcnt && done < bytes.length; i++) {
          var base = HEAPU32[(iov >> 2) + 2 * i];
          var length = Math.min(HEAPU32[(iov >> 2) + 2 * i + 1], bytes.length - done);
          HEAPU8.set(bytes.subarray(done, done + length), base);
          done += length;
        }
        HEAPU32[pnum >> 2] = done;
        wakeUp(0);
      });
    });
  },

  // Waits out the settle time before the pause, SETTLE_MS as the drill
  // has it, dropping what is typed meanwhile and what was typed before.
  shumezimi_discard_input__sig: 'vi',
  shumezimi_discard_input: function (settleMs) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['terminal'].discardInput(settleMs, function () {
        wakeUp(0);
      });
    });
  },

  shumezimi_wait_for_key__sig: 'v',
  shumezimi_wait_for_key: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['terminal'].waitForKey(function () {
        wakeUp(0);
      });
    });
  },
});
