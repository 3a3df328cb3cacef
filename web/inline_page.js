// SPDX-License-Identifier: BSD-2-Clause
//
// Makes the one self-contained page: fills the template web/index.html with
// the page's style sheet, the drill (emscripten's output, the WebAssembly
// embedded) and the page's scripts, all in one script element in the order
// they run: the terminal, the line discipline, the screen, the input, the
// drill and the page's start. Each script element more is a pause of the parser, in
// which the browser may lay out and paint before the first question is
// written; and the page's first script opens with 'use strict', which
// holds then for all of it. Nothing is left to load from anywhere else, so that the file
// works alone, from file:// as over http. The licence line shows the
// licences of all that the file holds: the drill's, and those of
// emscripten's runtime and of musl, the C library in the WebAssembly
// (EMSCRIPTEN_LICENCE is emscripten's LICENSE, or Debian's copyright file of
// its package, and MUSL_COPYRIGHT musl's COPYRIGHT). The project's icon is
// the favicon. Last, a Content-Security-Policy lets the page run its own
// inline scripts, by their hashes, and nothing else.
//
//   node inline_page.js DRILL_JS OUTPUT_HTML EMSCRIPTEN_LICENCE MUSL_COPYRIGHT
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

const [drillPath, outputPath, emscriptenLicencePath, muslCopyrightPath] = process.argv.slice(2);
if (!drillPath || !outputPath || !emscriptenLicencePath || !muslCopyrightPath) {
  console.error('usage: node inline_page.js DRILL_JS OUTPUT_HTML EMSCRIPTEN_LICENCE MUSL_COPYRIGHT');
  process.exit(2);
}

const here = __dirname;
// The page's own scripts, in the order they run; the drill's comes before
// the last, the page's start.
const PAGE_SCRIPTS = ['terminal.js', 'line_discipline.js', 'screen.js', 'input.js', 'page.js'];
const read = (file) => fs.readFileSync(file, 'utf8');

function fail(message) {
  console.error('inline_page.js: ' + message);
  process.exit(1);
}

// Inside a script element, "</script" would end it early and "<!--" can change
// how the rest is parsed; "<\/script" means the same in JavaScript's strings,
// and neither is expected anywhere else.
function asScript(name, code) {
  const safe = code.replace(/<\/(script)/gi, '<\\/$1');
  if (/<!--/.test(safe))
    fail(name + ': holds "<!--"');
  return safe;
}

function asStyle(name, css) {
  if (/<\/style/i.test(css))
    fail(name + ': holds "</style"');
  return css;
}

// The fields of one paragraph of a Debian copyright file: continuation lines
// joined, " ." standing for an empty line.
function debianFields(paragraph) {
  const fields = {};
  let name = null;
  for (const line of paragraph.split('\n')) {
    const field = line.match(/^([^\s:][^:]*):\s*(.*)$/);
    if (field) {
      name = field[1];
      fields[name] = field[2];
    } else if (name !== null) {
      fields[name] += '\n' + (line.trim() === '.' ? '' : line.replace(/^ /, ''));
    }
  }
  return fields;
}

// Emscripten's notice out of its package's Debian copyright file: who holds
// the copyright of emscripten as a whole, how it is licensed, and the texts of
// those licences.
function emscriptenFromDebian(text) {
  const paragraphs = text.split(/\n[ \t]*\n/).map(debianFields);
  const whole = paragraphs.find((fields) => fields.Files !== undefined && fields.Files.trim() === '*');
  if (!whole || !whole.License)
    fail(emscriptenLicencePath + ': no paragraph for emscripten as a whole');
  const names = whole.License.trim().split(/\s+or\s+/);
  const texts = names.map((name) => {
    const found = paragraphs.find((fields) => fields.Files === undefined && fields.License !== undefined &&
      fields.License.split('\n')[0].trim() === name);
    if (!found)
      fail(emscriptenLicencePath + ': no text of the licence ' + name);
    return name + ':\n' + found.License.split('\n').slice(1).join('\n').trim();
  });
  return ['Copyright: ' + whole.Copyright.trim(), (whole['License-Grant'] || '').trim()]
    .concat(texts).join('\n\n');
}

function emscriptenLicence() {
  const text = read(emscriptenLicencePath);
  return text.startsWith('Format:') ? emscriptenFromDebian(text) : text.trim();
}

const escapeHtml = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

// The licences the page shows, each under the name of what it covers.
function notices() {
  return [
    ['shumezimi', read(path.join(here, '..', 'LICENSE'))],
    ['emscripten', emscriptenLicence()],
    ['musl', read(muslCopyrightPath)],
  ].map(([name, text]) => '<h2>' + escapeHtml(name) + '</h2>\n<pre>' + escapeHtml(text.trim()) + '</pre>\n').join('');
}

// The project's icon, as a data: URL.
function favicon() {
  const svg = fs.readFileSync(path.join(here, '..', 'cmake', 'icon', 'shumezimi.svg'));
  return 'data:image/svg+xml;base64,' + svg.toString('base64');
}

// The page's Content-Security-Policy: nothing but what the page itself uses.
// Its inline scripts run by their hashes; the WebAssembly is compiled;
// styles are inline; the favicon is a data: URL. The WebAssembly is handed
// in decoded, so nothing is fetched. Served from a web host, the page names
// its manifest and registers its service worker (install.js), both beside
// it; the browser takes the manifest's icons as the page's images.
function policy(hashes) {
  return ["default-src 'none'",
    'script-src ' + hashes.map((hash) => "'sha256-" + hash + "'").join(' ') + " 'wasm-unsafe-eval'",
    "style-src 'unsafe-inline'",
    "img-src data: 'self'",
    "manifest-src 'self'",
    "worker-src 'self'",
    "base-uri 'none'",
    "form-action 'none'"].join('; ');
}

// The finished page with its policy in a meta tag first in the head, where
// it covers all that follows. A browser hashes a script's text as parsed,
// which a CR or a NUL would change; neither is expected.
function withPolicy(page) {
  const scripts = [...page.matchAll(/<script\b[^>]*>([\s\S]*?)<\/script>/g)].map((match) => match[1]);
  if (scripts.length === 0)
    fail('the page has no scripts');
  if (scripts.some((code) => /[\r\0]/.test(code)))
    fail('an inline script holds a CR or a NUL');
  const hashes = scripts.map((code) => crypto.createHash('sha256').update(code, 'utf8').digest('base64'));
  const charset = '<meta charset="utf-8">\n';
  if (page.indexOf(charset) < 0 || /http-equiv="Content-Security-Policy"/i.test(page))
    fail('index.html must have one <meta charset="utf-8"> line and no policy of its own');
  return page.replace(charset, charset +
    '<meta http-equiv="Content-Security-Policy" content="' + policy(hashes) + '">\n');
}

// The drill's WebAssembly, taken out of the data: URL that emscripten's glue
// would fetch() (slow to start on a phone) and given to the page as a base64
// string, DRILL_WASM, that page.js decodes with atob, compiles and hands in
// through Module.instantiateWasm. The glue keeps an empty data: URL, which
// it never reads then.
function wasmApart(drill) {
  const dataUrl = /(["'])data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)\1/g;
  const found = [...drill.matchAll(dataUrl)];
  if (found.length !== 1)
    fail('the drill must hold its WebAssembly as one data: URL, found ' + found.length);
  const [whole, quote, base64] = found[0];
  const glue = drill.replace(whole, quote + 'data:application/octet-stream;base64,' + quote);
  return 'const DRILL_WASM = "' + base64 + '";\n' + glue;
}

const parts = {
  '@PAGE_CSS@': asStyle('page.css', read(path.join(here, 'page.css'))),
  '@INSTALL_JS@': asScript('install.js', read(path.join(here, 'install.js'))),
  '@FAVICON@': favicon(),
  '@NOTICES@': notices(),
};
const pageScript = (name) => asScript(name, read(path.join(here, name)));
parts['@PAGE_JS@'] = PAGE_SCRIPTS.slice(0, -1).map(pageScript)
  .concat([asScript('drill', wasmApart(read(drillPath))), pageScript(PAGE_SCRIPTS[PAGE_SCRIPTS.length - 1])])
  .join('\n');

let page = read(path.join(here, 'index.html'));
for (const [mark, text] of Object.entries(parts)) {
  const at = page.indexOf(mark);
  if (at < 0 || page.indexOf(mark, at + 1) >= 0)
    fail('index.html must hold ' + mark + ' once');
  page = page.slice(0, at) + text + page.slice(at + mark.length);
}
fs.mkdirSync(path.dirname(outputPath), { recursive: true });
fs.writeFileSync(outputPath, withPolicy(page));
