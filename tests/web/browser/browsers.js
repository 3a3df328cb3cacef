// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// Starting the three browser engines the page is checked in, the one way the
// benchmark and the tests all start them:
//
//   const browsers = require('./browsers.js');
//   const chromium = await browsers.launchChromium(executable, scratch);
//   const firefox = await browsers.launchFirefox(executable, scratch);
//   const webkit = await browsers.startWebKit(driver, miniBrowser, scratch, xvfb);
//   const server = browsers.siteServer(folder);
//   const port = await browsers.listenOnLoopback(server);
//
// The first two are puppeteer-core browsers (Chromium over the DevTools
// protocol, Firefox over WebDriver BiDi); the third is a WebDriver session
// with MiniBrowser on a virtual X display of its own. Each gets a fresh
// profile folder inside SCRATCH, removed again by its close().
'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const path = require('node:path');
const { createRequire } = require('node:module');

// web/node_modules, where `npm ci` in web/ puts puppeteer-core.
const WEB_MODULES = path.resolve(__dirname, '..', '..', '..', 'web', 'node_modules');

// A package of web/node_modules, as require() gives it.
function requireFromWeb(name) {
  return createRequire(path.join(WEB_MODULES, 'package.json'))(name);
}

// Chromium's flags: headless, and nothing that reaches for the network by
// itself (background updates, sync, QUIC); without its sandbox only as root,
// where it refuses to start with it.
function chromiumArgs() {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0)
    args.push('--no-sandbox');
  return args;
}

// A fresh, empty profile folder inside SCRATCH.
function freshProfile(scratch, name) {
  fs.mkdirSync(scratch, { recursive: true });
  return fs.mkdtempSync(path.join(scratch, name + '-profile-'));
}

// Removes the profile folder PROFILE of ENGINE. A browser's processes may
// still write into it as they end (Chromium's and Firefox's helpers, WebKit's
// shader cache), so that a removal meets a folder filled anew (ENOTEMPTY):
// it is tried again for a while, and a profile left even then is only said,
// since it is no fault of the page (the scratch folder is emptied at the
// next run).
function removeProfile(profile, engine) {
  try {
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  } catch (error) {
    console.error(engine + '\'s profile is left: ' + error.message);
  }
}

// A puppeteer-core browser whose close() also removes its profile.
async function launchWithPuppeteer(options, scratch, name) {
  const profile = freshProfile(scratch, name);
  const browser = await requireFromWeb('puppeteer-core').launch({
    headless: true, userDataDir: profile, protocolTimeout: 30000, ...options });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    try {
      await close();
    } finally {
      removeProfile(profile, name);
    }
  };
  return browser;
}

// Headless Chromium, with EXTRA flags after the usual ones.
function launchChromium(executablePath, scratch, extra = []) {
  return launchWithPuppeteer({ executablePath, args: chromiumArgs().concat(extra) }, scratch, 'chromium');
}

// Headless Firefox, driven over WebDriver BiDi.
function launchFirefox(executablePath, scratch) {
  return launchWithPuppeteer({ browser: 'firefox', executablePath }, scratch, 'firefox');
}

// A TCP port that is free on the loopback now, chosen by the system.
function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The types of the site's files, as a web host gives them.
const SITE_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.webmanifest': 'application/manifest+json',
  '.js': 'text/javascript; charset=utf-8',
  '.png': 'image/png',
};

// A web server of the site in the folder FOLDER, as a web host would serve
// it, with "/" for its index.html and no caching by the browser (unless
// `cacheControl` is set to another Cache-Control header): an http.Server,
// not yet listening, whose `folder` can be changed and which notes the path
// of every request in `requests`. Its stop() closes it and
// drops the connections still open, which would otherwise still answer; it
// can listen again afterwards.
function siteServer(folder) {
  const sockets = new Set();
  const server = http.createServer((request, response) => {
    const route = decodeURIComponent(new URL(request.url, 'http://host').pathname);
    server.requests.push(route);
    const file = path.join(server.folder, route.endsWith('/') ? route + 'index.html' : route);
    const type = SITE_TYPES[path.extname(file)];
    if (!file.startsWith(server.folder + path.sep) || type === undefined || !fs.existsSync(file)) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': type, 'Cache-Control': server.cacheControl });
    response.end(fs.readFileSync(file));
  });
  server.folder = path.resolve(folder);
  server.cacheControl = 'no-cache';
  server.requests = [];
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  server.stop = () => {
    const closed = new Promise((resolve) => server.close(resolve));
    for (const socket of sockets)
      socket.destroy();
    return closed;
  };
  return server;
}

// Has SERVER listen on the loopback at PORT (0: one the system picks) and
// resolves to the port.
function listenOnLoopback(server, port = 0) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', reject);
      resolve(server.address().port);
    });
  });
}

// Rejects after MS milliseconds with MESSAGE, unless PROMISE settles first.
function within(ms, message, promise) {
  let timer;
  const bound = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(message + ' (after ' + ms + ' ms)')), ms);
  });
  return Promise.race([promise, bound]).finally(() => clearTimeout(timer));
}

// Starts Xvfb (the program XVFB) on a display number it picks itself, so that
// no two runs meet on one, and resolves to the process and its DISPLAY value.
async function startXvfb(program) {
  const xvfb = spawn(program, ['-displayfd', '3', '-nolisten', 'tcp', '-screen', '0', '1280x1024x24'],
    { stdio: ['ignore', 'ignore', 'inherit', 'pipe'] });
  const number = await within(10000, 'Xvfb named no display', new Promise((resolve, reject) => {
    let text = '';
    xvfb.on('error', reject);
    xvfb.on('exit', (code) => reject(new Error('Xvfb ended with ' + code)));
    xvfb.stdio[3].on('data', (data) => {
      text += data;
      if (text.includes('\n'))
        resolve(text.trim());
    });
  }));
  return { process: xvfb, display: ':' + number };
}

// A WebDriver (classic) session over HTTP: the few commands the tests use.
class WebDriverSession {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  // Sends one command; a WebDriver error becomes a thrown Error.
  async command(method, route, body) {
    const response = await within(30000, 'WebDriver ' + method + ' ' + route,
      fetch(this.base + '/session/' + this.id + route, {
        method,
        headers: { 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      }));
    const reply = await response.json();
    if (!response.ok)
      throw new Error('WebDriver ' + method + ' ' + route + ': ' + JSON.stringify(reply.value));
    return reply.value;
  }

  navigate(url) {
    return this.command('POST', '/url', { url });
  }

  // Runs FN (a function, sent as its source) in the page with ARGS.
  evaluate(fn, ...args) {
    return this.command('POST', '/execute/sync', { script: 'return (' + fn + ').apply(null, arguments);', args });
  }

  // Performs WebDriver input actions, then releases every key and button.
  async perform(actions) {
    await this.command('POST', '/actions', { actions });
    await this.command('DELETE', '/actions');
  }
}

// Asks the WebDriver server at BASE for a session, asking again while it does
// not yet take connections (a fetch that failed so carries the cause).
async function newSession(base, capabilities) {
  const deadline = Date.now() + 20000;
  for (;;) {
    try {
      const response = await within(30000, 'WebDriver: a new session', fetch(base + '/session', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ capabilities: { alwaysMatch: capabilities } }),
      }));
      const reply = await response.json();
      if (!response.ok)
        throw new Error('no WebDriver session: ' + JSON.stringify(reply.value));
      return reply.value.sessionId;
    } catch (error) {
      if (error.cause === undefined || Date.now() > deadline)
        throw error;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
}

// MiniBrowser (WebKitGTK) under WebKitWebDriver (DRIVER), on an Xvfb display
// of its own; the session's close() ends it all and removes the profile.
async function startWebKit(driver, miniBrowser, scratch, xvfbProgram = 'Xvfb') {
  const profile = freshProfile(scratch, 'webkit');
  const xvfb = await startXvfb(xvfbProgram);
  const port = await freePort();
  const server = spawn(driver, ['--port=' + port], {
    stdio: ['ignore', 'ignore', 'inherit'],
    env: { ...process.env, DISPLAY: xvfb.display, XDG_DATA_HOME: profile, XDG_CACHE_HOME: profile,
      XDG_CONFIG_HOME: profile },
  });
  server.on('error', (error) => console.error(driver + ': ' + error.message));
  // Ends the driver and the display, each waited for (within a bound), and
  // removes the profile.
  const exited = (child) => new Promise((resolve) =>
    (child.exitCode !== null || child.signalCode !== null ? resolve() : child.once('exit', resolve)));
  const ended = (child) => within(5000, 'the end of ' + child.spawnfile, exited(child))
    .catch((error) => console.error(error.message));
  const stop = async () => {
    server.kill();
    await ended(server);
    xvfb.process.kill();
    await ended(xvfb.process);
    removeProfile(profile, 'WebKit');
  };
  try {
    const base = 'http://127.0.0.1:' + port;
    const id = await newSession(base, {
      'webkitgtk:browserOptions': { binary: miniBrowser, args: ['--automation'] },
    });
    const session = new WebDriverSession(base, id);
    session.close = async () => {
      try {
        await within(30000, 'WebDriver: the end of the session', fetch(base + '/session/' + id, { method: 'DELETE' }));
      } finally {
        await stop();
      }
    };
    return session;
  } catch (error) {
    await stop();
    throw error;
  }
}

module.exports = { WEB_MODULES, requireFromWeb, chromiumArgs, launchChromium, launchFirefox, startWebKit,
  siteServer, listenOnLoopback, within };
