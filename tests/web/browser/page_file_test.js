// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// The one-file page as built, read as a file: small enough for a slow phone
// line; its Content-Security-Policy allows its own inline scripts by their
// hashes and nothing beyond what the page needs; it names nothing outside
// itself (no manifest, no worker), so that put alone on a web space it asks
// for nothing that is not there; its one script is web/'s modules and the
// drill, bundled and minified; its licence line holds the notices of
// everything in it, under plain licence names: the drill's, emscripten's,
// and one for each library the linker took into the drill (LINK_TRACE, the
// linker's --trace of the drill's link, names them), as many as it took and
// no more; the favicon is the project's icon; it has a description and a
// theme colour, and no source map to look for. The site's index.html is the
// same page with the site's registration and a policy that allows the
// site's manifest, its icons and its service worker.
//
//   node page_file_test.js PAGE_HTML SITE_INDEX_HTML LINK_TRACE
'use strict';

const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const zlib = require('node:zlib');

const [pagePath, sitePagePath, linkTracePath] = process.argv.slice(2);
const page = fs.readFileSync(pagePath, 'utf8');
const sitePage = fs.readFileSync(sitePagePath, 'utf8');
const root = path.resolve(__dirname, '..', '..', '..');
const unescape = (text) => text.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');

// The content of the head's meta tag named by ATTRIBUTE="VALUE", or null.
function meta(attribute, value, html = page) {
  const tag = html.match(new RegExp('<meta ' + attribute + '="' + value + '" content="([^"]*)">'));
  return tag ? tag[1] : null;
}

// The policy's directives, by name.
function directives(html = page) {
  const content = meta('http-equiv', 'Content-Security-Policy', html);
  assert.ok(content !== null, 'no Content-Security-Policy meta tag');
  const result = {};
  for (const directive of content.split(';').map((part) => part.trim().split(/\s+/)))
    result[directive[0]] = directive.slice(1);
  return result;
}

// The page's size bound, the one of the suite: the file and the site's
// index.html as they lie on disk, with the licences' texts they must carry
// (the Apache License with the LLVM Exception alone is some 12 KB), and
// gzipped, which is what a slow line carries. Each bound is the round
// figure just above the pages as they are, so that growth is a choice.
test('the file and the site\'s page are each at most 84 KB, and 34 KB gzipped', () => {
  for (const file of [pagePath, sitePagePath]) {
    const bytes = fs.readFileSync(file);
    assert.ok(bytes.length <= 84 * 1024, file + ' is ' + bytes.length + ' bytes');
    const gzipped = zlib.gzipSync(bytes, { level: 9 }).length;
    assert.ok(gzipped <= 34 * 1024, file + ' is ' + gzipped + ' bytes gzipped');
  }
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
  assert.equal(scripts.length, 1, 'the page should have its one inline script, the drill\'s and the page\'s');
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
    'img-src': ['data:'],
    'base-uri': ["'none'"],
    'form-action': ["'none'"],
  });
});

// A web script's text as inline_page.js puts it in the page, as it is.
const source = (name) => fs.readFileSync(path.join(root, 'web', name), 'utf8').replace(/<\/(script)/gi, '<\\/$1');

test('the file names nothing outside itself: no manifest, no worker, only data: URLs', () => {
  // The markup alone: scripts, styles and the notices' texts set aside.
  const markup = page.replace(/<(script|style|pre)\b[^>]*>[\s\S]*?<\/\1>/g, '');
  const addresses = [...markup.matchAll(/\s(?:href|src|action|data)="([^"]*)"/g)].map((match) => match[1]);
  assert.ok(addresses.length > 0, 'not even the favicon is found');
  assert.deepEqual(addresses.filter((address) => !address.startsWith('data:')), []);
  assert.doesNotMatch(page, /rel="manifest"|manifest\.webmanifest|serviceWorker|service-worker\.js/);
});

test('the site\'s index.html is the same page, with the site\'s registration first and a policy for the site', () => {
  const registration = '<script>\n' + source('install.js') + '\n</script>\n';
  assert.equal(sitePage.split(registration).length, 2, 'the site\'s page does not hold web/install.js once');
  const at = sitePage.indexOf(registration);
  assert.ok(at < sitePage.indexOf('<style>') && at > sitePage.indexOf('<title>'),
    'the registration is not in the head before the style sheet');
  const policy = directives(sitePage);
  const scripts = [...sitePage.matchAll(/<script\b[^>]*>([\s\S]*?)<\/script>/g)].map((match) => match[1]);
  assert.deepEqual(policy['script-src'], scripts.map((code) =>
    "'sha256-" + crypto.createHash('sha256').update(code).digest('base64') + "'").concat(["'wasm-unsafe-eval'"]));
  assert.deepEqual(policy, { ...directives(), 'script-src': policy['script-src'],
    'img-src': ['data:', "'self'"], 'manifest-src': ["'self'"], 'worker-src': ["'self'"] });
  const withoutPolicy = (html) => html.replace(/<meta http-equiv="Content-Security-Policy" content="[^"]*">/, '');
  assert.equal(withoutPolicy(sitePage.replace(registration, '')), withoutPolicy(page),
    'the site\'s page differs from the one file by more than its registration and its policy');
});

// The page's modules, each by what it holds that the page's script must
// hold too, as esbuild writes it: the names of its classes' methods, which
// minifying keeps; and its strings of eight characters or more, of words
// and marks that no code holds, in either kind of quotes.
const PAGE_MODULES = ['terminal.js', 'line_discipline.js', 'screen.js', 'input_model.js', 'input.js', 'page.js'];
function marksOf(name) {
  const code = fs.readFileSync(path.join(root, 'web', name), 'utf8').replace(/^\s*\/\/.*$/gm, '');
  const methods = [...code.matchAll(/^ {2}([a-z][A-Za-z]+)\([^)]*\) \{$/gm)].map((match) => match[1] + '(');
  const strings = [...code.matchAll(/(?:^|[(\[,=:?{+]) ?'([A-Za-z0-9 ,.?!:;=*\[\]-]{8,})'/gm)]
    .map((match) => match[1]).filter((text) => text !== 'use strict');
  return { methods, strings };
}

test('one script: web/\'s modules and the drill bundled, strict, minified, the WebAssembly apart', () => {
  const scripts = [...page.matchAll(/<script>\n([\s\S]*?)\n<\/script>/g)].map((match) => match[1]);
  assert.equal(scripts.length, 1);
  const [script] = scripts;
  assert.match(script, /^'use strict';\n/, 'the script does not open with \'use strict\'');
  for (const name of PAGE_MODULES) {
    const { methods, strings } = marksOf(name);
    assert.ok(methods.length + strings.length >= 2, name + ' holds too little to look for');
    for (const method of methods)
      assert.ok(script.includes(method), 'the script lacks the method ' + method + ') of ' + name);
    for (const text of strings)
      assert.ok(script.includes("'" + text + "'") || script.includes('"' + text + '"'),
        'the script lacks ' + JSON.stringify(text) + ' of ' + name);
  }
  assert.doesNotMatch(script, /\bimport\b\s*[{*(]|\bexport\s*\{|\brequire\(/, 'the bundle imports or exports');
  // Minified: none of the modules' comments.
  for (const name of PAGE_MODULES) {
    const comments = fs.readFileSync(path.join(root, 'web', name), 'utf8').match(/^\s*\/\/ .{20,}$/gm);
    assert.ok(comments.every((comment) => !script.includes(comment.trim())), name + '\'s comments are in the script');
  }
  // The drill's WebAssembly stands once, as base64 text for page.js to
  // decode, and the glue's data: URL is left empty.
  const wasm = [...script.matchAll(/"([A-Za-z0-9+/]{1000,}={0,2})"/g)].map((match) => match[1]);
  assert.equal(wasm.length, 1, 'the script does not hold one base64 text of the WebAssembly');
  assert.equal(Buffer.from(wasm[0], 'base64').subarray(0, 4).toString('latin1'), '\0asm');
  assert.match(script, /"data:application\/octet-stream;base64,"/);
});

test('no terminal emulator is left in the page', () => {
  assert.doesNotMatch(page, /xterm/i);
});

// The notices' sections, in order: each the name of what it covers, a line
// with its licence's name and what of the page it covers, and the notice.
function noticeSections() {
  const details = page.match(/<details id="licences"><summary>([^<]*)<\/summary>([\s\S]*?)<\/details>/);
  assert.ok(details, 'no <details id="licences"> with a summary');
  assert.match(details[1], /BSD-2-Clause/);
  assert.doesNotMatch(details[1], /xterm|terminal/i, 'the summary names what the page no longer holds');
  const sections = [...details[2].matchAll(/<h2>([^<]*)<\/h2>\s*<p>([^<]*)<\/p>\s*<pre>([^<]*)<\/pre>/g)]
    .map(([, name, about, text]) => ({ name: unescape(name), about: unescape(about), text: unescape(text) }));
  return { html: details[2], sections };
}

// The libraries the linker took into the drill, as the notices name them:
// "libc.a" for emscripten's libc-optz.a (its variants differ in what follows
// the first "-"); an object outside the drill's own by its file name.
function linkedLibraries() {
  const linked = new Set();
  for (const line of fs.readFileSync(linkTracePath, 'utf8').split('\n').filter(Boolean)) {
    const member = line.match(/([^/]+)\.a\([^)]*\)$/);
    if (member)
      linked.add(member[1].replace(/-.*/, '') + '.a');
    else if (!/(^|\/)CMakeFiles\/[^/]+\.dir\//.test(line))
      linked.add(path.basename(line));
  }
  return [...linked].sort();
}

test('the licence line names, under plain names, the licences of the drill, emscripten and all it links in', () => {
  const { html, sections } = noticeSections();
  // dlmalloc's notice is there when the link took it, and only then; its
  // alternative, emmalloc, is emscripten's own.
  const dlmalloc = linkedLibraries().includes('libdlmalloc.a') ? ['dlmalloc'] : [];
  assert.deepEqual(sections.map((section) => section.name), ['shumezimi', 'emscripten', 'musl', 'compiler-rt']
    .concat(dlmalloc));
  const byName = Object.fromEntries(sections.map((section) => [section.name, section]));
  assert.equal(byName.shumezimi.text, fs.readFileSync(path.join(root, 'LICENSE'), 'utf8').trim());
  const flat = (text) => text.replace(/\s+/g, ' ');
  for (const [name, licences, phrases] of [
    ['shumezimi', ['BSD 2-Clause License'], []],
    ['emscripten', ['MIT License', 'University of Illinois/NCSA Open Source License'],
      ['Emscripten Authors', 'Permission is hereby granted', 'Neither the names of Mozilla', 'WITHOUT WARRANTY OF ANY KIND']],
    ['musl', ['MIT License'], ['Rich Felker', 'Permission is hereby granted', 'WITHOUT WARRANTY OF ANY KIND']],
    ['compiler-rt', ['Apache License 2.0 with LLVM Exception'],
      ['Apache License', 'Version 2.0, January 2004', 'TERMS AND CONDITIONS FOR USE, REPRODUCTION, AND DISTRIBUTION',
        'Grant of Patent License', 'LLVM Exceptions', 'As an exception, if, as a result of your compiling your source code',
        'without complying with the conditions of Sections 4(a), 4(b) and 4(d) of the License']],
  ].concat(dlmalloc.map((name) => [name, ['Public domain'], ['Doug Lea', 'released to the public domain']]))) {
    for (const licence of licences)
      assert.ok(byName[name].about.includes(licence), name + "'s notice does not name the " + licence);
    for (const phrase of phrases)
      assert.ok(flat(byName[name].text).includes(phrase), name + "'s notice lacks " + JSON.stringify(phrase));
  }
  // Debian's short names of licences (Expat, NCSA~Mozilla, public-domain,
  // "Apache-2.0 with ...") mean nothing to a reader; nor can the page send
  // one to a LICENSE file it does not hold.
  assert.doesNotMatch(html, /\bExpat\b|~|public-domain|Apache-2\.0 with/, 'a short name of a licence');
  assert.doesNotMatch(html, /<LICENSE>|LICENSE file/, 'the notices refer to a LICENSE file');
});

test('the notices name exactly the libraries the linker took into the drill', () => {
  const linked = linkedLibraries();
  assert.ok(linked.includes('libc.a'), 'the link trace ' + linkTracePath + ' names no libc: ' + linked.join(', '));
  const named = [...new Set(noticeSections().sections
    .flatMap((section) => section.about.match(/\blib[A-Za-z0-9_+]*\.a\b|\b[A-Za-z0-9_+-]+\.o\b/g) || []))].sort();
  assert.deepEqual(named, linked, 'the notices name (actual) other libraries than the drill links (expected)');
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
