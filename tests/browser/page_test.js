// SPDX-License-Identifier: BSD-2-Clause
//
// The web page in headless Chromium, driven with puppeteer-core. Each session
// is typed into the page's terminal key by key, and what the terminal shows
// is compared byte for byte with what a pseudo-terminal shows when the same
// keys are typed to the console build (terminal_reference), with the clock
// pinned to the same second on both sides and the console build given the
// page's generator. Every wait is bounded.
//
//   node page_test.js --page INDEX_HTML --modules WEB_NODE_MODULES
//     --chromium CHROMIUM --reference TERMINAL_REFERENCE --program SHUMEZIMI
//     --preload LIBRARIES --screenshot PNG --scratch DIR
'use strict';

const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { createRequire } = require('node:module');
const { after, before, describe, test } = require('node:test');
const { pathToFileURL } = require('node:url');

function options() {
  const result = {};
  const args = process.argv.slice(2);
  for (let i = 0; i + 1 < args.length; i += 2)
    result[args[i].replace(/^--/, '')] = args[i + 1];
  for (const name of ['page', 'modules', 'chromium', 'reference', 'program', 'preload', 'screenshot', 'scratch'])
    if (!result[name])
      throw new Error('missing --' + name);
  return result;
}

const opts = options();
const puppeteer = createRequire(path.join(opts.modules, 'package.json'))('puppeteer-core');

const END_NOTICE = '[Ushtrimi mbaroi.]\r\n[Shtyp Enter per ta nisur perseri.]\r\n';
const SECONDS = 1766217600;          // the pinned clock, in whole seconds
const STEP_BOUND = 5000;             // for each wait in the page
const TEST_BOUND = 60000;

// The questions of an attempt seeded with the given second, from the page's
// generator (musl's): seed = 6364136223846793005 * seed + 1, draw = seed >> 33.
function questions(seconds) {
  const mask = (1n << 64n) - 1n;
  let state = (BigInt(seconds) - 1n) & 0xffffffffn;
  const draw = () => {
    state = (6364136223846793005n * state + 1n) & mask;
    return Number(state >> 33n) % 10;
  };
  const list = [];
  for (let i = 0; i < 10; i++) {
    const num = draw();
    const num2 = draw();
    list.push({ num, num2, product: num * num2 });
  }
  return list;
}

const QUESTIONS = questions(SECONDS);
const right = (i) => String(QUESTIONS[i].product);
const wrong = (i) => String(QUESTIONS[i].product + 1);

// Keys, written as the bytes the terminal sends for them: Enter is CR,
// Backspace DEL, Ctrl-X the control character, an arrow key its sequence.
const ENTER = '\r';
const BACKSPACE = '\x7f';
const CTRL_C = '\x03';
const CTRL_D = '\x04';
const CTRL_U = '\x15';
const ARROW_UP = '\x1b[A';

// A step pasted into the page instead of typed (a tab, a long line): the
// console build still gets its keys one at a time.
const pasted = (text) => ({ paste: text });
const keysOf = (step) => (typeof step === 'string' ? step : step.paste);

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
      await page.keyboard.press(String.fromCharCode(code + 0x60));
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
// it has shown as much as the page had.
function playOnConsole(steps, marks) {
  const args = [opts.program, opts.preload, String(SECONDS)];
  steps.forEach((keys, i) => args.push(String(marks[i]), Buffer.from(keysOf(keys), 'utf8').toString('hex')));
  return new Promise((resolve, reject) => {
    execFile(opts.reference, args, { encoding: 'latin1', timeout: 30000 }, (error, stdout, stderr) => {
      if (error)
        reject(new Error('terminal_reference failed: ' + error.message + '\n' + stderr + '\nshown: ' + JSON.stringify(stdout)));
      else
        resolve({ shown: stdout, ending: stderr.trim() });
    });
  });
}

// The page's terminal after a drill that ended: the drill's own transcript,
// then the end notice on lines of its own.
function withEndLine(transcript) {
  return transcript + (transcript.endsWith('\n') ? '' : '\r\n') + END_NOTICE;
}

let browser;
let server;
let httpUrl;

function launchOptions() {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  // Chromium will not start as root with its sandbox on.
  if (process.getuid && process.getuid() === 0)
    args.push('--no-sandbox');
  return {
    executablePath: opts.chromium,
    headless: true,
    args,
    userDataDir: fs.mkdtempSync(path.join(opts.scratch, 'profile-')),
    protocolTimeout: 30000,
  };
}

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
async function compareSession(page, steps, expectedEnding) {
  const played = await playOnPage(page, steps, { shown: 0, waits: 0 });
  const reference = await playOnConsole(steps, played.marks);
  assert.equal(played.status.state, 'ended', 'the drill did not end');
  assert.equal(reference.ending, expectedEnding);
  assert.equal(played.shown, withEndLine(reference.shown));
  return { played, reference };
}

before(async () => {
  fs.rmSync(opts.scratch, { recursive: true, force: true });
  fs.mkdirSync(opts.scratch, { recursive: true });
  const html = fs.readFileSync(opts.page);
  server = http.createServer((request, response) => {
    if (request.url === '/' || request.url === '/index.html') {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      response.end(html);
    } else {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  httpUrl = 'http://127.0.0.1:' + server.address().port + '/';
  browser = await puppeteer.launch(launchOptions());
});

after(async () => {
  if (browser)
    await browser.close();
  if (server)
    server.close();
});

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
        return log !== null && /Zgjidhe :/.test(log.textContent) && /\d herë \d =/.test(log.textContent);
      }, { timeout: STEP_BOUND });

      // A tap on the terminal, as on a touch screen, gives it the focus back
      // (and so brings up the keyboard there).
      await page.evaluate(() => document.activeElement.blur());
      assert.ok(await page.evaluate(() => !document.activeElement.classList.contains('xterm-helper-textarea')));
      const box = await (await page.$('#terminal')).boundingBox();
      await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
      await page.waitForFunction(() => document.activeElement &&
        document.activeElement.classList.contains('xterm-helper-textarea'), { timeout: STEP_BOUND });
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

      const reference = await playOnConsole(steps.concat(['x']), played.marks.concat([played.shown.length]));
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
  ];
  for (const session of sessions) {
    test(session.name, { timeout: TEST_BOUND }, async () => {
      const opened = await openPage(httpUrl);
      const { played } = await compareSession(opened.page, session.steps, session.ending);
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
    const reference = await playOnConsole(steps, second.marks);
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
