// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
//
// Packs the site folder (the page as index.html, its manifest, service
// worker and icons) into a zip, the download to unpack on a web space: its
// files in one folder FOLDER_NAME, so that unpacking gives one folder to
// copy. The same files give the same bytes on any machine: the members in
// name order, the folder first; every time the one of SOURCE_DATE_EPOCH,
// written as the zip's date and time in UTC; modes 0755 for the folder and
// 0644 for the files, whatever the disk says; no owner, no extra field, no
// comment. It is written here, with node's zlib, rather than with a zip
// program, which is not everywhere the page is built (node is, beside
// emscripten).
//
//   SOURCE_DATE_EPOCH=SECONDS node zip_site.js SITE_DIR ZIP FOLDER_NAME

import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

function fail(message) {
  console.error('zip_site.js: ' + message);
  process.exit(1);
}

// The CRC-32 of BYTES, as zip has it (the polynomial 0xEDB88320).
const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++)
    c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes)
    crc = CRC_TABLE[(crc ^ byte) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

// SECONDS since the epoch as a zip's DOS time and date, in UTC (no earlier
// than 1980, the first date a zip can hold).
function dosTime(seconds) {
  const date = new Date(Math.max(seconds, 315532800) * 1000);
  return {
    time: (date.getUTCHours() << 11) | (date.getUTCMinutes() << 5) | (date.getUTCSeconds() >> 1),
    date: ((date.getUTCFullYear() - 1980) << 9) | ((date.getUTCMonth() + 1) << 5) | date.getUTCDate(),
  };
}

// A little-endian record of FIELDS, each [bytes, value].
function record(fields) {
  const buffer = Buffer.alloc(fields.reduce((length, [bytes]) => length + bytes, 0));
  let at = 0;
  for (const [bytes, value] of fields) {
    if (bytes === 2)
      buffer.writeUInt16LE(value, at);
    else
      buffer.writeUInt32LE(value, at);
    at += bytes;
  }
  return buffer;
}

const VERSION = 20;                     // 2.0: folders and deflate
const MADE_ON_UNIX = (3 << 8) | VERSION;

// The zip of ENTRIES, each { name, mode, data } (data null for a folder),
// at the DOS time WHEN.
function zip(entries, when) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const entry of entries) {
    const name = Buffer.from(entry.name, 'utf8');
    const data = entry.data || Buffer.alloc(0);
    const packed = entry.data ? zlib.deflateRawSync(data, { level: 9 }) : data;
    const method = entry.data ? 8 : 0;
    const crc = crc32(data);
    const common = [[2, VERSION], [2, 0], [2, method], [2, when.time], [2, when.date],
      [4, crc], [4, packed.length], [4, data.length], [2, name.length], [2, 0]];
    const local = Buffer.concat([record([[4, 0x04034b50]].concat(common)), name, packed]);
    const external = ((entry.data ? 0o100000 : 0o040000) | entry.mode) * 0x10000 + (entry.data ? 0 : 0x10);
    centrals.push(Buffer.concat([record([[4, 0x02014b50], [2, MADE_ON_UNIX]].concat(common,
      [[2, 0], [2, 0], [2, 0], [4, external], [4, offset]])), name]));
    locals.push(local);
    offset += local.length;
  }
  const central = Buffer.concat(centrals);
  const end = record([[4, 0x06054b50], [2, 0], [2, 0], [2, entries.length], [2, entries.length],
    [4, central.length], [4, offset], [2, 0]]);
  return Buffer.concat(locals.concat([central, end]));
}

const [siteDir, zipPath, folderName] = process.argv.slice(2);
if (!siteDir || !zipPath || !folderName) {
  console.error('usage: SOURCE_DATE_EPOCH=SECONDS node zip_site.js SITE_DIR ZIP FOLDER_NAME');
  process.exit(2);
}
const epoch = process.env.SOURCE_DATE_EPOCH;
if (!/^\d+$/.test(epoch || ''))
  fail('SOURCE_DATE_EPOCH must be set to a number of seconds, not ' + JSON.stringify(epoch));
const files = fs.readdirSync(siteDir).sort();
for (const file of files) {
  if (!fs.statSync(path.join(siteDir, file)).isFile())
    fail(path.join(siteDir, file) + ' is not a plain file; the site is one folder of files');
}
const entries = [{ name: folderName + '/', mode: 0o755, data: null }].concat(files.map((file) => (
  { name: folderName + '/' + file, mode: 0o644, data: fs.readFileSync(path.join(siteDir, file)) })));
fs.writeFileSync(zipPath, zip(entries, dosTime(Number(epoch))));
