// SPDX-License-Identifier: BSD-2-Clause
//
// The one-file page as built, read as a file: its Content-Security-Policy
// allows its own inline scripts by their hashes and nothing beyond what the
// page needs (served from a web host, that is also its manifest with its
// icons and its service worker, beside it); its licence line holds the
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
const { WEB_MODULES } = require('./browsers.js');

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
  assert.equal(scripts.length, 4,
    'the page should have its four inline scripts: the site\'s registration, the drill, the page, xterm.js');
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

test('the licence line shows the licences of the drill, xterm.js, emscripten and musl', () => {
  const details = page.match(/<details id="licences"><summary>([^<]*)<\/summary>([\s\S]*?)<\/details>/);
  assert.ok(details, 'no <details id="licences"> with a summary');
  assert.match(details[1], /BSD-2-Clause/);
  const sections = {};
  for (const [, name, text] of details[2].matchAll(/<h2>([^<]*)<\/h2>\s*<pre>([^<]*)<\/pre>/g))
    sections[unescape(name)] = unescape(text);
  assert.deepEqual(Object.keys(sections), ['shumezimi', 'xterm.js', 'xterm.js: addon-fit', 'emscripten', 'musl']);
  const file = (...parts) => fs.readFileSync(path.join(...parts), 'utf8').trim();
  assert.equal(sections.shumezimi, file(root, 'LICENSE'));
  assert.equal(sections['xterm.js'], file(WEB_MODULES, '@xterm', 'xterm', 'LICENSE'));
  assert.equal(sections['xterm.js: addon-fit'], file(WEB_MODULES, '@xterm', 'addon-fit', 'LICENSE'));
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
