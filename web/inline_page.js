// SPDX-License-Identifier: BSD-2-Clause
//
// Makes the one self-contained page: fills the template web/index.html with
// xterm.js and its fit addon, their style sheet, the page's own style sheet
// and script, and the drill (emscripten's output, the WebAssembly embedded).
// Nothing is left to load from anywhere else, so that the file works alone,
// from file:// as over http.
//
//   node inline_page.js DRILL_JS OUTPUT_HTML
'use strict';

const fs = require('fs');
const path = require('path');

const [drillPath, outputPath] = process.argv.slice(2);
if (!drillPath || !outputPath) {
  console.error('usage: node inline_page.js DRILL_JS OUTPUT_HTML');
  process.exit(2);
}

const here = __dirname;
const modules = path.join(here, 'node_modules', '@xterm');
const read = (file) => fs.readFileSync(file, 'utf8');

function fail(message) {
  console.error('inline_page.js: ' + message);
  process.exit(1);
}

// An ES module of xterm.js's as a block of the page's module script: its
// top-level names stay inside, and the one it exports comes out as the
// global `as`, for page.js, which runs before it.
function moduleAsBlock(file, exported, as) {
  const source = read(file).replace(/\n\/\/# sourceMappingURL=\S*\s*$/, '\n');
  const exportStatement = new RegExp('export\\s*\\{\\s*([A-Za-z_$][\\w$]*) as ' + exported + '\\s*\\};?');
  const match = source.match(exportStatement);
  if (!match)
    fail(file + ': no export of ' + exported);
  if (/(^|[;\s])(import|export)\s*[{*]/.test(source.replace(exportStatement, '')))
    fail(file + ': other imports or exports');
  return 'globalThis.' + as + ' = (() => {\n' + source.replace(exportStatement, '') + '\nreturn ' + match[1] + ';\n})();\n';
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

const xterm = path.join(modules, 'xterm');
const licence = read(path.join(xterm, 'LICENSE')).trim();
if (licence.includes('*/'))
  fail('xterm.js licence text holds "*/"');

const parts = {
  '@XTERM_CSS@': asStyle('xterm.css', read(path.join(xterm, 'css', 'xterm.css'))),
  '@PAGE_CSS@': asStyle('page.css', read(path.join(here, 'page.css'))),
  '@DRILL_JS@': asScript('drill', wasmApart(read(drillPath))),
  '@XTERM_JS@': asScript('xterm.js', '/* xterm.js and its fit addon:\n' + licence + '\n*/\n' +
    moduleAsBlock(path.join(xterm, 'lib', 'xterm.mjs'), 'Terminal', 'XtermTerminal') +
    moduleAsBlock(path.join(modules, 'addon-fit', 'lib', 'addon-fit.mjs'), 'FitAddon', 'XtermFitAddon')),
  '@PAGE_JS@': asScript('page.js', read(path.join(here, 'page.js'))),
};

let page = read(path.join(here, 'index.html'));
for (const [mark, text] of Object.entries(parts)) {
  const at = page.indexOf(mark);
  if (at < 0 || page.indexOf(mark, at + 1) >= 0)
    fail('index.html must hold ' + mark + ' once');
  page = page.slice(0, at) + text + page.slice(at + mark.length);
}
fs.mkdirSync(path.dirname(outputPath), { recursive: true });
fs.writeFileSync(outputPath, page);
