// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// Makes the one self-contained page: fills the template web/index.html with
// the page's style sheet and one script, the page's modules and the drill
// (emscripten's output, the WebAssembly embedded) bundled and minified by
// esbuild from web/page.js, the page's entry. Each script element more is a
// pause of the parser, in which the browser may lay out and paint before
// the first question is written; the script opens with 'use strict', as
// the modules are strict. Nothing is left to load from anywhere else, so
// that the file works alone, from file:// as over http. The licence line shows the
// licences of all that the file holds, each under its plain name, with the
// libraries of the drill's link it covers and its text: the drill's;
// emscripten's, for its JavaScript runtime and its own C code; and those of
// what the linker takes from emscripten's libraries into the WebAssembly
// (LINK_TRACE, the linker's --trace of the drill's link, names them): musl
// (the C library), LLVM's compiler-rt (Apache License 2.0 with LLVM
// Exception) and the memory allocator, emscripten's own emmalloc or
// dlmalloc (public domain), whichever the link took. EMSCRIPTEN_LICENCE is
// emscripten's LICENSE, or Debian's copyright file of its package;
// MUSL_COPYRIGHT musl's COPYRIGHT; COMPILER_RT_LICENCE compiler-rt's
// LICENSE.TXT, or Debian's copyright file again, whose compiler-rt paragraph
// holds the exception and refers to the Apache License's text;
// DLMALLOC_SOURCE dlmalloc.c, whose opening comment is its notice. The
// project's icon is the favicon. Last, a Content-Security-Policy lets the
// page run its own inline scripts, by their hashes, and nothing else.
//
// It writes the page twice:
//  - PAGE_HTML, the one file to download, open from disk or put alone on any
//    web space: it names nothing outside itself, so that served alone it
//    asks for nothing that is not there (no manifest, no worker, no 404 and
//    no console message);
//  - SITE_INDEX_HTML, the same page as the index.html of the site around it
//    (make_site.js): its head has one script more, install.js, which names
//    the site's manifest and registers its service worker, and its policy
//    allows just these two (and the manifest's icons as images).
//
// The bundle is made from a copy of web/'s modules in MODULES_DIR, beside
// the drill's module drill.js that page.js imports; esbuild writes it there
// as page.js, with its source map page.js.map, which the page does not name.
// ESBUILD is the esbuild to run: web/package-lock.json pins the version the
// downloads are built with; another (a distribution's, say) builds the page
// too, and the build says which made it.
//
//   node inline_page.js ESBUILD MODULES_DIR DRILL_JS PAGE_HTML SITE_INDEX_HTML LINK_TRACE
//     EMSCRIPTEN_LICENCE MUSL_COPYRIGHT COMPILER_RT_LICENCE DLMALLOC_SOURCE

import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const [esbuild, modulesDir, drillPath, pagePath, sitePagePath, linkTracePath, emscriptenLicencePath,
  muslCopyrightPath, compilerRtLicencePath, dlmallocSourcePath] = process.argv.slice(2);
if (!dlmallocSourcePath) {
  console.error('usage: node inline_page.js ESBUILD MODULES_DIR DRILL_JS PAGE_HTML SITE_INDEX_HTML LINK_TRACE ' +
    'EMSCRIPTEN_LICENCE MUSL_COPYRIGHT COMPILER_RT_LICENCE DLMALLOC_SOURCE');
  process.exit(2);
}

const here = path.dirname(fileURLToPath(import.meta.url));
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

// The style sheet goes in without its comments, which are for its readers
// in the tree (the page's own comment names its licence): the page is
// smaller by them. It holds no string or URL in which "/*" could stand.
function asStyle(name, css) {
  if (/<\/style/i.test(css))
    fail(name + ': holds "</style"');
  return css.replace(/\/\*[\s\S]*?\*\/\n?/g, '');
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

// The licences as Debian's copyright file names them, by their plain names:
// the page shows only these, so that a name the reader would not know never
// reaches it.
const PLAIN_LICENCE_NAMES = {
  'Expat': 'MIT License',
  'NCSA~Mozilla': 'University of Illinois/NCSA Open Source License',
};

// Emscripten's installation as Debian packages it: one copyright file, in
// paragraphs, for all of emscripten and the libraries it ships.
function debianCopyright(file) {
  const paragraphs = read(file).split(/\n[ \t]*\n/).map(debianFields);
  const licence = (name) => {
    const found = paragraphs.find((fields) => fields.Files === undefined && fields.License !== undefined &&
      fields.License.split('\n')[0].trim() === name);
    if (!found)
      fail(file + ': no text of the licence ' + name);
    return found;
  };
  const files = (pattern) => {
    const found = paragraphs.find((fields) => fields.Files !== undefined && fields.Files.trim() === pattern);
    if (!found || !found.License)
      fail(file + ': no paragraph for ' + pattern);
    return found;
  };
  const body = (fields) => fields.License.split('\n').slice(1).join('\n').trim();
  return { licence, files, body };
}

const isDebianCopyright = (file) => read(file).startsWith('Format:');

// Emscripten's notice: its LICENSE as it stands, or out of Debian's copyright
// file, who holds the copyright of emscripten as a whole and the texts of its
// two licences under their plain names.
function emscriptenNotice() {
  if (!isDebianCopyright(emscriptenLicencePath))
    return read(emscriptenLicencePath).trim();
  const copyright = debianCopyright(emscriptenLicencePath);
  const whole = copyright.files('*');
  const texts = whole.License.trim().split(/\s+or\s+/).map((name) => {
    if (!PLAIN_LICENCE_NAMES[name])
      fail(emscriptenLicencePath + ': emscripten is under ' + name + ', which has no plain name here');
    return PLAIN_LICENCE_NAMES[name] + ':\n\n' + copyright.body(copyright.licence(name));
  });
  return ['Copyright: ' + whole.Copyright.trim(),
    'Emscripten is available under either of two licences, the ' +
    texts.map((text) => text.split(':')[0]).join(' and the ') + '; both follow.'].concat(texts).join('\n\n');
}

// compiler-rt's notice: LLVM's LICENSE.TXT as it stands, or out of Debian's
// copyright file, the Apache License's text (where the file refers to it)
// and the LLVM exception.
function compilerRtNotice() {
  if (!isDebianCopyright(compilerRtLicencePath))
    return read(compilerRtLicencePath).trim();
  const copyright = debianCopyright(compilerRtLicencePath);
  const part = copyright.files('system/lib/compiler-rt/*');
  const name = part.License.split('\n')[0].trim();
  if (name !== 'Apache-2.0 with LLVM exception')
    fail(compilerRtLicencePath + ': compiler-rt is under ' + name + ', not the Apache License with LLVM Exception');
  const apache = copyright.licence('Apache-2.0');
  const apacheText = apache.Reference ? read(apache.Reference.trim()) : copyright.body(apache);
  return ['Copyright: the contributors to LLVM\'s compiler-rt, among them ' +
    part.Copyright.trim().split('\n').map((holder) => holder.trim()).join(', ') + '.',
  'compiler-rt is part of the LLVM Project, under the Apache License v2.0 with LLVM Exceptions.',
  apacheText.trim(),
  '---- LLVM Exceptions to the Apache 2.0 License ----',
  copyright.body(part)].join('\n\n');
}

// dlmalloc's notice: the paragraph of its source that places it in the
// public domain.
function dlmallocNotice() {
  const notice = read(dlmallocSourcePath).match(/This is a version \(aka dlmalloc\)[^]*?\n[ \t]*\n/);
  if (!notice)
    fail(dlmallocSourcePath + ': no notice of dlmalloc\'s author');
  return notice[0].split('\n').map((line) => line.trim()).join('\n');
}

const escapeHtml = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

// The libraries of emscripten's that the linker took into the drill, as
// LINK_TRACE names their members: "libc.a" for libc-optz.a (its variants
// differ in what follows the first "-").
function linkedLibraries() {
  const members = read(linkTracePath).split('\n').map((line) => line.match(/([^/]+)\.a\([^)]*\)$/));
  return new Set(members.filter(Boolean).map((member) => member[1].replace(/-.*/, '') + '.a'));
}

// The licences the page shows, each under the name of what it covers: the
// licence's plain name, what of it the page holds (the libraries of the
// drill's link by name, which the page's test compares with what the linker
// took in), and the notice itself. The memory allocator is emscripten's
// own emmalloc, under emscripten's licence, or dlmalloc, with a notice of
// its own: the one the link took.
function notices() {
  const linked = linkedLibraries();
  const emmalloc = linked.has('libemmalloc.a') ? ', and its memory allocator, libemmalloc.a' : '';
  return [
    ['shumezimi', 'BSD 2-Clause License', 'the drill, the page and its scripts', read(path.join(here, '..', 'LICENSE'))],
    ['emscripten', 'MIT License or University of Illinois/NCSA Open Source License',
      'the drill\'s JavaScript runtime, and emscripten\'s own parts of libc.a and libstubs.a' + emmalloc,
      emscriptenNotice()],
    ['musl', 'MIT License', 'the C library, libc.a', read(muslCopyrightPath)],
    ['compiler-rt', 'Apache License 2.0 with LLVM Exception', 'the compiler\'s runtime, libcompiler_rt.a',
      compilerRtNotice()],
  ].concat(linked.has('libdlmalloc.a') ? [['dlmalloc', 'Public domain', 'the memory allocator, libdlmalloc.a',
    dlmallocNotice()]] : []).map(([name, licence, part, text]) => '<h2>' + escapeHtml(name) + '</h2>\n<p>' + escapeHtml(licence) +
    '. In the page: ' + escapeHtml(part) + '.</p>\n<pre>' + escapeHtml(text.trim()) + '</pre>\n').join('');
}

// The project's icon, as a data: URL.
function favicon() {
  const svg = fs.readFileSync(path.join(here, '..', 'cmake', 'icon', 'shumezimi.svg'));
  return 'data:image/svg+xml;base64,' + svg.toString('base64');
}

// The page's Content-Security-Policy: nothing but what the page itself uses.
// Its inline scripts run by their hashes; the WebAssembly is compiled;
// styles are inline; the favicon is a data: URL. The WebAssembly is handed
// in decoded, so nothing is fetched. The site's page (FOR_SITE) also names
// its manifest and registers its service worker (install.js), both beside
// it; the browser takes the manifest's icons as the page's images.
function policy(hashes, forSite) {
  return ["default-src 'none'",
    'script-src ' + hashes.map((hash) => "'sha256-" + hash + "'").join(' ') + " 'wasm-unsafe-eval'",
    "style-src 'unsafe-inline'"]
    .concat(forSite ? ["img-src data: 'self'", "manifest-src 'self'", "worker-src 'self'"] : ['img-src data:'])
    .concat(["base-uri 'none'", "form-action 'none'"]).join('; ');
}

// The finished page with its policy in a meta tag first in the head, where
// it covers all that follows. A browser hashes a script's text as parsed,
// which a CR or a NUL would change; neither is expected.
function withPolicy(page, forSite) {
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
    '<meta http-equiv="Content-Security-Policy" content="' + policy(hashes, forSite) + '">\n');
}

// The drill as a module, drill.js: its WebAssembly, taken out of the data:
// URL that emscripten's glue would fetch() (slow to start on a phone) and
// given to the page as a base64 string, DRILL_WASM, that page.js decodes,
// compiles and hands in through Module.instantiateWasm; and createDrill,
// the glue's module factory. The glue keeps an empty data: URL, which it
// never reads then, and loses the lines at its end that hand createDrill
// to CommonJS or AMD loaders, which the page has none of.
function drillModule(drill) {
  const dataUrl = /(["'])data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)\1/g;
  const found = [...drill.matchAll(dataUrl)];
  if (found.length !== 1)
    fail('the drill must hold its WebAssembly as one data: URL, found ' + found.length);
  const [whole, quote, base64] = found[0];
  const loaders = /\nif \(typeof exports === 'object' && typeof module === 'object'\)\n[^]*$/;
  if (!loaders.test(drill))
    fail('the drill does not end with the lines that hand createDrill to module loaders');
  const glue = drill.replace(whole, quote + 'data:application/octet-stream;base64,' + quote).replace(loaders, '\n');
  return 'const DRILL_WASM = "' + base64 + '";\n' + glue + 'export { createDrill, DRILL_WASM };\n';
}

// The version of esbuild that web/package-lock.json pins, and that of ESBUILD.
function esbuildVersions() {
  const lock = JSON.parse(read(path.join(here, 'package-lock.json')));
  const pinned = (lock.packages['node_modules/esbuild'] || {}).version;
  const run = spawnSync(esbuild, ['--version'], { encoding: 'utf8' });
  if (run.error || run.status !== 0)
    fail('cannot run ' + esbuild + ': ' + (run.error ? run.error.message : run.stderr));
  return { pinned, found: run.stdout.trim() };
}

// The page's style sheet, minified by esbuild.
function minifiedStyle() {
  const run = spawnSync(esbuild, [path.join(here, 'page.css'), '--minify', '--log-level=warning'], { encoding: 'utf8' });
  if (run.error || run.status !== 0 || run.stderr.trim() !== '')
    fail('esbuild did not minify page.css cleanly:\n' + (run.error ? run.error.message : run.stderr));
  return run.stdout.trim();
}

// The page's one script: web/'s modules, copied beside the drill's, bundled
// from page.js into one function and minified. The modules are strict, and
// so is the script: its first statement says so.
function pageScript() {
  const { pinned, found } = esbuildVersions();
  if (found !== pinned)
    console.log('inline_page.js: the page\'s script is bundled by esbuild ' + found + ', not the ' + pinned +
      ' that web/package-lock.json pins for the downloads');
  fs.rmSync(modulesDir, { recursive: true, force: true });
  fs.mkdirSync(modulesDir, { recursive: true });
  for (const name of fs.readdirSync(here).filter((name) => name.endsWith('.js')))
    fs.copyFileSync(path.join(here, name), path.join(modulesDir, name));
  fs.writeFileSync(path.join(modulesDir, 'drill.js'), drillModule(read(drillPath)));
  const bundle = path.join(modulesDir, 'bundle', 'page.js');
  const run = spawnSync(esbuild, [path.join(modulesDir, 'page.js'), '--bundle', '--minify', '--format=iife',
    '--target=es2020', '--legal-comments=none', '--sourcemap=external', "--banner:js='use strict';",
    '--log-level=warning', '--outfile=' + bundle], { encoding: 'utf8' });
  if (run.error || run.status !== 0 || run.stderr.trim() !== '')
    fail('esbuild ' + found + ' did not bundle the page cleanly:\n' + (run.error ? run.error.message : run.stderr));
  return read(bundle).trim();
}

const parts = {
  '@PAGE_CSS@': asStyle('page.css', minifiedStyle()),
  '@FAVICON@': favicon(),
  '@NOTICES@': notices(),
};
parts['@PAGE_JS@'] = asScript('the page\'s script', pageScript());

// The template with each mark in MARKS filled in; a mark must stand in it once.
function filled(template, marks) {
  let page = template;
  for (const [mark, text] of Object.entries(marks)) {
    const at = page.indexOf(mark);
    if (at < 0 || page.indexOf(mark, at + 1) >= 0)
      fail('index.html must hold ' + mark + ' once');
    page = page.slice(0, at) + text + page.slice(at + mark.length);
  }
  return page;
}

// The site's registration stands on a line of its own in the head, which
// the one file leaves out.
const template = filled(read(path.join(here, 'index.html')), parts);
const SITE_SCRIPT = '@SITE_SCRIPT@\n';
const pages = [
  [pagePath, { [SITE_SCRIPT]: '' }, false],
  [sitePagePath, { [SITE_SCRIPT]: '<script>\n' + asScript('install.js', read(path.join(here, 'install.js'))) +
    '\n</script>\n' }, true],
];
for (const [output, marks, forSite] of pages) {
  fs.mkdirSync(path.dirname(output), { recursive: true });
  fs.writeFileSync(output, withPolicy(filled(template, marks), forSite));
}
