// SPDX-License-Identifier: BSD-2-Clause
//
// A core of the browser tests in another engine than Chromium: Firefox,
// driven by puppeteer-core over WebDriver BiDi, or WebKit (MiniBrowser under
// WebKitWebDriver). A whole attempt by keyboard, the pause and the restart,
// each compared byte for byte with the console build's terminal for the same
// keys, and the page's screen, as a user reads it, with the lines that
// terminal shows; the page's Content-Security-Policy enforced and never violated; and,
// with `--tests keypad`, the page's keypad by taps where the engine's
// automation can tap (Firefox).
//
// The page runs with its own clock here, since WebDriver classic cannot
// change it before the page's scripts run: the test answers each question as
// it shows, and then finds the second the drill was seeded with from the
// questions asked, for the console build to be seeded alike.
//
//   node engines_test.js --engine firefox|webkit --browser FIREFOX_OR_MINIBROWSER
//     [--driver WEBKITWEBDRIVER --xvfb XVFB] --tests core|keypad --page INDEX_HTML
//     --reference TERMINAL_REFERENCE --program SHUMEZIMI --preload LIBRARIES
//     --scratch DIR
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const { after, before, test } = require('node:test');
const { pathToFileURL } = require('node:url');
const browsers = require('./browsers.js');
const {
  readOptions, END_NOTICE, TOUCH_END_NOTICE, KEYS, questionsIn, secondOf, playOnConsole, withEndLine,
  checkScreen: screenShows,
} = require('./drill_session.js');

// The options; WebKit also needs its WebDriver and an X server.
function options() {
  const result = readOptions(['engine', 'browser', 'tests', 'page', 'reference', 'program', 'preload', 'scratch']);
  if (result.engine === 'webkit' && (!result.driver || !result.xvfb))
    throw new Error('missing --driver or --xvfb');
  return result;
}

const opts = options();
const STEP_BOUND = 10000;            // for each wait in the page
const TEST_BOUND = 90000;

// In the page: keeps every violation of its policy and every uncaught error,
// for the test to read.
function recordTrouble() {
  window.shumezimiTrouble = [];
  document.addEventListener('securitypolicyviolation', (event) =>
    window.shumezimiTrouble.push('policy: ' + event.violatedDirective + ' ' + event.blockedURI));
  window.addEventListener('error', (event) => window.shumezimiTrouble.push('error: ' + event.message));
}

// The keys of a step, one by one: Enter, Backspace, Ctrl-X as Control with a
// letter, and other characters as themselves.
function keysOf(text) {
  return [...text].map((char) => {
    if (char === KEYS.ENTER)
      return { key: 'Enter' };
    if (char === KEYS.BACKSPACE)
      return { key: 'Backspace' };
    if (char.charCodeAt(0) < 0x20)
      return { key: String.fromCharCode(char.charCodeAt(0) + 0x60), control: true };
    return { key: char };
  });
}

// A tab in Firefox, through puppeteer-core: a fresh context for each page.
async function firefoxTab(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push('error: ' + error.message));
  page.on('console', (message) => {
    if (message.type() === 'error')
      errors.push('console: ' + message.text());
  });
  await page.evaluateOnNewDocument(recordTrouble);
  await page.goto(url, { waitUntil: 'load', timeout: STEP_BOUND });
  return {
    evaluate: (fn, ...args) => page.evaluate(fn, ...args),
    async type(text) {
      for (const { key, control } of keysOf(text)) {
        if (control)
          await page.keyboard.down('Control');
        await page.keyboard.press(key);
        if (control)
          await page.keyboard.up('Control');
      }
    },
    tap: (x, y) => page.touchscreen.tap(x, y),
    errors: () => errors,
    close: () => context.close(),
  };
}

// WebDriver's codes for the keys that are no characters.
const WEBDRIVER_KEYS = { Enter: '\uE007', Backspace: '\uE003', Control: '\uE009' };

// The one window of a WebKit session, navigated to the page; its trouble is
// recorded from the end of the load on, WebDriver classic having no way in
// before that.
async function webkitTab(session, url) {
  await session.navigate(url);
  await session.evaluate(recordTrouble);
  return {
    evaluate: (fn, ...args) => session.evaluate(fn, ...args),
    async type(text) {
      for (const { key, control } of keysOf(text)) {
        const value = WEBDRIVER_KEYS[key] || key;
        const press = [{ type: 'keyDown', value }, { type: 'keyUp', value }];
        const ctrl = WEBDRIVER_KEYS.Control;
        const actions = control ? [{ type: 'keyDown', value: ctrl }, ...press, { type: 'keyUp', value: ctrl }] : press;
        await session.perform([{ type: 'key', id: 'keyboard', actions }]);
      }
    },
    tap: () => { throw new Error('WebKitGTK\'s WebDriver gives no touch input'); },
    errors: () => [],
    close: async () => {},
  };
}

let engine;
let openTab;

before(async () => {
  fs.rmSync(opts.scratch, { recursive: true, force: true });
  if (opts.engine === 'firefox') {
    engine = await browsers.launchFirefox(opts.browser, opts.scratch);
    openTab = (url) => firefoxTab(engine, url);
  } else {
    engine = await browsers.startWebKit(opts.driver, opts.browser, opts.scratch, opts.xvfb);
    openTab = (url) => webkitTab(engine, url);
  }
});

after(async () => {
  if (engine)
    await engine.close();
});

const pageUrl = pathToFileURL(opts.page).href;
const pageStatus = (tab) => tab.evaluate(() => ({ ...window.shumezimiPage }));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const nowInSeconds = () => Math.floor(Date.now() / 1000);

// Waits until the drill has come to wait again (or ended) after the given
// count of waits, and returns the page's status then.
async function waitForDrill(tab, waits) {
  const deadline = Date.now() + STEP_BOUND;
  for (;;) {
    const now = await tab.evaluate(() => window.shumezimiPage && { ...window.shumezimiPage });
    if (now && now.waits > waits && ['line', 'key', 'ended'].includes(now.state))
      return now;
    if (Date.now() > deadline)
      throw new Error('the drill did not wait again after ' + waits + ' waits; the page: ' + JSON.stringify(now));
    await sleep(25);
  }
}

// The question the drill waits on now, from the end of what it showed.
function currentQuestion(shown) {
  const match = shown.match(/(\d) \* (\d) = $/);
  assert.ok(match, 'no question at the end of ' + JSON.stringify(shown.slice(-80)));
  return { num: Number(match[1]), num2: Number(match[2]) };
}

// Plays one step after another, each given by STEP(status) once the drill
// waits, with INPUT(tab, keys) typing it; returns the steps, where each was
// typed in the drill's transcript (from BASE on), and the status after them.
async function play(tab, from, base, stepCount, step, input) {
  let now = await waitForDrill(tab, from);
  const steps = [];
  const marks = [];
  for (let i = 0; i < stepCount; i++) {
    assert.notEqual(now.state, 'ended', 'the drill ended before step ' + i);
    const keys = step(now, i);
    steps.push(keys);
    marks.push(now.shown.length - base);
    await input(tab, keys);
    now = await waitForDrill(tab, now.waits);
  }
  return { steps, marks, now };
}

// The console build's terminal for the same steps, seeded in the second the
// page's drill was, found among FROM..TO from the questions it asked.
async function consoleFor(transcript, from, to, steps, marks) {
  const seconds = secondOf(questionsIn(transcript), from, to);
  assert.ok(seconds !== null, 'no second from ' + from + ' to ' + to + ' asks the questions ' +
    JSON.stringify(questionsIn(transcript)));
  return playOnConsole(opts, seconds, steps, marks);
}

// Closes the tab, failing on anything the page reported or its policy blocked.
async function closeTab(tab) {
  const trouble = (await tab.evaluate(() => window.shumezimiTrouble)).concat(tab.errors());
  await tab.close();
  assert.deepEqual(trouble, [], 'the page reported errors or broke its policy');
}

// The answer to a question: right for the first seven of an attempt.
const answerFor = (status, i) => {
  const q = currentQuestion(status.shown);
  return String(q.num * q.num2 + (i < 7 ? 0 : 1));
};
const typing = (tab, keys) => tab.type(keys);

// Checks the page's screen against the bytes SHOWN (drill_session.js).
const checkScreen = (tab, shown) => screenShows((fn) => tab.evaluate(fn), shown);

// A whole attempt played by INPUT, the reply "1", the pause held 400 ms and
// ended by PAUSE_KEY: the page's transcript must be the console's, then the
// end line NOTICE, and its screen show the same.
async function wholeAttempt(tab, input, answer, pauseKey, notice = END_NOTICE) {
  const from = nowInSeconds() - 1;
  const played = await play(tab, 0, 0, 11,
    (status, i) => (i < 10 ? answer(status, i) : '1' + KEYS.ENTER), input);
  const paused = played.now;
  assert.equal(paused.state, 'key', 'the drill does not wait for the pause key');
  assert.ok(paused.shown.endsWith('\r\nFaliminderit!\r\nPress any key to continue . . . '),
    'no pause prompt at the end of ' + JSON.stringify(paused.shown.slice(-120)));
  assert.ok(paused.shown.includes('\r\n7 prej 10 4 \r\n'), 'no score line for seven right answers');
  await sleep(400);
  const waiting = await pageStatus(tab);
  assert.equal(waiting.state, 'key', 'the pause ended without a key');
  assert.equal(waiting.shown, paused.shown, 'the page wrote during the pause');
  await input(tab, pauseKey);
  const ended = await waitForDrill(tab, waiting.waits);
  assert.equal(ended.state, 'ended');
  assert.equal(ended.shown, paused.shown + '\r\n' + notice);
  const reference = await consoleFor(ended.shown, from, nowInSeconds(), played.steps.concat(['x']),
    played.marks.concat([paused.shown.length]));
  assert.equal(reference.ending, 'exit 0');
  assert.equal(ended.shown, withEndLine(reference.shown, notice));
  await checkScreen(tab, ended.shown);
  return ended;
}

if (opts.tests === 'core') {
  test('a whole attempt by keyboard, the score line, the pause and the end line, as on the console',
    { timeout: TEST_BOUND }, async () => {
      const tab = await openTab(pageUrl);
      await wholeAttempt(tab, typing, (status, i) => answerFor(status, i) + KEYS.ENTER, 'x');
      await closeTab(tab);
    });

  test('after the end only Enter starts a new drill, from a fresh program', { timeout: TEST_BOUND }, async () => {
    const tab = await openTab(pageUrl);
    const right = (status) => answerFor(status, 0) + KEYS.ENTER;
    let from = nowInSeconds() - 1;
    const first = await play(tab, 0, 0, 2, (status, i) => (i === 0 ? right(status) : KEYS.CTRL_D), typing);
    assert.equal(first.now.state, 'ended');
    const reference = await consoleFor(first.now.shown, from, nowInSeconds(), first.steps, first.marks);
    assert.equal(first.now.shown, withEndLine(reference.shown));
    await checkScreen(tab, first.now.shown);
    assert.equal(first.now.drills, 1);

    // Other keys do nothing, not even an echo.
    await tab.type('5x ' + KEYS.CTRL_D + KEYS.BACKSPACE);
    await sleep(300);
    const still = await pageStatus(tab);
    assert.equal(still.state, 'ended');
    assert.equal(still.shown, first.now.shown);
    assert.equal(still.drills, 1);

    // Enter starts the next drill below the end line: the page's record of
    // the first drill ends with the Enter's line end, and the record of the
    // second holds that drill alone.
    from = nowInSeconds() - 1;
    await tab.type(KEYS.ENTER);
    const second = await play(tab, still.waits, 0, 2,
      (status, i) => (i === 0 ? answerFor(status, 9) + KEYS.ENTER : KEYS.CTRL_D), typing);
    assert.equal(second.now.drills, 2);
    assert.equal(second.now.previous, still.shown + '\r\n', 'the first drill\'s record does not end with the Enter');
    const transcript = second.now.shown;
    assert.ok(transcript.startsWith('Zgjidhe :\r\n'), 'the new drill does not begin with its first question');
    const again = await consoleFor(transcript, from, nowInSeconds(), second.steps, second.marks);
    assert.equal(transcript, withEndLine(again.shown));
    await checkScreen(tab, second.now.previous + transcript);
    await closeTab(tab);
  });

  test('the policy is in force: an inline script it does not list does not run', { timeout: TEST_BOUND }, async () => {
    const tab = await openTab(pageUrl);
    await waitForDrill(tab, 0);
    const outcome = await tab.evaluate(async () => {
      const script = document.createElement('script');
      script.textContent = 'window.unlistedScriptRan = true;';
      document.body.appendChild(script);
      await new Promise((resolve) => setTimeout(resolve, 200));
      return { ran: window.unlistedScriptRan === true, trouble: window.shumezimiTrouble.splice(0) };
    });
    assert.equal(outcome.ran, false, 'a script not in the policy ran');
    assert.equal(outcome.trouble.length, 1, 'one violation expected, came: ' + JSON.stringify(outcome.trouble));
    assert.match(outcome.trouble[0], /^policy: script-src/);
    // Firefox reports the blocked script as an error of the page too.
    const others = tab.errors().filter((error) => !error.includes('Content-Security-Policy'));
    await tab.close();
    assert.deepEqual(others, [], 'the page reported errors');
  });
}

// The keypad's buttons by their accessible names (an aria-label, else the
// text), with the centre of each, or the buttons found if they are not the
// twelve keys.
function findKeypad() {
  const names = ['0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'Fshi', 'Dergo'];
  const found = {};
  const seen = [];
  for (const button of document.querySelectorAll('button')) {
    const name = (button.getAttribute('aria-label') || button.textContent).trim();
    const box = button.getBoundingClientRect();
    seen.push(name);
    if (names.includes(name) && box.width > 0 && box.height > 0)
      found[name] = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  }
  return Object.keys(found).length === names.length ? { keys: found } : { seen };
}

if (opts.tests === 'keypad') {
  test('the keypad by taps: a whole attempt, Fshi, the pause and Dergo to start again', { timeout: TEST_BOUND }, async () => {
    const tab = await openTab(pageUrl);
    await waitForDrill(tab, 0);
    const text = await tab.evaluate(() => {
      const box = document.getElementById('drill').getBoundingClientRect();
      return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    });
    await tab.tap(text.x, text.y);
    let keypad = { seen: [] };
    for (const deadline = Date.now() + STEP_BOUND; !keypad.keys && Date.now() < deadline; await sleep(50))
      keypad = await tab.evaluate(findKeypad);
    assert.ok(keypad.keys, 'after a touch the page shows no keypad of twelve buttons named 0 to 9, ' +
      '"Fshi" and "Dergo"; the buttons there: ' + JSON.stringify(keypad.seen));
    const byTaps = async (t, keys) => {
      for (const char of keys) {
        const name = char === KEYS.ENTER ? 'Dergo' : char === KEYS.BACKSPACE ? 'Fshi' : char;
        await t.tap(keypad.keys[name].x, keypad.keys[name].y);
      }
    };
    // The first answer has a digit too many, erased with Fshi.
    const answer = (status, i) => answerFor(status, i) + (i === 0 ? '5' + KEYS.BACKSPACE : '') + KEYS.ENTER;
    const ended = await wholeAttempt(tab, byTaps, answer, '5', TOUCH_END_NOTICE);
    await byTaps(tab, KEYS.ENTER);
    const next = await waitForDrill(tab, ended.waits);
    assert.equal(next.drills, 2, 'Dergo after the end line started no new drill');
    assert.equal(next.previous, ended.shown + '\r\n', 'the first drill\'s record does not end with the line end of Dergo');
    assert.ok(next.shown.startsWith('Zgjidhe :\r\n'), 'the new drill does not begin with its first question');
    await closeTab(tab);
  });
}
