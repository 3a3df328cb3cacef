// SPDX-License-Identifier: BSD-2-Clause
//
// The web page in headless Chromium, driven with puppeteer-core. Each session
// is typed into the page's terminal key by key, and what the terminal shows
// is compared byte for byte with what a pseudo-terminal shows when the same
// keys are typed to the console build (terminal_reference), with the clock
// pinned to the same second on both sides and the console build given the
// page's generator. Every wait is bounded.
//
//   node page_test.js --page INDEX_HTML --chromium CHROMIUM
//     --reference TERMINAL_REFERENCE --program SHUMEZIMI --preload LIBRARIES
//     --screenshot PNG --scratch DIR
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const { pathToFileURL } = require('node:url');
const browsers = require('./browsers.js');
const { readOptions, END_NOTICE, KEYS, questions, playOnConsole, withEndLine } = require('./drill_session.js');

const opts = readOptions(['page', 'chromium', 'reference', 'program', 'preload', 'screenshot', 'scratch']);
const SECONDS = 1766217600;          // the pinned clock, in whole seconds
const STEP_BOUND = 5000;             // for each wait in the page
const TEST_BOUND = 60000;

const QUESTIONS = questions(SECONDS);
const right = (i) => String(QUESTIONS[i].product);
const wrong = (i) => String(QUESTIONS[i].product + 1);

// Keys, written as the bytes the terminal sends for them: those every browser
// test types, and the other controls and an arrow key, which only this one does.
const { ENTER, BACKSPACE, CTRL_C, CTRL_D } = KEYS;
const CTRL_U = '\x15';
const CTRL_BACKSLASH = '\x1c';
const CTRL_H = '\x08';
const CTRL_J = '\x0a';
const CTRL_Q = '\x11';
const CTRL_S = '\x13';
const CTRL_W = '\x17';
const CTRL_Z = '\x1a';
const ARROW_UP = '\x1b[A';

// A step pasted into the page instead of typed (a tab, a long line): the
// console build still gets its keys one at a time. A step may also be a list
// of parts, typed and pasted in turn.
const pasted = (text) => ({ paste: text });
const keysOf = (step) => (Array.isArray(step) ? step.map(keysOf).join('') : typeof step === 'string' ? step : step.paste);

// Pastes text into the terminal, as the browser does on Ctrl-V.
async function paste(page, text) {
  await page.evaluate((data) => {
    const transfer = new DataTransfer();
    transfer.setData('text/plain', data);
    document.querySelector('.xterm-helper-textarea')
      .dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true }));
  }, text);
}

// Presses the keys of one step in the page, one at a time; Tab, which moves
// the focus on a page, comes in a paste.
async function typeKeys(page, step) {
  if (Array.isArray(step)) {
    for (const part of step)
      await typeKeys(page, part);
    return;
  }
  if (typeof step !== 'string') {
    await paste(page, step.paste);
    return;
  }
  const keys = step;
  for (let at = 0; at < keys.length;) {
    if (keys.startsWith(ARROW_UP, at)) {
      await page.keyboard.press('ArrowUp');
      at += ARROW_UP.length;
      continue;
    }
    const char = String.fromCodePoint(keys.codePointAt(at));
    at += char.length;
    const code = char.charCodeAt(0);
    if (char === ENTER) {
      await page.keyboard.press('Enter');
    } else if (char === BACKSPACE) {
      await page.keyboard.press('Backspace');
    } else if (char === '\t') {
      await paste(page, '\t');
    } else if (code < 0x20) {
      await page.keyboard.down('Control');
      await page.keyboard.press(String.fromCharCode(code + 0x40).toLowerCase());
      await page.keyboard.up('Control');
    } else {
      await page.keyboard.type(char);
    }
  }
}

const pageStatus = (page) =>
  page.evaluate(() => ({ ...window.shumezimiPage }));

// Waits until the drill has come to wait again (or ended) after the given
// count of waits.
async function waitForDrill(page, waits) {
  await page.waitForFunction(
    (w) => window.shumezimiPage && window.shumezimiPage.waits > w &&
      ['line', 'key', 'ended'].includes(window.shumezimiPage.state),
    { timeout: STEP_BOUND }, waits);
  return pageStatus(page);
}

// Plays the steps in the page's current drill, each once the drill waits, and
// returns what the terminal showed from the drill's start, and where each
// step was typed.
async function playOnPage(page, steps, from, type = typeKeys) {
  let now = await waitForDrill(page, from.waits);
  const base = from.shown;
  const marks = [];
  for (const keys of steps) {
    assert.notEqual(now.state, 'ended', 'the drill ended before the keys ' + JSON.stringify(keys));
    marks.push(now.shown.length - base);
    await type(page, keys);
    now = await waitForDrill(page, now.waits);
  }
  return { shown: now.shown.slice(base), marks, status: now };
}

// What the console build shows on a terminal for the same steps, typed when
// it has shown as much as the page had; a pasted step is typed key by key.
function consoleFor(steps, marks) {
  return playOnConsole(opts, SECONDS, steps.map(keysOf), marks);
}

let browser;
let server;
let httpUrl;

// Opens the page in a fresh context with the clock pinned; every request but
// the page itself is refused and recorded, and so are the page's errors.
// Unless told not to, waits until xterm.js has taken over from the plain text
// the page shows first.
async function openPage(url, viewport = { width: 800, height: 600 }, { startedTerminal = true, before } = {}) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.setDefaultTimeout(STEP_BOUND);
  await page.setViewport(viewport);
  const trouble = { requests: [], errors: [] };
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (request.url() === url || request.url().startsWith('data:')) {
      request.continue();
    } else {
      trouble.requests.push(request.url());
      request.abort();
    }
  });
  page.on('pageerror', (error) => trouble.errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error')
      trouble.errors.push(message.text());
  });
  await page.evaluateOnNewDocument((ms) => { Date.now = () => ms; }, SECONDS * 1000 + 250);
  // Anything the page's Content-Security-Policy blocks is one of its errors.
  await page.evaluateOnNewDocument(() => document.addEventListener('securitypolicyviolation', (event) =>
    console.error('securitypolicyviolation: ' + event.violatedDirective + ' ' + event.blockedURI)));
  if (before)
    await before(page);
  await page.goto(url, { waitUntil: 'load', timeout: STEP_BOUND });
  if (startedTerminal)
    await page.waitForFunction(() => window.shumezimiPage.cols > 0, { timeout: STEP_BOUND });
  return { page, context, trouble };
}

async function closePage({ context, trouble }) {
  await context.close();
  assert.deepEqual(trouble.requests, [], 'the page asked for something besides itself');
  assert.deepEqual(trouble.errors, [], 'the page reported errors');
}

// Plays a whole drill from the page's start on the page and on the console
// build, and checks that the page showed exactly what the terminal showed,
// then the end line. Returns both.
// The console can be given other keys (those before an interrupt only: its
// terminal would echo the rest).
async function compareSession(page, steps, expectedEnding, consoleSteps = steps) {
  const played = await playOnPage(page, steps, { shown: 0, waits: 0 });
  const reference = await consoleFor(consoleSteps, played.marks);
  assert.equal(played.status.state, 'ended', 'the drill did not end');
  assert.equal(reference.ending, expectedEnding);
  assert.equal(played.shown, withEndLine(reference.shown));
  return { played, reference };
}

before(async () => {
  fs.rmSync(opts.scratch, { recursive: true, force: true });
  fs.mkdirSync(opts.scratch, { recursive: true });
  // The site the page is in, served as a web host would.
  server = browsers.siteServer(path.dirname(opts.page));
  await browsers.listenOnLoopback(server);
  httpUrl = 'http://127.0.0.1:' + server.address().port + '/';
  browser = await browsers.launchChromium(opts.chromium, opts.scratch);
});

after(async () => {
  if (browser)
    await browser.close();
  if (server)
    server.close();
});

// A line of the given length in bytes, its line end included: blanks, then
// the answer.
const longLine = (bytes, answer) => ' '.repeat(bytes - answer.length - 1) + answer + ENTER;

// The ten answers of an attempt, right for the questions in the set.
const answers = (rightOnes) => QUESTIONS.map((q, i) => (rightOnes.has(i) ? right(i) : wrong(i)));
const FIRST_SEVEN = new Set([0, 1, 2, 3, 4, 5, 6]);

describe('the page', { timeout: 4 * TEST_BOUND }, () => {
  test('a full attempt with right and wrong answers, the score line, the pause and the end line',
    { timeout: TEST_BOUND }, async () => {
      const opened = await openPage(httpUrl);
      const { page } = opened;

      // The terminal has focus from the start, and its text is in the DOM,
      // for a screen reader too: in the page's log.
      await waitForDrill(page, 0);
      await page.waitForFunction(() => document.activeElement &&
        document.activeElement.classList.contains('xterm-helper-textarea'), { timeout: STEP_BOUND });
      await page.waitForFunction(() => {
        const log = document.querySelector('[role="log"]');
        return log !== null && /Zgjidhe :/.test(log.textContent) && /\d here \d =/.test(log.textContent);
      }, { timeout: STEP_BOUND });

      assert.equal(await page.title(), 'shumezimi - ushtrime me tabelen e shumezimit');

      const steps = answers(FIRST_SEVEN).map((a) => a + ENTER).concat(['1' + ENTER]);
      const played = await playOnPage(page, steps, { shown: 0, waits: 0 });
      assert.ok(played.shown.includes('\r\n7 prej 10 4 \r\n'), 'no score line for seven right answers');
      assert.ok(played.shown.endsWith('\r\nFaliminderit!\r\nPress any key to continue . . . '));
      assert.equal(played.status.state, 'key');

      // The pause waits for a key: nothing comes without one.
      await new Promise((resolve) => setTimeout(resolve, 400));
      const waiting = await pageStatus(page);
      assert.equal(waiting.state, 'key');
      assert.equal(waiting.shown, played.shown);
      const rows = await page.evaluate(() => document.querySelector('.xterm-rows').textContent);
      assert.ok(rows.includes('7 prej 10 4'), 'the score line is not in the DOM');

      // One key, not echoed, no Enter.
      await typeKeys(page, 'x');
      const ended = await waitForDrill(page, waiting.waits);
      assert.equal(ended.state, 'ended');
      assert.equal(ended.shown, played.shown + '\r\n' + END_NOTICE);

      const reference = await consoleFor(steps.concat(['x']), played.marks.concat([played.shown.length]));
      assert.equal(reference.ending, 'exit 0');
      assert.equal(ended.shown, withEndLine(reference.shown));

      // A picture of the finished attempt, checked to be no blank page.
      await page.waitForFunction((line) => document.querySelector('.xterm-rows').textContent.includes(line),
        { timeout: STEP_BOUND }, END_NOTICE.split('\r\n')[1]);
      await page.screenshot({ path: opts.screenshot });
      const picture = fs.readFileSync(opts.screenshot).toString('base64');
      const blank = await page.evaluate(async (data) => {
        const image = new Image();
        image.src = 'data:image/png;base64,' + data;
        await image.decode();
        const canvas = document.createElement('canvas');
        canvas.width = image.width;
        canvas.height = image.height;
        const context = canvas.getContext('2d');
        context.drawImage(image, 0, 0);
        const pixels = context.getImageData(0, 0, image.width, image.height).data;
        const background = pixels.slice(pixels.length - 4 * Math.floor(image.width / 2), pixels.length - 4 * Math.floor(image.width / 2) + 3);
        let bright = 0;
        let differing = 0;
        for (let i = 0; i < pixels.length; i += 4) {
          const sum = pixels[i] + pixels[i + 1] + pixels[i + 2];
          if (sum > 600)
            bright += 1;
          if (Math.abs(pixels[i] - background[0]) + Math.abs(pixels[i + 1] - background[1]) + Math.abs(pixels[i + 2] - background[2]) > 60)
            differing += 1;
        }
        return { width: image.width, height: image.height, bright, differing };
      }, picture);
      assert.equal(blank.width, 800);
      assert.equal(blank.height, 600);
      const share = blank.differing / (blank.width * blank.height);
      assert.ok(share > 0.01 && share < 0.5, 'the screenshot looks blank: ' + JSON.stringify(blank));
      assert.ok(blank.bright > 1000, 'no light text in the screenshot: ' + JSON.stringify(blank));

      // A tap on the terminal, as on a touch screen, gives it the focus back
      // (after the picture, which shows the page as on a desktop: a touch
      // brings up the keypad).
      await page.evaluate(() => document.activeElement.blur());
      assert.ok(await page.evaluate(() => !document.activeElement.classList.contains('xterm-helper-textarea')));
      const box = await (await page.$('#terminal')).boundingBox();
      await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
      await page.waitForFunction(() => document.activeElement &&
        document.activeElement.classList.contains('xterm-helper-textarea'), { timeout: STEP_BOUND });
      await closePage(opened);
    });

  // Sessions played on the page and on the console build alike.
  const sessions = [
    {
      name: 'a replay: all right, then all wrong typed ahead with the reply on the same line',
      steps: answers(new Set(QUESTIONS.keys())).map((a) => a + ENTER)
        .concat(['0' + ENTER, answers(new Set()).join(' ') + ' 7' + ENTER, ENTER]),
      ending: 'exit 0',
      check: (shown) => {
        assert.ok(shown.includes('\r\n10 prej 10 5!!\r\n'));
        assert.ok(shown.includes('\r\n0 prej 10 1\r\n'));
      },
    },
    {
      name: 'text that is not a number, at a question and at the replay prompt',
      steps: ['abc' + ENTER, '-' + ENTER, right(0) + ENTER, right(1) + 'abc' + ENTER]
        .concat(answers(new Set()).slice(2).map((a) => a + ENTER))
        .concat(['yes' + ENTER, '2' + ENTER, ARROW_UP]),
      ending: 'exit 0',
      check: (shown) => {
        assert.equal(shown.split('Ju lutem shkruani nje numer te plote.\r\n').length - 1, 4);
        assert.ok(shown.includes('\r\n2 prej 10 1\r\n'));
      },
    },
    {
      name: 'Backspace and Ctrl-U edit the line before it is sent, over tabs and keys shown as ^X too',
      steps: ['5' + BACKSPACE + BACKSPACE + BACKSPACE + right(0) + ENTER,
        '99' + CTRL_U + right(1) + '7' + BACKSPACE + ENTER,
        wrong(2) + 'x' + BACKSPACE + ENTER,
        '\t' + ARROW_UP + BACKSPACE + BACKSPACE + BACKSPACE + 'a\t' + BACKSPACE + BACKSPACE + BACKSPACE + right(3) + ENTER,
        CTRL_D],
      ending: 'exit 0',
      check: (shown) => {
        assert.ok(shown.includes('\b \b'));
        assert.ok(shown.includes('^[[A\b \b\b \b\b \b\b \b'));
        assert.equal(shown.split('\r\nsakte! ').length - 1, 3);
        assert.equal(shown.split('\r\njo e sakte! ').length - 1, 1);
      },
    },
    {
      name: 'a whole attempt and the reply typed ahead on one line, and Ctrl-D as the pause key',
      steps: [answers(FIRST_SEVEN).join(' ') + ' 1' + ENTER, CTRL_D],
      ending: 'exit 0',
      check: (shown) => assert.ok(shown.includes('\r\n7 prej 10 4 \r\n')),
    },
    {
      name: 'end of input at a question: Ctrl-D sends the line so far, then ends the input',
      steps: [right(0) + ENTER, right(1) + CTRL_D, CTRL_D],
      ending: 'exit 0',
      check: (shown) => {
        assert.ok(shown.endsWith('\r\nFaliminderit!\r\n' + END_NOTICE));
        assert.ok(!shown.includes('Press any key'));
      },
    },
    {
      name: 'Ctrl-C at a question ends the drill as an interrupt',
      steps: [right(0) + ENTER, '4' + CTRL_C],
      ending: 'signal 2',
      check: (shown) => assert.ok(shown.includes(' = 4^C\r\n' + END_NOTICE)),
    },
    {
      name: 'Ctrl-C at the pause ends it unechoed',
      steps: [answers(FIRST_SEVEN).join(' ') + ' 1' + ENTER, CTRL_C],
      ending: 'signal 2',
      check: (shown) => assert.ok(shown.endsWith('Press any key to continue . . . \r\n' + END_NOTICE)),
    },
    {
      name: 'lines of 1023, 1024, 1025 and 3000 bytes, read 1024 bytes at a time',
      steps: [pasted(longLine(1023, right(0))), pasted(longLine(1024, right(1))),
        pasted(longLine(1025, wrong(2))), pasted(longLine(3000, right(3))),
        pasted('0'.repeat(3000 - right(4).length - 1) + right(4) + ENTER), CTRL_D],
      ending: 'exit 0',
      check: (shown) => assert.equal(shown.split('\r\nsakte! ').length - 1, 4),
    },
    {
      name: 'UTF-8 text before a tab, both erased; an emoji erased as one column; Ctrl-H as text',
      steps: [['5', pasted('é€\t'), BACKSPACE + BACKSPACE + BACKSPACE + BACKSPACE + right(0) + ENTER],
        ['5', pasted('é\t'), BACKSPACE + 'x' + BACKSPACE + BACKSPACE + BACKSPACE + right(1) + ENTER],
        '5😀' + BACKSPACE + BACKSPACE + right(2) + ENTER,
        '5' + CTRL_H + BACKSPACE + BACKSPACE + right(3) + ENTER,
        '5' + CTRL_H + ENTER, CTRL_D],
      ending: 'exit 0',
      check: (shown) => {
        assert.equal(shown.split('\r\nsakte! ').length - 1, 4);
        assert.ok(shown.includes('5\xf0\x9f\x98\x80\b \b\b \b'), 'the emoji was not erased as one column');
        assert.ok(shown.includes('5^H\b \b\b \b\b \b'), 'Ctrl-H was not echoed as ^H');
      },
    },
    {
      name: 'Ctrl-J sends the line, Ctrl-W erases words, Ctrl-S and Ctrl-Q do nothing visible',
      steps: [right(0) + CTRL_J, '12 34' + CTRL_W + CTRL_W + right(1) + ENTER,
        '1' + CTRL_S + '2' + CTRL_Q + BACKSPACE + BACKSPACE + right(2) + ENTER, CTRL_D],
      ending: 'exit 0',
      check: (shown) => assert.equal(shown.split('\r\nsakte! ').length - 1, 3),
    },
    {
      name: 'Ctrl-\\ at a question ends the drill as a quit',
      steps: [right(0) + ENTER, '4' + CTRL_BACKSLASH],
      ending: 'signal 3',
      check: (shown) => assert.ok(shown.includes(' = 4^\\\r\n' + END_NOTICE)),
    },
    {
      name: 'Ctrl-C inside a paste: nothing of the paste after it counts',
      steps: [right(0) + ENTER, pasted('4' + CTRL_C + '2' + ENTER + ENTER)],
      consoleSteps: [right(0) + ENTER, '4' + CTRL_C],
      ending: 'signal 2',
      check: (shown) => assert.ok(shown.endsWith(' = 4^C\r\n' + END_NOTICE)),
    },
  ];
  for (const session of sessions) {
    test(session.name, { timeout: TEST_BOUND }, async () => {
      const opened = await openPage(httpUrl);
      const { played } = await compareSession(opened.page, session.steps, session.ending, session.consoleSteps);
      session.check(played.shown);
      await closePage(opened);
    });
  }

  // In the page the drill runs as soon as a key sends a line, so keys come
  // ahead of the pause only together, as in a paste: the reply, and then an
  // Enter and a letter that must not count as the pause key.
  test('keys typed ahead before the pause prompt do not end the pause', { timeout: TEST_BOUND }, async () => {
    const opened = await openPage(httpUrl);
    const { page } = opened;
    let now = await waitForDrill(page, 0);
    await typeKeys(page, answers(FIRST_SEVEN).join(' ') + ' ');
    await page.evaluate((text) => {
      const data = new DataTransfer();
      data.setData('text/plain', text);
      document.querySelector('.xterm-helper-textarea')
        .dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    }, '1\r\rx');
    now = await waitForDrill(page, now.waits);
    assert.equal(now.state, 'key');
    assert.ok(now.shown.includes(' 1\r\n\r\nx'), 'the paste was not echoed before the drill went on');
    assert.ok(now.shown.endsWith('\r\n7 prej 10 4 \r\n\r\nWanna try again? [0=Yes][1=No]\r\n\r\n' +
      'Faliminderit!\r\nPress any key to continue . . . '), JSON.stringify(now.shown.slice(-160)));
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal((await pageStatus(page)).state, 'key');
    await typeKeys(page, ENTER);
    const ended = await waitForDrill(page, now.waits);
    assert.equal(ended.shown, now.shown + '\r\n' + END_NOTICE);
    await closePage(opened);
  });

  test('after the end only Enter starts a new drill, from a fresh program', { timeout: TEST_BOUND }, async () => {
    const opened = await openPage(httpUrl);
    const { page } = opened;
    const first = await compareSession(page, [right(0) + ENTER, CTRL_D], 'exit 0');
    const endedAt = first.played.status;
    assert.equal(endedAt.drills, 1);

    // Other keys do nothing, not even an echo.
    await typeKeys(page, '5x ' + CTRL_D + BACKSPACE);
    await new Promise((resolve) => setTimeout(resolve, 300));
    const still = await pageStatus(page);
    assert.equal(still.state, 'ended');
    assert.equal(still.shown, endedAt.shown);
    assert.equal(still.drills, 1);

    // Enter starts the next drill below; it reads input anew although the
    // first one saw end of input, and asks the same questions, being seeded
    // in the same second.
    await typeKeys(page, ENTER);
    const steps = [wrong(0) + ENTER, right(1) + ENTER, CTRL_D];
    const second = await playOnPage(page, steps, { shown: 0, waits: still.waits });
    const all = await pageStatus(page);
    assert.equal(all.drills, 2);
    assert.equal(all.previous, still.shown + '\r\n', 'the first drill\'s record does not end with the Enter\'s line end');
    const reference = await consoleFor(steps, second.marks);
    assert.equal(second.shown, withEndLine(reference.shown));
    assert.ok(second.shown.startsWith('Zgjidhe :\r\n' + QUESTIONS[0].num + ' * ' + QUESTIONS[0].num2 + ' = '));
    await closePage(opened);
  });

  test('the one file, copied alone into an empty folder, works from file://', { timeout: TEST_BOUND }, async () => {
    const folder = fs.mkdtempSync(path.join(opts.scratch, 'alone-'));
    fs.copyFileSync(opts.page, path.join(folder, 'index.html'));
    assert.deepEqual(fs.readdirSync(folder), ['index.html']);
    const opened = await openPage(pathToFileURL(path.join(folder, 'index.html')).href);
    await compareSession(opened.page, [right(0) + ENTER, wrong(1) + ENTER, CTRL_D], 'exit 0');
    await closePage(opened);
  });

  test('the terminal fits a phone-sized window and follows the window', { timeout: TEST_BOUND }, async () => {
    const opened = await openPage(httpUrl, { width: 360, height: 640 });
    const { page } = opened;
    await waitForDrill(page, 0);
    const phone = await pageStatus(page);
    assert.ok(phone.cols >= 37, 'too narrow for the drill: ' + phone.cols + ' columns');
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth),
      'the page is wider than the window');
    await page.setViewport({ width: 1000, height: 700 });
    await page.waitForFunction((cols) => window.shumezimiPage.cols > cols, { timeout: STEP_BOUND }, phone.cols);
    await closePage(opened);
  });
});

// ---- The page in a child's hands: touch screens, sizes, keyboards, screen
// readers, motion, the settle time before the pause, the start.

const PHONE = { width: 360, height: 640, isMobile: true, hasTouch: true };
const PHONE_LANDSCAPE = { width: 640, height: 360, isMobile: true, hasTouch: true };
const TABLET = { width: 768, height: 1024, isMobile: true, hasTouch: true };
const DESKTOP = { width: 1920, height: 1080 };
const KEY_NAMES = ['0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'Fshi', 'Dergo'];
const TAP_TERMINAL = ' ';  // in a tapped step: a tap on the terminal; the console gets a blank
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The keypad's key with the given accessible name, found as a screen reader would.
const keypadKey = (page, name) => page.$('::-p-aria([name="' + name + '"][role="button"])');

// Taps the keys of one step on the keypad, as fast as the taps can come:
// digits, Fshi for Backspace, Dergo for Enter, TAP_TERMINAL on the terminal.
async function tapKeys(page, keys) {
  const names = { [BACKSPACE]: 'Fshi', [ENTER]: 'Dergo' };
  for (const char of keys) {
    const element = char === TAP_TERMINAL ? await page.$('#terminal') : await keypadKey(page, names[char] || char);
    assert.ok(element, 'no key on the keypad for ' + JSON.stringify(char));
    const box = await element.boundingBox();
    await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
  }
}

// Boxes of the page's parts, in CSS pixels.
const boxOf = (page, selector) => page.$eval(selector, (element) => {
  const box = element.getBoundingClientRect();
  return { x: box.x, y: box.y, width: box.width, height: box.height, right: box.right, bottom: box.bottom };
});
const overlap = (a, b) => a.x < b.right && b.x < a.right && a.y < b.bottom && b.y < a.bottom;

// Checks the twelve keys: their text, their size, inside the window, and
// the keypad clear of the terminal.
async function checkKeypad(page, viewport) {
  const terminal = await boxOf(page, '#terminal');
  for (const name of KEY_NAMES) {
    const key = await keypadKey(page, name);
    assert.ok(key, 'no key named ' + name);
    const text = await key.evaluate((element) => element.textContent);
    assert.equal(text, { Fshi: '\u232b', Dergo: '\u21b5' }[name] || name);
    const box = await key.boundingBox();
    assert.ok(box.width >= 48 && box.height >= 48, name + ' is smaller than 48x48: ' + JSON.stringify(box));
    assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= viewport.width && box.y + box.height <= viewport.height,
      name + ' is outside the window ' + JSON.stringify(viewport) + ': ' + JSON.stringify(box));
    assert.ok(!overlap(terminal, { ...box, right: box.x + box.width, bottom: box.y + box.height }),
      name + ' covers the terminal: ' + JSON.stringify({ terminal, box }));
  }
  assert.equal(await page.$eval('.xterm-helper-textarea', (area) => area.getAttribute('inputmode')), 'none');
  const status = await pageStatus(page);
  assert.ok(status.cols >= 42, 'fewer than 42 columns: ' + status.cols);
}

const isTerminalFocused = (page) => page.evaluate(() =>
  document.activeElement !== null && document.activeElement.classList.contains('xterm-helper-textarea'));

// Waits until the terminal's rows show the text.
const waitForRows = (page, text) => page.waitForFunction(
  (t) => document.querySelector('.xterm-rows').textContent.includes(t), { timeout: STEP_BOUND }, text);

// The feedback line for an answer to question i, as the drill writes it.
function feedback(i, answer) {
  const { num, num2, product } = QUESTIONS[i];
  return String(product) === answer
    ? '\r\nsakte! "' + num + ' * ' + num2 + '"eshte ' + answer + '\r\n'
    : '\r\njo e sakte! Sakte eshte "' + num + ' * ' + num2 + ' = ' + product + '\r\n';
}
const question = (i) => 'Zgjidhe :\r\n' + QUESTIONS[i].num + ' * ' + QUESTIONS[i].num2 + ' = ';

describe('the page in a child\'s hands', { timeout: 12 * TEST_BOUND }, () => {
  test('on a phone: a whole attempt, the pause and the restart by taps, as by the keyboard',
    { timeout: TEST_BOUND }, async () => {
      const opened = await openPage(httpUrl, PHONE);
      const { page } = opened;
      await checkKeypad(page, PHONE);
      assert.ok(await isTerminalFocused(page), 'the terminal has no focus');

      const steps = ['9' + BACKSPACE + right(0) + ENTER]
        .concat(answers(FIRST_SEVEN).slice(1).map((a) => a + ENTER))
        .concat(['1' + ENTER, '5']);
      const played = await playOnPage(page, steps, { shown: 0, waits: 0 }, tapKeys);
      assert.equal(played.status.state, 'ended');
      assert.ok(await isTerminalFocused(page), 'a tap on the keypad took the focus from the terminal');
      const reference = await consoleFor(steps, played.marks);
      assert.equal(reference.ending, 'exit 0');
      assert.equal(played.shown, withEndLine(reference.shown));

      // The picture for the README, the last key no longer shown pressed
      // (after a tap elsewhere and two frames).
      await waitForRows(page, END_NOTICE.split('\r\n')[1]);
      await tapKeys(page, TAP_TERMINAL);
      assert.equal((await pageStatus(page)).shown, played.shown, 'a tap on the terminal after the end did something');
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      await page.screenshot({ path: path.join(path.dirname(opts.screenshot), 'screenshot-phone.png') });

      // Dergo starts the next drill; rapid taps are neither lost nor doubled;
      // a tap on the terminal is the pause's key.
      const before = played.status;
      await tapKeys(page, ENTER);
      const rapid = '1234567890' + BACKSPACE.repeat(10);
      const second = [rapid + right(0) + ENTER]
        .concat(answers(new Set()).slice(1).map((a) => a + ENTER))
        .concat(['1' + ENTER, TAP_TERMINAL]);
      const again = await playOnPage(page, second, { shown: 0, waits: before.waits }, tapKeys);
      assert.equal(again.status.drills, 2);
      assert.ok(again.shown.startsWith(question(0) + '1234567890' + '\b \b'.repeat(10) + right(0) + '\r\n'),
        JSON.stringify(again.shown.slice(0, 120)));
      const secondReference = await consoleFor(second, again.marks);
      assert.equal(again.shown, withEndLine(secondReference.shown));
      await closePage(opened);
    });

  test('the keypad in a phone held sideways, and after the first touch on a desktop', { timeout: TEST_BOUND }, async () => {
    const sideways = await openPage(httpUrl, PHONE_LANDSCAPE);
    await checkKeypad(sideways.page, PHONE_LANDSCAPE);
    const keypad = await boxOf(sideways.page, '#keypad');
    const terminal = await boxOf(sideways.page, '#terminal');
    assert.ok(keypad.x >= terminal.right, 'the keypad is not beside the terminal: ' + JSON.stringify({ keypad, terminal }));
    await closePage(sideways);

    const desk = await openPage(httpUrl);
    const { page } = desk;
    assert.equal(await page.$eval('#keypad', (element) => getComputedStyle(element).display), 'none');
    assert.equal(await page.$eval('.xterm-helper-textarea', (area) => area.getAttribute('inputmode')), null);
    await page.evaluate(() => window.dispatchEvent(new PointerEvent('pointerdown', { pointerType: 'touch' })));
    await checkKeypad(page, { width: 800, height: 600 });
    await closePage(desk);
  });

  // The font as large as lets 42 columns and about 18 rows fit.
  const sizes = [
    { name: 'phone', viewport: PHONE, rowPx: 12 },
    { name: 'phone held sideways', viewport: PHONE_LANDSCAPE, rowPx: 12 },
    { name: 'tablet', viewport: TABLET, rowPx: 24 },
    { name: 'desktop', viewport: DESKTOP, rowPx: 28 },
  ];
  for (const size of sizes) {
    test('the text grows with the screen: ' + size.name, { timeout: TEST_BOUND }, async () => {
      const opened = await openPage(httpUrl, size.viewport);
      const { page } = opened;
      const status = await pageStatus(page);
      assert.ok(status.cols >= 42, 'fewer than 42 columns: ' + status.cols);
      assert.ok(status.rows >= 17, 'fewer than 17 rows: ' + status.rows);
      assert.ok(status.fontSize <= 40, 'font above 40 px: ' + status.fontSize);
      const rowPx = await page.$eval('.xterm-rows > div', (row) => row.getBoundingClientRect().height);
      assert.ok(rowPx >= size.rowPx, 'rows of ' + rowPx + ' px, wanted at least ' + size.rowPx);
      assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth &&
        document.documentElement.scrollHeight <= window.innerHeight), 'the page is larger than the window');
      // The end notice fits the columns, each of its lines on one row.
      await typeKeys(page, CTRL_D);
      await waitForDrill(page, status.waits);
      // xterm.js paints its rows in the next animation frame after the write.
      const notice = END_NOTICE.trim().split('\r\n');
      await page.waitForFunction((last) => [...document.querySelectorAll('.xterm-rows > div')]
        .some((row) => row.textContent.trimEnd() === last), { timeout: STEP_BOUND }, notice[notice.length - 1])
        .catch(() => {});
      const rows = await page.$$eval('.xterm-rows > div', (all) => all.map((row) => row.textContent.trimEnd()));
      for (const line of notice)
        assert.ok(rows.includes(line), 'the end notice is broken: ' + JSON.stringify(rows));
      await closePage(opened);
    });
  }

  test('Tab and Shift-Tab move the focus and type nothing; keys on the page reach the terminal; the hint and the focus ring',
    { timeout: TEST_BOUND }, async () => {
      const opened = await openPage(httpUrl);
      const { page } = opened;
      const ring = () => page.$eval('#terminal', (element) => getComputedStyle(element).outlineStyle);
      const hint = () => page.$eval('#hint', (element) => getComputedStyle(element).visibility);
      assert.equal(await ring(), 'solid');
      assert.equal(await hint(), 'hidden');
      const answer = right(0);
      await typeKeys(page, answer[0]);
      await page.keyboard.press('Tab');
      assert.ok(!(await isTerminalFocused(page)), 'Tab did not move the focus');
      assert.equal(await ring(), 'none');
      assert.equal(await hint(), 'visible');
      assert.equal(await page.$eval('#hint', (element) => element.textContent),
        'Prek ose kliko terminalin per te shkruar pergjigjen.');
      // Typed on the page's body: the key reaches the terminal, which takes the focus.
      await page.evaluate(() => document.activeElement.blur());
      await typeKeys(page, answer.slice(1) + '7');
      assert.ok(await isTerminalFocused(page), 'a key on the page did not give the terminal the focus');
      assert.equal(await hint(), 'hidden');
      // A link before the terminal, as the page may have, for Shift-Tab to go to.
      await page.evaluate(() => {
        const link = document.createElement('a');
        link.href = '#';
        link.textContent = 'link';
        document.querySelector('header').append(link);
      });
      await page.keyboard.down('Shift');
      await page.keyboard.press('Tab');
      await page.keyboard.up('Shift');
      assert.ok(!(await isTerminalFocused(page)), 'Shift-Tab did not move the focus');
      assert.equal(await page.evaluate(() => document.activeElement.textContent), 'link');
      // On the link Backspace still reaches the terminal, Enter acts there only.
      await typeKeys(page, BACKSPACE + ENTER);
      await sleep(200);
      assert.equal((await pageStatus(page)).shown, question(0) + answer + '7\b \b');
      await page.click('#terminal');
      assert.ok(await isTerminalFocused(page), 'a click on the terminal did not give it the focus');
      await typeKeys(page, ENTER);
      const status = await waitForDrill(page, 0);
      assert.equal(status.shown, question(0) + answer + '7\b \b\r\n' + feedback(0, answer) + question(1));

      // Enter and Space on a button act there only: Space on the keypad's 3
      // types one 3, Enter on Dergo sends the line once.
      await page.evaluate(() => window.dispatchEvent(new PointerEvent('pointerdown', { pointerType: 'touch' })));
      await (await keypadKey(page, '3')).focus();
      await page.keyboard.press(' ');
      await (await keypadKey(page, 'Dergo')).focus();
      await page.keyboard.press('Enter');
      const after = await waitForDrill(page, status.waits);
      assert.equal(after.shown, status.shown + '3\r\n' + feedback(1, '3') + question(2));
      await closePage(opened);
    });

  test('text without a keydown and an IME commit count once; Ctrl-C over a selection copies it',
    { timeout: TEST_BOUND }, async () => {
      const opened = await openPage(httpUrl);
      const { page } = opened;
      const start = await pageStatus(page);
      await page.keyboard.sendCharacter('4');
      await page.$eval('.xterm-helper-textarea', (area) =>
        area.dispatchEvent(new InputEvent('input', { inputType: 'insertText', data: '2', bubbles: true })));
      const cdp = await page.createCDPSession();
      await cdp.send('Input.imeSetComposition', { text: '1', selectionStart: 1, selectionEnd: 1 });
      await cdp.send('Input.insertText', { text: '1' });
      await sleep(100);
      assert.equal((await pageStatus(page)).shown, start.shown + '421');

      // A selection made with the mouse, then Ctrl-C: copied, the drill goes on.
      await page.evaluate(() => {
        window.copied = [];
        document.addEventListener('copy', (event) => window.copied.push(event.clipboardData.getData('text/plain')));
      });
      await waitForRows(page, 'Zgjidhe :');
      const row = await boxOf(page, '.xterm-rows > div');
      await page.mouse.move(row.x + 2, row.y + row.height / 2);
      await page.mouse.down();
      await page.mouse.move(row.x + row.width / 4, row.y + row.height / 2, { steps: 5 });
      await page.mouse.up();
      await page.keyboard.down('Control');
      await page.keyboard.press('KeyC', { commands: ['copy'] });
      await page.keyboard.up('Control');
      await sleep(200);
      const copied = await page.evaluate(() => window.copied);
      assert.ok(copied.length === 1 && copied[0].startsWith('Zgjidhe'), 'not copied: ' + JSON.stringify(copied));
      const still = await pageStatus(page);
      assert.equal(still.state, 'line');
      assert.equal(still.shown, start.shown + '421');
      await closePage(opened);
    });

  test('a screen reader\'s log: each line within 300 ms, English lines marked, an Albanian name for the input',
    { timeout: TEST_BOUND }, async () => {
      const opened = await openPage(httpUrl);
      const { page } = opened;
      assert.ok(await page.$('::-p-aria([name="Pergjigjja"])'), 'no input named Pergjigjja');
      assert.equal(await page.$('::-p-aria([name="Terminal input"])'), null);
      // When each line came to the log and to the terminal's rows.
      await page.evaluate(() => {
        window.seen = { log: {}, rows: {} };
        const log = document.querySelector('[role="log"]');
        new MutationObserver(() => {
          for (const entry of log.children)
            window.seen.log[entry.textContent] ??= performance.now();
        }).observe(log, { childList: true });
        const watchRows = () => {
          for (const row of document.querySelectorAll('.xterm-rows > div'))
            window.seen.rows[row.textContent.trim()] ??= performance.now();
          requestAnimationFrame(watchRows);
        };
        watchRows();
      });
      await typeKeys(page, answers(FIRST_SEVEN).join(' ') + ' 1' + ENTER);
      const paused = await waitForDrill(page, 0);
      assert.equal(paused.state, 'key');
      await sleep(300);
      const { seen, entries } = await page.evaluate(() => ({
        seen: window.seen,
        entries: [...document.querySelector('[role="log"]').children].map((p) => ({ text: p.textContent, lang: p.lang })),
      }));
      const expected = [
        { text: 'jo e sakte! Sakte eshte "' + QUESTIONS[9].num + ' here ' + QUESTIONS[9].num2 + ' = ' + QUESTIONS[9].product, lang: '' },
        { text: '7 prej 10 4', lang: '' },
        { text: 'Wanna try again? [0=Yes][1=No]', lang: 'en' },
        { text: 'Faliminderit!', lang: '' },
        { text: 'Press any key to continue . . .', lang: 'en' },
      ];
      assert.deepEqual(entries.slice(-5), expected);
      assert.ok(entries.length <= 40, entries.length + ' entries in the log');
      for (const { text } of expected) {
        const shownAs = text.replace(' here ', ' * ');
        assert.ok(seen.rows[shownAs] !== undefined, 'never on the terminal: ' + shownAs);
        assert.ok(seen.log[text] - seen.rows[shownAs] <= 300,
          text + ' reached the log ' + (seen.log[text] - seen.rows[shownAs]) + ' ms after the terminal');
      }
      await closePage(opened);
    });

  test('the cursor blinks unless less motion is asked for', { timeout: TEST_BOUND }, async () => {
    for (const reduce of [false, true]) {
      const opened = await openPage(httpUrl, undefined, {
        before: (page) => page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: reduce ? 'reduce' : 'no-preference' }]),
      });
      await waitForRows(opened.page, ' = ');
      await sleep(100);
      const blinking = await opened.page.$('.xterm-cursor-blink');
      assert.equal(blinking !== null, !reduce, reduce ? 'the cursor blinks under reduced motion' : 'the cursor does not blink');
      await closePage(opened);
    }
  });

  test('the pause: keys within 300 ms after the farewell are dropped, a key after the prompt ends it at once',
    { timeout: TEST_BOUND }, async () => {
      const opened = await openPage(httpUrl);
      const { page } = opened;
      await typeKeys(page, answers(FIRST_SEVEN).join(' ') + ' 1' + ENTER);
      await page.waitForFunction(() => window.shumezimiPage.shown.includes('Faliminderit!'), { timeout: STEP_BOUND, polling: 5 });
      const farewellAt = process.hrtime.bigint();
      await sleep(100);
      await typeKeys(page, ENTER + '7');
      const paused = await waitForDrill(page, 0);
      const settled = Number(process.hrtime.bigint() - farewellAt) / 1e6;
      assert.equal(paused.state, 'key');
      assert.ok(settled >= 250, 'the prompt came ' + settled + ' ms after the farewell');
      assert.ok(paused.shown.endsWith('\r\nFaliminderit!\r\nPress any key to continue . . . '),
        JSON.stringify(paused.shown.slice(-80)));
      await sleep(400);
      assert.equal((await pageStatus(page)).state, 'key', 'a key before the prompt ended the pause');
      const keyAt = process.hrtime.bigint();
      await typeKeys(page, 'x');
      const ended = await waitForDrill(page, paused.waits);
      const took = Number(process.hrtime.bigint() - keyAt) / 1e6;
      assert.equal(ended.shown, paused.shown + '\r\n' + END_NOTICE);
      assert.ok(took < 250, 'the pause took ' + took + ' ms to end after its key');
      await closePage(opened);
    });

  test('Ctrl-Z does nothing, at a question and at the pause', { timeout: TEST_BOUND }, async () => {
    const opened = await openPage(httpUrl);
    const { page } = opened;
    await typeKeys(page, '4' + CTRL_Z + '2' + BACKSPACE + BACKSPACE);
    await typeKeys(page, answers(FIRST_SEVEN).join(' ') + ' 1' + ENTER);
    const paused = await waitForDrill(page, 0);
    assert.equal(paused.state, 'key');
    const echoed = question(0) + '42\b \b\b \b';
    assert.equal(paused.shown.slice(0, echoed.length), echoed);
    await typeKeys(page, CTRL_Z);
    await sleep(200);
    const still = await pageStatus(page);
    assert.equal(still.state, 'key');
    assert.equal(still.shown, paused.shown);
    await closePage(opened);
  });

  test('the record the tests read stays bounded over restarts', { timeout: TEST_BOUND }, async () => {
    const opened = await openPage(httpUrl);
    const { page } = opened;
    let now = await waitForDrill(page, 0);
    const sizes = [];
    for (let i = 0; i < 25; i++) {
      await typeKeys(page, CTRL_D);
      now = await waitForDrill(page, now.waits);
      assert.equal(now.state, 'ended');
      sizes.push(now.shown.length + now.previous.length);
      await typeKeys(page, ENTER);
      now = await waitForDrill(page, now.waits);
    }
    assert.equal(now.drills, 26);
    assert.ok(Math.max(...sizes.slice(1)) === Math.min(...sizes.slice(1)), 'the record grows: ' + sizes.join(' '));
    assert.ok(await page.$eval('[role="log"]', (log) => log.childElementCount <= 40), 'the log grows');
    await closePage(opened);
  });

  test('the start: the drill\'s first output before xterm.js, keys typed meanwhile kept in order, no layout shift',
    { timeout: TEST_BOUND }, async () => {
      // Keys pressed on the page as soon as the first question shows, in
      // plain text, before xterm.js has started.
      const pressEarly = (keys) => (page) => page.evaluateOnNewDocument((pressed) => {
        window.startup = { shift: 0, pressed: false };
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries())
            window.startup.shift += entry.value;
        }).observe({ type: 'layout-shift', buffered: true });
        new MutationObserver(() => {
          const early = document.getElementById('early');
          if (window.startup.pressed || !early || !/ = /.test(early.textContent))
            return;
          window.startup.pressed = true;
          window.startup.xtermThen = document.querySelector('.xterm') !== null;
          window.startup.stateThen = window.shumezimiPage.state;
          for (const [key, ctrlKey] of pressed)
            document.body.dispatchEvent(new KeyboardEvent('keydown', { key, ctrlKey, bubbles: true, cancelable: true }));
        }).observe(document, { childList: true, subtree: true, characterData: true });
      }, keys);

      const typed = await openPage(httpUrl, undefined, { before: pressEarly([['1', false], ['2', false], ['Enter', false]]) });
      const now = await waitForDrill(typed.page, 1);
      assert.equal(now.shown, question(0) + '12\r\n' + feedback(0, '12') + question(1));
      await waitForRows(typed.page, question(1).split('\r\n')[1]);
      await sleep(200);
      const startup = await typed.page.evaluate(() => window.startup);
      assert.equal(startup.pressed, true, 'the first question never showed as plain text');
      assert.equal(startup.xtermThen, false, 'xterm.js had started before the first question showed');
      assert.equal(startup.stateThen, 'line');
      assert.equal(startup.shift, 0, 'the layout shifted');
      assert.equal(await typed.page.$('#early'), null, 'the plain text stayed after xterm.js started');
      assert.ok(await isTerminalFocused(typed.page), 'the terminal did not take the focus');
      await closePage(typed);

      const interrupted = await openPage(httpUrl, undefined, { before: pressEarly([['c', true], ['5', false]]) });
      const ended = await waitForDrill(interrupted.page, 0);
      assert.equal(ended.state, 'ended');
      await waitForRows(interrupted.page, END_NOTICE.split('\r\n')[1]);
      await sleep(300);
      const after = await pageStatus(interrupted.page);
      assert.equal(after.shown, question(0) + '^C\r\n' + END_NOTICE, 'output after an interrupt while starting');
      assert.equal((await interrupted.page.evaluate(() => window.startup)).xtermThen, false);
      await closePage(interrupted);
    });

  test('the page\'s own style sheet is there, and no source map is asked for', { timeout: TEST_BOUND }, async () => {
    const html = fs.readFileSync(opts.page, 'utf8');
    assert.ok(!html.includes('sourceMappingURL'), 'the page names a source map');
    const size = fs.statSync(opts.page).size;
    assert.ok(size <= 600 * 1024, 'the page is ' + size + ' bytes');
    assert.ok(require('node:zlib').gzipSync(html).length <= 200 * 1024, 'the page is over 200 KB gzipped');
    const opened = await openPage(httpUrl);
    const { page } = opened;
    assert.equal(await page.$eval('body', (body) => getComputedStyle(body).backgroundColor), 'rgb(29, 31, 33)');
    const terminal = await boxOf(page, '#terminal');
    assert.ok(terminal.height >= 450, 'the terminal is ' + terminal.height + ' px high in a window of 600');
    await closePage(opened);
  });
});
