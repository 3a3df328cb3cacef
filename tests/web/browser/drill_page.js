// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// The drill's page as the browser tests see it, in any engine: a DrillPage
// types keys as the page's keyboard gets them, taps the page's keypad,
// pastes, reads the screen as a user reads it and the record of bytes the
// page keeps (window.shumezimiPage), and waits for the drill's turn by that
// record: until the drill waits for a line or a key, or has ended. Below it,
// an engine's driver does the work:
//
//   Chromium  puppeteer-core over the DevTools protocol   openInChromium
//   Firefox   puppeteer-core over WebDriver BiDi          openInFirefox
//   WebKit    WebKitWebDriver (WebDriver classic)          openInWebKit
//
// Chromium and Firefox run a script of the test's before the page's own:
// there the page's trouble (an uncaught error, a breach of its policy) is
// recorded from the start, and its clock (Date.now) can be pinned to one
// second, so that the test knows the questions before they are asked.
// WebDriver classic has no way in before the page's scripts: in WebKit the
// trouble is recorded from the end of the load on, and the page keeps its
// own clock. seedRange() gives the seconds the drill may have been seeded
// in, for drill_session.js's secondOf.
//
//   const engine = engineForTests(opts);  // started before the tests, ended after
//   const drill = await openIn(opts.engine, engine(), url, { seconds, viewport });
//   let now = await drill.waitForTurn(0);            // the first question
//   await drill.type('42' + KEYS.ENTER);
//   now = await drill.waitForTurn(now.waits, 'line'); // the next one
//   await drill.close();                             // fails on trouble
//
// A step the tests type is a string of the bytes a terminal sends for its
// keys; pasted(TEXT) instead pastes TEXT; a list of steps is typed in turn.
// keysOf(step) is what a terminal gets for it, one key at a time.
//
// What only an engine's own automation can do is there too, where it can:
// a finger put down and moved (touchStart, Chromium and Firefox), the
// DevTools protocol (cdp, Chromium), a window resized (resize, Chromium and
// Firefox), and puppeteer's page itself (page).
//
// A scenario timed by the page's own timers (presses so many ms apart) can
// find them late on a loaded machine; then it has not tried what it meant
// to, which is no fault of the page. drill.inTime(ok, what) closes such a
// run and says so, and untilInTime(t, scenario) runs the scenario again, a
// few times at most; any other failure fails at once.
//
//   await untilInTime(t, async () => {
//     ...
//     await drill.inTime(gap < 300, 'the second press came ' + gap + ' ms after the first');
//   });
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const browsers = require('./browsers.js');
const { KEYS, readScreen, checkScreen } = require('./drill_session.js');

const STEP_BOUND = 10000;   // ms, for each wait in the page
const ARROW_UP = '\x1b[A';
const TAP_TEXT = ' ';       // in a tapped step: a tap on the drill's text
const nowInSeconds = () => Math.floor(Date.now() / 1000);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const pasted = (text) => ({ paste: text });
const keysOf = (step) => (Array.isArray(step) ? step.map(keysOf).join('') : typeof step === 'string' ? step : step.paste);

// The key of one character of a step, as a keyboard presses it: Enter,
// Backspace, a control character as Control with its letter (or @ [ \ ] ^ _),
// and any other character as itself.
function keyOf(char) {
  if (char === KEYS.ENTER)
    return { key: 'Enter' };
  if (char === KEYS.BACKSPACE)
    return { key: 'Backspace' };
  const code = char.charCodeAt(0);
  if (code < 0x20)
    return { key: String.fromCharCode(code + 0x40).toLowerCase(), control: true };
  return { key: char, text: true };
}

// The keypad's keys by name, for the bytes they send.
const KEYPAD_NAMES = { [KEYS.BACKSPACE]: 'Fshi', [KEYS.ENTER]: 'Dergo' };
const KEYPAD_KEYS = ['0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'Fshi', 'Dergo'];

// In the page: the centre of the visible button whose name (its aria-label,
// else its text) is NAME, or null; with no name, the names of all buttons.
function buttonCentre(name) {
  const named = (button) => (button.getAttribute('aria-label') || button.textContent).trim();
  const buttons = [...document.querySelectorAll('button')];
  if (name === undefined)
    return buttons.filter((b) => b.getBoundingClientRect().width > 0).map(named);
  for (const button of buttons) {
    const box = button.getBoundingClientRect();
    if (named(button) === name && box.width > 0 && box.height > 0)
      return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  }
  return null;
}

// In the page: the centre of the element of id ID.
function centreOf(id) {
  const box = document.getElementById(id).getBoundingClientRect();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// In the page: pastes TEXT into the element ON (a selector, or "document"),
// as the browser does on Ctrl-V. A test that times a paste in the page
// defines this there (DrillPage.paste sends it each time).
function pasteEvent(text, on = '#answer') {
  const transfer = new DataTransfer();
  transfer.setData('text/plain', text);
  const target = on === 'document' ? document : document.querySelector(on);
  // Firefox fills a paste's clipboardData from dataType and data only.
  target.dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, dataType: 'text/plain', data: text,
    bubbles: true, cancelable: true }));
}

// In the page, before its own scripts where the engine allows: keeps every
// breach of its policy and every uncaught error, for close() to read.
function recordTrouble() {
  window.shumezimiTrouble = [];
  document.addEventListener('securitypolicyviolation', (event) =>
    window.shumezimiTrouble.push('policy: ' + event.violatedDirective + ' ' + event.blockedURI));
  window.addEventListener('error', (event) => window.shumezimiTrouble.push('error: ' + event.message));
}

// In the page: whether the answer field has the focus.
const answerFocused = () => document.activeElement !== null && document.activeElement.id === 'answer';

class DrillPage {
  // DRIVER: the engine's (see the openers below); SECONDS: the second the
  // page's clock is pinned to, or null; BOUND: ms for each wait in the page.
  constructor(driver, seconds, bound = STEP_BOUND) {
    this.driver = driver;
    this.engine = driver.engine;
    this.page = driver.page || null;     // puppeteer's page, for what only it can do
    this.seconds = seconds;
    this.bound = bound;
    this.openedAt = nowInSeconds();
  }

  evaluate(fn, ...args) {
    return this.driver.evaluate(fn, ...args);
  }

  // The page's record: every byte of the drill's screen (shown, previous),
  // its state, its waits, its drills and the times of the pause.
  record() {
    return this.evaluate(() => window.shumezimiPage && { ...window.shumezimiPage });
  }

  // Waits, at most BOUND ms, until FN(ARG) is true in the page.
  async waitFor(fn, arg, what, bound = this.bound) {
    try {
      await this.driver.waitFor(fn, arg, bound);
    } catch (error) {
      const now = await this.record().catch(() => null);
      throw new Error('waited in vain for ' + what + ': ' + error.message + '; the page: ' +
        JSON.stringify(now && { ...now, shown: now.shown.slice(-200), previous: undefined }));
    }
  }

  // Waits for the drill's turn after WAITS waits: until it has come to wait
  // again, for a line or a key, or has ended; then returns the record, whose
  // state must be STATE if given.
  async waitForTurn(waits, state) {
    await this.waitFor((w) => window.shumezimiPage && window.shumezimiPage.waits > w &&
      ['line', 'key', 'ended'].includes(window.shumezimiPage.state), waits, 'the drill\'s turn after ' + waits + ' waits');
    const now = await this.record();
    if (state !== undefined)
      assert.equal(now.state, state, 'the drill waits for ' + now.state + ', not ' + state);
    return now;
  }

  // Waits until the drill is in the state STATE (WHAT says what that is),
  // and returns the record.
  async waitForState(state, what = 'the state ' + state) {
    await this.waitFor((s) => window.shumezimiPage && window.shumezimiPage.state === s, state, what);
    return this.record();
  }

  // Types the keys of STEP one at a time; a tab, which moves the focus on
  // a page, comes in a paste.
  async type(step) {
    if (Array.isArray(step)) {
      for (const part of step)
        await this.type(part);
      return;
    }
    if (typeof step !== 'string') {
      await this.paste(step.paste);
      return;
    }
    for (let at = 0; at < step.length;) {
      if (step.startsWith(ARROW_UP, at)) {
        await this.driver.press({ key: 'ArrowUp' });
        at += ARROW_UP.length;
        continue;
      }
      const char = String.fromCodePoint(step.codePointAt(at));
      at += char.length;
      if (char === '\t')
        await this.paste('\t');
      else
        await this.driver.press(keyOf(char));
    }
  }

  // Presses the keyboard's key named KEY (Tab, say): one that moves the
  // focus or the like, and that no byte to the drill stands for.
  pressKey(key) {
    return this.driver.press({ key });
  }

  // Pastes TEXT into the answer field, or ON another element (a selector,
  // or "document"), as the browser does on Ctrl-V.
  paste(text, { on = '#answer' } = {}) {
    return this.evaluate(pasteEvent, text, on);
  }

  // Taps the keys of STEP on the keypad, as fast as taps can come: digits,
  // Fshi for Backspace, Dergo for Enter, TAP_TEXT on the drill's text.
  async tap(step) {
    for (const char of step) {
      const centre = char === TAP_TEXT ? await this.evaluate(centreOf, 'drill')
        : await this.driver.keyCentre(KEYPAD_NAMES[char] || char);
      assert.ok(centre, 'no key on the keypad for ' + JSON.stringify(char));
      await this.driver.tapAt(centre.x, centre.y);
    }
  }

  // Taps the point X, Y of the window (in CSS pixels).
  tapAt(x, y) {
    return this.driver.tapAt(x, y);
  }

  // Puts a finger down at X, Y and keeps it there: returns its handle, whose
  // move(x, y) slides it and end() lifts it. Several can be down at once.
  touchStart(x, y) {
    return this.driver.touchStart(x, y);
  }

  // The DevTools protocol's session with the page (Chromium only), the
  // one BEFORE was given when the page was opened.
  cdp() {
    if (!this.driver.cdp)
      throw new Error(this.engine + ' has no DevTools protocol');
    return this.driver.cdp;
  }

  // Gives the page the window VIEWPORT (as the openers' option), as a
  // window resized or a phone turned does.
  resize(viewport) {
    return this.driver.resize(viewport);
  }

  // Waits until the keypad shows its twelve keys, by their names.
  async keypadShows() {
    try {
      await this.waitFor((names) => names.every((name) => [...document.querySelectorAll('button')].some((b) =>
        (b.getAttribute('aria-label') || b.textContent).trim() === name && b.getBoundingClientRect().width > 0)),
      KEYPAD_KEYS, 'the keypad');
    } catch (error) {
      throw new Error('the page shows no keypad of twelve buttons named 0 to 9, "Fshi" and "Dergo"; the buttons there: ' +
        JSON.stringify(await this.evaluate(buttonCentre)) + '\n' + error.message);
    }
  }

  // The screen as a user reads it: { lines, text } (drill_session.js).
  screen() {
    return this.evaluate(readScreen);
  }

  // Checks that the screen shows what a terminal shows for the bytes SHOWN.
  checkScreen(shown) {
    return checkScreen((fn) => this.evaluate(fn), shown);
  }

  // Whether the answer field has the focus.
  hasFocus() {
    return this.evaluate(answerFocused);
  }

  // Waits until the answer field has the focus.
  waitForFocus() {
    return this.waitFor(answerFocused, undefined, 'the answer field\'s focus');
  }

  // The screen reader's last line.
  lastLogEntry() {
    return this.evaluate(() => document.querySelector('[role="log"]').lastElementChild.textContent);
  }

  // The seconds the drill may have been seeded in: the pinned one, or those
  // from the page's opening to now.
  seedRange() {
    return this.seconds !== null ? [this.seconds, this.seconds] : [this.openedAt - 1, nowInSeconds()];
  }

  // Plays STEPS (a list, or a function (record, i) => step called COUNT
  // times), each once the drill waits, typed or, BY 'tap', tapped; FROM is
  // the record to start after (its waits, and its shown length or 0).
  // Returns the steps, where each was typed in what the drill showed (after
  // BASE), what it showed then, and the record after the last.
  async play(steps, from = { waits: 0 }, { by = 'type', count = steps.length, base = 0 } = {}) {
    let now = await this.waitForTurn(from.waits);
    const played = [];
    const marks = [];
    for (let i = 0; i < count; i++) {
      const step = typeof steps === 'function' ? steps(now, i) : steps[i];
      assert.notEqual(now.state, 'ended', 'the drill ended before the keys ' + JSON.stringify(step));
      played.push(step);
      marks.push(now.shown.length - base);
      await (by === 'tap' ? this.tap(step) : this.type(step));
      now = await this.waitForTurn(now.waits);
    }
    return { steps: played, marks, shown: now.shown.slice(base), status: now };
  }

  // A picture of the page, in the PNG file FILE.
  screenshot(file) {
    return this.driver.screenshot(file);
  }

  // What the engine reported of the page.
  errors() {
    return this.driver.errors();
  }

  // Goes on if OK; if not, the run's own timing came too late (WHAT says
  // how): closes the page unchecked and throws CameLate for untilInTime.
  async inTime(ok, what) {
    if (ok)
      return;
    await this.close({ check: false });
    throw new CameLate(what);
  }

  // Closes the page, failing on what it asked for besides itself, what it
  // reported and what its policy blocked, unless CHECK is false.
  async close({ check = true } = {}) {
    const trouble = check ? await this.evaluate(() => window.shumezimiTrouble || []) : [];
    const requests = this.driver.requests ? this.driver.requests() : [];
    const errors = this.driver.errors().concat(trouble);
    await this.driver.close();
    if (!check)
      return;
    assert.deepEqual(requests, [], 'the page asked for something besides itself');
    assert.deepEqual(errors, [], 'the page reported errors or broke its policy');
  }
}

// A run of a timed scenario whose own timers came too late to try what it
// means to (see inTime).
class CameLate extends Error {}

// Runs SCENARIO, the body of the node:test test T, again while its timing
// came late, three runs at most, each said as T's diagnostic; the last one
// late fails the test, and so does any other failure, at once.
async function untilInTime(t, scenario, runs = 3) {
  for (let run = 1; ; run++) {
    try {
      return await scenario();
    } catch (error) {
      if (!(error instanceof CameLate) || run === runs)
        throw error;
      t.diagnostic('run ' + run + ' came late (' + error.message + '); run again');
    }
  }
}

// ---- The engines' drivers.

// Waits, at most TIMEOUT ms, until FN(ARG) is true in the page, asking
// EVALUATE every 25 ms.
async function pollInPage(evaluate, fn, arg, timeout) {
  const deadline = Date.now() + timeout;
  while (!(await evaluate(fn, arg))) {
    if (Date.now() > deadline)
      throw new Error('not within ' + timeout + ' ms');
    await sleep(25);
  }
}

// A puppeteer-core page (Chromium or Firefox) in a fresh context of
// BROWSER, at URL: the page's clock pinned to SECONDS (unless null), its
// window VIEWPORT, BEFORE(page, cdp) run before it loads (CDP: in Chromium
// the DevTools protocol's session with the page); with ONLY_ITSELF every
// request but the page's own is refused and recorded; BOUND, in ms, bounds
// each wait in the page.
async function openWithPuppeteer(engine, browser, url,
  { seconds = null, viewport, before, onlyItself = false, bound = STEP_BOUND } = {}) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.setDefaultTimeout(bound);
  if (viewport)
    await page.setViewport(viewport);
  const errors = [];
  const requests = [];
  if (onlyItself) {
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      if (request.url() === url || request.url().startsWith('data:')) {
        request.continue();
      } else {
        requests.push(request.url());
        request.abort();
      }
    });
  }
  page.on('pageerror', (error) => errors.push('error: ' + error.message));
  page.on('console', (message) => {
    if (message.type() === 'error')
      errors.push('console: ' + message.text());
  });
  if (seconds !== null)
    await page.evaluateOnNewDocument((ms) => { Date.now = () => ms; }, seconds * 1000 + 250);
  await page.evaluateOnNewDocument(recordTrouble);
  const cdp = engine === 'chromium' ? await page.createCDPSession() : undefined;
  if (before)
    await before(page, cdp);
  await page.goto(url, { waitUntil: 'load', timeout: bound });
  const driver = {
    engine, page, cdp,
    evaluate: (fn, ...args) => page.evaluate(fn, ...args),
    waitFor: (fn, arg, timeout) => (engine === 'firefox' ? pollInPage((...a) => page.evaluate(...a), fn, arg, timeout)
      : page.waitForFunction(fn, { timeout }, arg)),
    async press({ key, control, text }) {
      if (control)
        await page.keyboard.down('Control');
      if (text)
        await page.keyboard.type(key);
      else
        await page.keyboard.press(key);
      if (control)
        await page.keyboard.up('Control');
    },
    keyCentre: (name) => page.evaluate(buttonCentre, name),
    tapAt: (x, y) => page.touchscreen.tap(x, y),
    touchStart: (x, y) => page.touchscreen.touchStart(x, y),
    resize: (size) => page.setViewport(size),
    screenshot: (file) => page.screenshot({ path: file }),
    errors: () => errors,
    requests: () => requests,
    close: () => context.close(),
  };
  return new DrillPage(driver, seconds, bound);
}

// The page in Chromium (launchChromium in browsers.js). Its keypad's keys
// are found by their accessible names, as a screen reader finds them; Ctrl-V
// is the browser's paste, as a keyboard's is.
async function openInChromium(browser, url, options = {}) {
  const drill = await openWithPuppeteer('chromium', browser, url, { onlyItself: true, ...options });
  const { press } = drill.driver;
  drill.driver.press = (key) => (key.control && key.key === 'v'
    ? drill.page.keyboard.down('Control').then(() => drill.page.keyboard.press('KeyV', { commands: ['paste'] }))
      .then(() => drill.page.keyboard.up('Control'))
    : press(key));
  drill.driver.keyCentre = async (name) => {
    const key = await drill.page.$('::-p-aria([name="' + name + '"][role="button"])');
    const box = key && await key.boundingBox();
    return box && { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  };
  return drill;
}

// The page in Firefox (launchFirefox in browsers.js).
function openInFirefox(browser, url, options = {}) {
  return openWithPuppeteer('firefox', browser, url, options);
}

// WebDriver's codes for the keys that are no characters.
const WEBDRIVER_KEYS = { Enter: '\uE007', Backspace: '\uE003', Tab: '\uE004', Control: '\uE009', ArrowUp: '\uE013' };

// The page in the one window of a WebKit session (startWebKit in
// browsers.js), with its own clock; nothing is closed with it.
async function openInWebKit(session, url) {
  await session.navigate(url);
  await session.evaluate(recordTrouble);
  const driver = {
    engine: 'webkit',
    evaluate: (fn, ...args) => session.evaluate(fn, ...args),
    waitFor: (fn, arg, timeout) => pollInPage((...a) => session.evaluate(...a), fn, arg, timeout),
    press({ key, control }) {
      const value = WEBDRIVER_KEYS[key] || key;
      const press = [{ type: 'keyDown', value }, { type: 'keyUp', value }];
      const ctrl = WEBDRIVER_KEYS.Control;
      const actions = control ? [{ type: 'keyDown', value: ctrl }, ...press, { type: 'keyUp', value: ctrl }] : press;
      return session.perform([{ type: 'key', id: 'keyboard', actions }]);
    },
    keyCentre: (name) => session.evaluate(buttonCentre, name),
    tapAt: () => { throw new Error('WebKitGTK\'s WebDriver gives no touch input'); },
    touchStart: () => { throw new Error('WebKitGTK\'s WebDriver gives no touch input'); },
    resize: () => { throw new Error('the WebKit session\'s window keeps its size'); },
    async screenshot(file) {
      fs.writeFileSync(file, Buffer.from(await session.command('GET', '/screenshot'), 'base64'));
    },
    errors: () => [],
    close: async () => {},
  };
  return new DrillPage(driver, null);
}

// ---- The engines themselves.

// The engine the test's options name (--engine chromium|firefox|webkit),
// started afresh in its scratch folder, emptied first: Chromium or Firefox
// (the program --browser) for puppeteer, or WebKit's WebDriver session
// (--driver, MiniBrowser as --browser, an X server from --xvfb). Its close()
// ends it.
function launchEngine({ engine, browser, driver, xvfb, scratch }) {
  fs.rmSync(scratch, { recursive: true, force: true });
  if (engine === 'chromium')
    return browsers.launchChromium(browser, scratch);
  if (engine === 'firefox')
    return browsers.launchFirefox(browser, scratch);
  if (engine === 'webkit')
    return browsers.startWebKit(driver, browser, scratch, xvfb);
  throw new Error('no engine ' + JSON.stringify(engine));
}

// The engine OPTIONS name (as launchEngine's), started before a test file's
// tests and ended after them: returns a function that gives it.
function engineForTests(options) {
  const { before, after } = require('node:test');
  let engine = null;
  before(async () => {
    engine = await launchEngine(options);
  });
  after(async () => {
    if (engine)
      await engine.close();
  });
  return () => engine;
}

// The page at URL in the engine ENGINE (its name) started as BROWSER, with
// the OPTIONS its opener takes; WebKit takes none.
function openIn(engine, browser, url, options = {}) {
  if (engine === 'chromium')
    return openInChromium(browser, url, options);
  if (engine === 'firefox')
    return openInFirefox(browser, url, options);
  return openInWebKit(browser, url);
}

module.exports = {
  DrillPage, untilInTime, openInChromium, openInFirefox, openInWebKit, openIn, launchEngine, engineForTests, pasted, keysOf,
  pasteEvent, sleep, TAP_TEXT, ARROW_UP, KEYPAD_KEYS, STEP_BOUND,
};
