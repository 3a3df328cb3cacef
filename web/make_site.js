// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// Makes the site around the one-file page SITE_DIR/index.html, beside it:
//  - the icons, PNGs of the project's icon made with rsvg-convert: 192 and
//    512 pixels as they are, and a maskable one of 512 pixels, the icon on a
//    square of its tile's colour, for home screens that cut icons to a shape
//    of their own (what lies outside the middle circle of 80% may be cut;
//    the multiplication sign lies well inside it);
//  - manifest.webmanifest, the web app manifest: the page's title, its
//    description and its theme colour (also its background) are taken from
//    the page's head, so that they are said in one place;
//  - service-worker.js, from web/service-worker.js with the files it keeps
//    and their version, a hash of them all, filled in; the worker counts
//    the same hash of what it finds on the host before it keeps it.
//
//   node make_site.js SITE_DIR RSVG_CONVERT
//
// siteVersion(SITE_DIR) is the version of the site in that folder.

import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const SOURCE_ICON = path.join(here, '..', 'cmake', 'icon', 'shumezimi.svg');

const ICONS = [
  { src: 'icon-192.png', size: 192, purpose: 'any' },
  { src: 'icon-512.png', size: 512, purpose: 'any' },
  { src: 'icon-maskable-512.png', size: 512, purpose: 'maskable' },
];

// What the worker keeps: the page under both its addresses, the manifest
// and the icons.
const KEPT = ['index.html', 'manifest.webmanifest'].concat(ICONS.map((icon) => icon.src));
const FILES = ['./'].concat(KEPT);

function fail(message) {
  console.error('make_site.js: ' + message);
  process.exit(1);
}

const read = (file) => fs.readFileSync(file, 'utf8');

// The version of the site in DIR: a hash of the files the worker keeps,
// each file's name, a NUL, its bytes and a NUL (service-worker.js counts it
// alike).
function siteVersion(dir) {
  const hash = crypto.createHash('sha256');
  for (const file of KEPT)
    hash.update(file + '\0').update(fs.readFileSync(path.join(dir, file))).update('\0');
  return hash.digest('hex').slice(0, 16);
}

// The icon on a square of its tile's colour (the fill of its first shape),
// the whole of the canvas, which a maskable icon must cover.
function maskableIcon(svg) {
  const root = svg.match(/<svg\b[^>]*>/);
  const viewBox = root && root[0].match(/\sviewBox="([-\d.]+) ([-\d.]+) ([\d.]+) ([\d.]+)"/);
  const tile = svg.match(/<rect\b[^>]*\sfill="(#[0-9a-fA-F]{6})"/);
  if (!viewBox || !tile)
    fail(SOURCE_ICON + ': no viewBox, or no tile (a rect with a fill colour)');
  const [, x, y, width, height] = viewBox;
  const inner = svg.slice(root.index).replace(root[0], root[0].replace(/\s(width|height)="[^"]*"/g, ''));
  return '<svg xmlns="http://www.w3.org/2000/svg" viewBox="' + viewBox.slice(1).join(' ') + '">\n' +
    '<rect x="' + x + '" y="' + y + '" width="' + width + '" height="' + height + '" fill="' + tile[1] + '"/>\n' +
    inner + '</svg>\n';
}

function makeIcons(dir, rsvgConvert) {
  const svg = read(SOURCE_ICON);
  for (const icon of ICONS) {
    const size = String(icon.size);
    const made = spawnSync(rsvgConvert, ['--width', size, '--height', size, '--output', path.join(dir, icon.src)],
      { input: icon.purpose === 'maskable' ? maskableIcon(svg) : svg, stdio: ['pipe', 'inherit', 'inherit'] });
    if (made.error || made.status !== 0)
      fail('rsvg-convert failed on ' + icon.src + (made.error ? ': ' + made.error.message : ''));
  }
}

// The content of the page's head element that PATTERN finds, unescaped.
function fromPage(page, what, pattern) {
  const found = page.match(pattern);
  if (!found)
    fail('index.html has no ' + what);
  return found[1].replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&amp;/g, '&');
}

function manifest(page) {
  const colour = fromPage(page, 'theme colour', /<meta name="theme-color" content="([^"]*)">/);
  return {
    name: fromPage(page, 'title', /<title>([^<]*)<\/title>/),
    short_name: 'shumezimi',
    description: fromPage(page, 'description', /<meta name="description" content="([^"]*)">/),
    lang: 'sq',
    dir: 'ltr',
    start_url: './',
    scope: './',
    display: 'standalone',
    theme_color: colour,
    background_color: colour,
    icons: ICONS.map((icon) => ({
      src: icon.src, sizes: icon.size + 'x' + icon.size, type: 'image/png', purpose: icon.purpose })),
  };
}

// The worker with its files and version in the places marked for them.
function worker(version) {
  let source = read(path.join(here, 'service-worker.js'));
  for (const [mark, text] of [["'@VERSION@'", JSON.stringify(version)],
    ['/* @KEPT@ */', KEPT.map((file) => JSON.stringify(file)).join(', ')]]) {
    const at = source.indexOf(mark);
    if (at < 0 || source.indexOf(mark, at + 1) >= 0)
      fail('service-worker.js must hold ' + mark + ' once');
    source = source.slice(0, at) + text + source.slice(at + mark.length);
  }
  return source;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [dir, rsvgConvert] = process.argv.slice(2);
  if (!dir || !rsvgConvert) {
    console.error('usage: node make_site.js SITE_DIR RSVG_CONVERT');
    process.exit(2);
  }
  makeIcons(dir, rsvgConvert);
  const page = read(path.join(dir, 'index.html'));
  fs.writeFileSync(path.join(dir, 'manifest.webmanifest'), JSON.stringify(manifest(page), null, 2) + '\n');
  fs.writeFileSync(path.join(dir, 'service-worker.js'), worker(siteVersion(dir)));
}

export { FILES, ICONS, siteVersion };
