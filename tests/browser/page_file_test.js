// SPDX-License-Identifier: BSD-2-Clause
//
// The one-file page as built, read as a file: small enough for a slow phone
// line; its Content-Security-Policy allows its own inline scripts by their
// hashes and nothing beyond what the page needs (served from a web host,
// that is also its manifest with its icons and its service worker, beside
// it); its scripts are the site's registration, the drill and the page's
// own, in the order they run; its licence line holds the
// notices of everything in it; the favicon is the project's icon; it has a
// description and a theme colour, and no source map to look for.
//
//   node page_file_test.js INDEX_HTML
'use strict';

const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const zlib = require('node:zlib');

const [pagePath] = process.argv.slice(2);
const page = fs.readFileSync(pagePath, 'utf8');
const root = path.resolve(__dirname, '..', '..');
const unescape = (text) => text.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');

// The content of the head's meta tag named by ATTRIBUTE="VALUE", or null.
function meta(attribute, value) {
  const tag = page.match(new RegExp('<meta ' + attribute + '="' + value + '" content="([^"]*)">'));
  return tag ? tag[1] : null;
}

// The policy's directives, by name.
function directives() {
  const content = meta('http-equiv', 'Content-Security-Policy');
  assert.ok(content !== null, 'no Content-Security-Policy meta tag');
  const result = {};
  for (const directive of content.split(';').map((part) => part.trim().split(/\s+/)))
    result[directive[0]] = directive.slice(1);
  return result;
}

test('the file is at most 128 KB, and 48 KB gzipped', () => {
  const bytes = fs.readFileSync(pagePath);
  assert.ok(bytes.length <= 128 * 1024, 'the page is ' + bytes.length + ' bytes');
  const gzipped = zlib.gzipSync(bytes, { level: 9 }).length;
  assert.ok(gzipped <= 48 * 1024, 'the page is ' + gzipped + ' bytes gzipped');
});

test('the policy comes before anything it covers', () => {
  const at = page.indexOf('<meta http-equiv="Content-Security-Policy"');
  assert.ok(at > 0, 'no policy');
  for (const later of ['<script', '<style', '<link'])
    assert.ok(page.indexOf(later) > at, later + ' comes before the policy');
});

test('scripts run by the hashes of exactly the inline scripts, and nothing else runs', () => {
  const policy = directives();
  assert.deepEqual(policy['default-src'], ["'none'"]);
  const scripts = [...page.matchAll(/<script\b[^>]*>([\s\S]*?)<\/script>/g)].map((match) => match[1]);
  assert.equal(scripts.length, 2,
    'the page should have its two inline scripts: the site\'s registration, then the drill\'s and the page\'s');
  const hashes = scripts.map((code) => "'sha256-" + crypto.createHash('sha256').update(code).digest('base64') + "'");
  assert.deepEqual(policy['script-src'], hashes.concat(["'wasm-unsafe-eval'"]));
  assert.doesNotMatch(page, /<script\b[^>]*\bsrc=/, 'a script is loaded from elsewhere');
  assert.doesNotMatch(page, /<[a-z][^>]*\son[a-z]+=/i, 'an inline event handler, which the policy would block');
});

test('the rest of the policy is only what the page needs', () => {
  assert.deepEqual(directives(), {
    'default-src': ["'none'"],
    'script-src': directives()['script-src'],
    'style-src': ["'unsafe-inline'"],
    'img-src': ['data:', "'self'"],
    'manifest-src': ["'self'"],
    'worker-src': ["'self'"],
    'base-uri': ["'none'"],
    'form-action': ["'none'"],
  });
});

test('two scripts: the site\'s registration; then the terminal, the line discipline, the screen, the input, the drill and the page\'s start, as in web/', () => {
  const scripts = [...page.matchAll(/<script>\n([\s\S]*?)\n<\/script>/g)].map((match) => match[1]);
  const source = (name) => fs.readFileSync(path.join(root, 'web', name), 'utf8').replace(/<\/(script)/gi, '<\\/$1');
  assert.equal(scripts.length, 2);
  assert.equal(scripts[0], source('install.js'), 'the first script is not web/install.js');
  const sources = ['terminal.js', 'line_discipline.js', 'screen.js', 'input.js', 'page.js'].map(source);
  const before = sources.slice(0, -1).join('\n') + '\n';
  const after = '\n' + sources[sources.length - 1];
  assert.ok(scripts[1].startsWith(before), 'the script does not open with web/\'s first four in order');
  assert.ok(scripts[1].endsWith(after), 'the script does not end with web/page.js');
  assert.match(sources[0], /^(?:\/\/.*\n)*'use strict';\n/,
    'terminal.js does not open with \'use strict\', which holds for the whole script');
  const drill = scripts[1].slice(before.length, scripts[1].length - after.length);
  assert.match(drill, /^const DRILL_WASM = "[A-Za-z0-9+/=]+";\n/);
  assert.match(drill, /createDrill/);
});

test('no terminal emulator is left in the page', () => {
  assert.doesNotMatch(page, /xterm/i);
});

test('the licence line shows the licences of the drill, emscripten and musl', () => {
  const details = page.match(/<details id="licences"><summary>([^<]*)<\/summary>([\s\S]*?)<\/details>/);
  assert.ok(details, 'no <details id="licences"> with a summary');
  assert.match(details[1], /BSD-2-Clause/);
  const sections = {};
  for (const [, name, text] of details[2].matchAll(/<h2>([^<]*)<\/h2>\s*<pre>([^<]*)<\/pre>/g))
    sections[unescape(name)] = unescape(text);
  assert.deepEqual(Object.keys(sections), ['shumezimi', 'emscripten', 'musl']);
  assert.doesNotMatch(details[1], /xterm|terminal/i, 'the summary names what the page no longer holds');
  assert.equal(sections.shumezimi, fs.readFileSync(path.join(root, 'LICENSE'), 'utf8').trim());
  for (const [name, phrases] of [
    ['emscripten', ['Emscripten Authors', 'MIT', 'University of Illinois/NCSA', 'Permission is hereby granted',
      'WITHOUT WARRANTY OF ANY KIND']],
    ['musl', ['Rich Felker', 'MIT license', 'Permission is hereby granted', 'WITHOUT WARRANTY OF ANY KIND']],
  ]) {
    for (const phrase of phrases)
      assert.ok(sections[name].includes(phrase), name + "'s notice lacks " + JSON.stringify(phrase));
  }
});

test('the favicon is the project icon, as a data: URL', () => {
  const icon = page.match(/<link rel="icon" type="image\/svg\+xml" href="data:image\/svg\+xml;base64,([^"]*)">/);
  assert.ok(icon, 'no SVG favicon as a data: URL');
  assert.equal(Buffer.from(icon[1], 'base64').toString('utf8'),
    fs.readFileSync(path.join(root, 'cmake', 'icon', 'shumezimi.svg'), 'utf8'));
});

test('a description in Albanian without diacritics, and a theme colour', () => {
  const description = meta('name', 'description');
  assert.ok(description !== null, 'no meta description');
  assert.match(description, /tabelen e shumezimit/);
  assert.match(description, /^[\x20-\x7e]+$/, 'the description is not plain ASCII: ' + description);
  assert.match(meta('name', 'theme-color') || '', /^#[0-9a-f]{6}$/i, 'no theme-color');
});

test('no source map is referred to', () => {
  assert.doesNotMatch(page, /sourceMappingURL/);
});
