// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// The scenarios every engine runs, each written once over the page object
// (drill_page.js): a whole attempt by keyboard, the pause and the restart,
// each compared byte for byte with the console build's terminal for the
// same keys, and the page's screen, as a user reads it, with the lines that
// terminal shows; the page's Content-Security-Policy enforced and never
// broken; and the page's keypad by taps. What only Chromium's DevTools
// protocol lets a test do (a phone's touch screen and window sizes, an input
// method, reduced motion, layout shifts), and the sessions typed ahead of
// their questions, are in page_test.js.
//
// Which engine runs which scenario, and why not where it does not:
//
//   scenario                       chromium  firefox  webkit
//   a whole attempt by keyboard       yes      yes      yes
//   the restart after the end         yes      yes      yes
//   the policy in force               yes      yes      yes
//   the keypad by taps                yes      yes      no: WebKitGTK's WebDriver
//                                                       turns touch input into
//                                                       mouse events
//
// The scenarios answer each question as it shows, and find the second the
// drill was seeded in from the questions it asked, for the console build to
// be seeded alike: in Chromium and Firefox the page's clock is pinned to one
// second before its scripts run, in WebKit (WebDriver classic has no way in
// before them) the page keeps its own.
//
//   node engines_test.js --engine chromium|firefox|webkit
//     --browser CHROMIUM_OR_FIREFOX_OR_MINIBROWSER [--driver WEBKITWEBDRIVER --xvfb XVFB]
//     --tests core|keypad|core,keypad --page INDEX_HTML
//     --reference TERMINAL_REFERENCE --program SHUMEZIMI --preload LIBRARIES
//     --scratch DIR [--pictures DIR]
//
// `--tests` names the parts to run: core (the first three) and keypad; with
// `--pictures`, the whole attempt by keyboard and the keypad's scenario leave
// their pictures there (screenshot.png, screenshot-phone.png); the first is
// checked to be no blank page.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const { pathToFileURL } = require('node:url');
const {
  readOptions, END_NOTICE, TOUCH_END_NOTICE, KEYS, questionsIn, questionAtEnd, secondOf, playOnConsole, withEndLine,
} = require('./drill_session.js');
const { engineForTests, openInChromium, openInFirefox, openInWebKit, sleep, TAP_TEXT } = require('./drill_page.js');

// The options; WebKit also needs its WebDriver and an X server.
function options() {
  const result = readOptions(['engine', 'browser', 'tests', 'page', 'reference', 'program', 'preload', 'scratch']);
  if (result.engine === 'webkit' && (!result.driver || !result.xvfb))
    throw new Error('missing --driver or --xvfb');
  return result;
}

const opts = options();
const parts = opts.tests.split(',');
const SECONDS = 1766217600;          // the pinned clock, where the engine can pin it
const TEST_BOUND = 90000;
// The phone the keypad is tapped on where the engine can make one (Chromium).
const PHONE = { width: 360, height: 640, isMobile: true, hasTouch: true };
const DESKTOP = { width: 800, height: 600 };  // and the window of the README's picture

const pageUrl = pathToFileURL(opts.page).href;

const engine = engineForTests(opts);

// The page, opened afresh; with TOUCH on a touch screen where the engine
// makes one. In the puppeteer engines BEFORE(page) runs before it loads.
function openPage({ touch = false, before: ahead } = {}) {
  if (opts.engine === 'chromium')
    return openInChromium(engine(), pageUrl, { seconds: SECONDS, viewport: touch ? PHONE : DESKTOP, before: ahead });
  if (opts.engine === 'firefox')
    return openInFirefox(engine(), pageUrl, { seconds: SECONDS, before: ahead });
  return openInWebKit(engine(), pageUrl);
}

// The answer to the question shown: right for the first seven of an attempt.
const answerFor = (record, i) => {
  const q = questionAtEnd(record.shown);
  return String(q.num * q.num2 + (i < 7 ? 0 : 1));
};

// The console build's terminal for the same steps, seeded in the second
// the page's drill was, found from the questions its TRANSCRIPT asked.
async function consoleFor(drill, transcript, steps, marks) {
  const [from, to] = drill.seedRange();
  const seconds = secondOf(questionsIn(transcript), from, to);
  assert.ok(seconds !== null, 'no second from ' + from + ' to ' + to + ' asks the questions ' +
    JSON.stringify(questionsIn(transcript)));
  return playOnConsole(opts, seconds, steps, marks);
}

// A whole attempt played BY 'type' or 'tap' from the record FROM on, with
// ANSWER(record, i) for each question, the reply "1", the pause held 400 ms
// and ended by PAUSE_KEY: the page's transcript must be the console's, then
// the end line NOTICE, and its screen show the same. Returns the record then.
async function wholeAttempt(drill, by, answer, pauseKey, notice, from = { waits: 0 }) {
  const played = await drill.play((record, i) => (i < 10 ? answer(record, i) : '1' + KEYS.ENTER), from,
    { by, count: 11 });
  const paused = played.status;
  assert.equal(paused.state, 'key', 'the drill does not wait for the pause key');
  assert.ok(paused.shown.endsWith('\r\nFaliminderit!\r\nPress any key to continue . . . '),
    'no pause prompt at the end of ' + JSON.stringify(paused.shown.slice(-120)));
  assert.ok(paused.shown.includes('\r\n7 prej 10 4 \r\n'), 'no score line for seven right answers');
  // The pause waits for a key: nothing comes without one.
  await sleep(400);
  const waiting = await drill.record();
  assert.equal(waiting.state, 'key', 'the pause ended without a key');
  assert.equal(waiting.shown, paused.shown, 'the page wrote during the pause');
  assert.ok((await drill.screen()).lines.includes('7 prej 10 4'), 'the score line is not on the screen');
  // One key, not echoed, no Enter.
  await (by === 'tap' ? drill.tap(pauseKey) : drill.type(pauseKey));
  const ended = await drill.waitForTurn(waiting.waits, 'ended');
  assert.equal(ended.shown, paused.shown + '\r\n' + notice);
  const reference = await consoleFor(drill, ended.shown, played.steps.concat([pauseKey]),
    played.marks.concat([paused.shown.length]));
  assert.equal(reference.ending, 'exit 0');
  assert.equal(ended.shown, withEndLine(reference.shown, notice));
  await drill.checkScreen(ended.shown);
  return ended;
}

// In the page: the size of the PNG picture DATA (base64), and how many of
// its pixels are light and how many differ from the background.
async function pictureSeen(data) {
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
}

async function wholeAttemptByKeyboard() {
  const drill = await openPage();
  // The answer field has the focus from the start, and the drill's text is
  // in the DOM, for a screen reader too: in the page's log.
  await drill.waitForTurn(0, 'line');
  await drill.waitForFocus();
  await drill.waitFor(() => {
    const log = document.querySelector('[role="log"]');
    return log !== null && /Zgjidhe :/.test(log.textContent) && /\d here \d =/.test(log.textContent);
  }, undefined, 'the first question in the log');
  assert.equal(await drill.evaluate(() => document.title), 'shumezimi - ushtrime me tabelen e shumezimit');
  await wholeAttempt(drill, 'type', (record, i) => answerFor(record, i) + KEYS.ENTER, 'x', END_NOTICE);
  assert.equal(await drill.lastLogEntry(), 'Ushtrimi mbaroi. Shtyp Enter per ta nisur perseri.');
  // The picture for the README, checked to be no blank page.
  if (opts.pictures) {
    const file = path.join(opts.pictures, 'screenshot.png');
    await drill.screenshot(file);
    const blank = await drill.evaluate(pictureSeen, fs.readFileSync(file).toString('base64'));
    assert.equal(blank.width, 800);
    assert.equal(blank.height, 600);
    const share = blank.differing / (blank.width * blank.height);
    assert.ok(share > 0.01 && share < 0.5, 'the screenshot looks blank: ' + JSON.stringify(blank));
    assert.ok(blank.bright > 1000, 'no light text in the screenshot: ' + JSON.stringify(blank));
  }
  await drill.close();
}

async function restart() {
  const drill = await openPage();
  const first = await drill.play((record, i) => (i === 0 ? answerFor(record, 0) + KEYS.ENTER : KEYS.CTRL_D),
    { waits: 0 }, { count: 2 });
  assert.equal(first.status.state, 'ended');
  const reference = await consoleFor(drill, first.shown, first.steps, first.marks);
  assert.equal(reference.ending, 'exit 0');
  assert.equal(first.shown, withEndLine(reference.shown));
  await drill.checkScreen(first.shown);
  assert.equal(first.status.drills, 1);

  // Other keys do nothing, not even an echo.
  await drill.type('5x ' + KEYS.CTRL_D + KEYS.BACKSPACE);
  await sleep(300);
  const still = await drill.record();
  assert.equal(still.state, 'ended');
  assert.equal(still.shown, first.shown);
  assert.equal(still.drills, 1);

  // Enter starts the next drill below the end line, from a fresh program:
  // it reads input anew although the first one saw end of input. The
  // page's record of the first drill ends with the Enter's line end, and
  // the record of the second holds that drill alone.
  await drill.type(KEYS.ENTER);
  const second = await drill.play((record, i) => [answerFor(record, 9) + KEYS.ENTER,
    answerFor(record, 0) + KEYS.ENTER, KEYS.CTRL_D][i], still, { count: 3 });
  assert.equal(second.status.drills, 2);
  assert.equal(second.status.previous, still.shown + '\r\n', 'the first drill\'s record does not end with the Enter');
  const transcript = second.shown;
  assert.ok(transcript.startsWith('Zgjidhe :\r\n'), 'the new drill does not begin with its first question');
  // Seeded in the same second, where the clock is pinned, it asks the same questions.
  if (drill.seconds !== null)
    assert.deepEqual(questionsIn(transcript)[0], questionsIn(first.shown)[0], 'the second drill asks other questions');
  const again = await consoleFor(drill, transcript, second.steps, second.marks);
  assert.equal(transcript, withEndLine(again.shown));
  await drill.checkScreen(second.status.previous + transcript);
  await drill.close();
}

async function policyInForce() {
  const drill = await openPage();
  await drill.waitForTurn(0);
  const outcome = await drill.evaluate(async () => {
    const script = document.createElement('script');
    script.textContent = 'window.unlistedScriptRan = true;';
    document.body.appendChild(script);
    await new Promise((resolve) => setTimeout(resolve, 200));
    return { ran: window.unlistedScriptRan === true, trouble: window.shumezimiTrouble.splice(0) };
  });
  assert.equal(outcome.ran, false, 'a script not in the policy ran');
  assert.equal(outcome.trouble.length, 1, 'one violation expected, came: ' + JSON.stringify(outcome.trouble));
  assert.match(outcome.trouble[0], /^policy: script-src/);
  // Chromium and Firefox report the blocked script on the console too.
  const others = drill.errors().filter((error) => !/Content[- ]Security[- ]Policy/i.test(error));
  await drill.close({ check: false });
  assert.deepEqual(others, [], 'the page reported errors');
}

async function keypadByTaps() {
  // The field's input mode when it first takes the focus: "none" already,
  // or the system's keyboard would open over the keypad.
  const modeAtFocus = (page) => page.evaluateOnNewDocument(() => document.addEventListener('focusin', (event) => {
    if (event.target.id === 'answer' && !('modeAtFocus' in window))
      window.modeAtFocus = event.target.getAttribute('inputmode');
  }));
  const drill = await openPage({ touch: true, before: modeAtFocus });
  await drill.waitForTurn(0, 'line');
  await drill.waitForFocus();
  assert.equal(await drill.evaluate(() => window.modeAtFocus), 'none');
  // A tap on the drill's text gives the answer field the focus back, and
  // shows the keypad on any screen.
  await drill.evaluate(() => document.activeElement.blur());
  assert.ok(!(await drill.hasFocus()));
  await drill.tap(TAP_TEXT);
  await drill.waitForFocus();
  await drill.keypadShows();

  // The first answer after a digit erased with Fshi; the pause ended by a digit.
  const answer = (record, i) => (i === 0 ? '9' + KEYS.BACKSPACE : '') + answerFor(record, i) + KEYS.ENTER;
  const ended = await wholeAttempt(drill, 'tap', answer, '5', TOUCH_END_NOTICE);
  assert.ok(await drill.hasFocus(), 'a tap on the keypad took the focus from the answer field');
  // The end notice names the keypad's send key as it shows.
  assert.ok((await drill.screen()).lines.includes('[Shtyp \u21b5 Dergo per ta nisur perseri.]'));
  assert.equal(await drill.lastLogEntry(), 'Ushtrimi mbaroi. Shtyp Dergo per ta nisur perseri.');

  // The picture for the README, the last key no longer shown pressed
  // (after a tap elsewhere and two frames).
  await drill.tap(TAP_TEXT);
  assert.equal((await drill.record()).shown, ended.shown, 'a tap on the text after the end did something');
  if (opts.pictures) {
    await drill.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    await drill.screenshot(path.join(opts.pictures, 'screenshot-phone.png'));
  }

  // Dergo starts the next drill; rapid taps are neither lost nor doubled;
  // a tap on the text is the pause's key.
  await drill.tap(KEYS.ENTER);
  const rapid = '1234567890' + KEYS.BACKSPACE.repeat(10);
  const answerAgain = (record, i) => (i === 0 ? rapid + answerFor(record, 0) : answerFor(record, 9)) + KEYS.ENTER;
  const next = await drill.waitForTurn(ended.waits, 'line');
  const question = next.shown;
  const first = answerFor(next, 0);
  const again = await secondAttemptByTaps(drill, answerAgain, ended);
  assert.equal(again.drills, 2, 'Dergo after the end line started no new drill');
  assert.equal(again.previous, ended.shown + '\r\n', 'the first drill\'s record does not end with the line end of Dergo');
  assert.ok(again.shown.startsWith(question + '1234567890' + '\b \b'.repeat(10) + first + '\r\n'),
    JSON.stringify(again.shown.slice(0, 120)));
  await drill.checkScreen(again.previous + again.shown);
  await drill.close();
}

// The second attempt of the keypad's scenario: all but the first answer
// wrong, the reply "1" and a tap on the text as the pause's key, compared
// with the console.
async function secondAttemptByTaps(drill, answer, from) {
  const played = await drill.play((record, i) => (i < 10 ? answer(record, i) : i === 10 ? '1' + KEYS.ENTER : TAP_TEXT),
    from, { by: 'tap', count: 12 });
  assert.equal(played.status.state, 'ended');
  const reference = await consoleFor(drill, played.shown, played.steps, played.marks);
  assert.equal(reference.ending, 'exit 0');
  assert.equal(played.shown, withEndLine(reference.shown, TOUCH_END_NOTICE));
  return played.status;
}

// Each scenario, its part, and the engines that run it (the table above).
const SCENARIOS = [
  { part: 'core', name: 'a whole attempt by keyboard, the score line, the pause and the end line, as on the console',
    run: wholeAttemptByKeyboard },
  { part: 'core', name: 'after the end only Enter starts a new drill, from a fresh program', run: restart },
  { part: 'core', name: 'the policy is in force: an inline script it does not list does not run', run: policyInForce },
  { part: 'keypad', name: 'the keypad by taps: a whole attempt, Fshi, the pause, Dergo to start again and rapid taps',
    run: keypadByTaps, without: { webkit: 'WebKitGTK\'s WebDriver turns touch input into mouse events' } },
];

for (const scenario of SCENARIOS) {
  if (!parts.includes(scenario.part))
    continue;
  const why = scenario.without && scenario.without[opts.engine];
  test(scenario.name, { timeout: TEST_BOUND, skip: why || false }, scenario.run);
}
