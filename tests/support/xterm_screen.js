#!/usr/bin/env node
// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
//
// xterm.js's headless terminal, driven over stdin and stdout by the C++ test
// harness (tests/support/xterm_screen.cpp).
//
// stdin carries frames: one letter, a 4-byte big-endian length, then that many
// bytes of payload.
//   W  bytes for the terminal, as a program writes them
//   Z  a new size, payload "columns rows"
//   S  a snapshot request (no payload)
//   P  a ping (no payload), answered once every frame before it is processed
// stdout carries lines:
//   READY                   once, when the terminal is up
//   FAIL <reason>           once, instead of READY, when xterm.js cannot be loaded
//   D <hex>                 bytes the terminal sends back (the cursor report ...)
//   S <columns> <rows> <cursor column> <cursor row> <cursor visible 0|1>
//   C <cell> <cell> ...     one line per row after S, a cell being
//                           <code point hex>,<ink>,<paper>,<flags>
//                           where a colour is d (default), pN (palette) or rRRGGBB,
//                           and flags hold b (bold) and i (inverse)
//   E                       the end of a snapshot
//   P done                  the answer to a ping
// Every frame before an S is processed before its snapshot is taken.
'use strict';

let Terminal;
try {
  ({ Terminal } = require('@xterm/headless'));
} catch (error) {
  process.stdout.write(`FAIL cannot load @xterm/headless (${error.code || error.message})\n`);
  process.exit(0);
}

const [columns, rows] = process.argv.slice(2).map(Number);
const term = new Terminal({
  cols: columns || 80,
  rows: rows || 25,
  scrollback: 0,
  allowProposedApi: true,
});

// DECTCEM is not in the public modes: follow it here, and let xterm.js act on
// the sequence as well (returning false passes it on).
let cursorVisible = true;
function followCursorMode(visible) {
  return (params) => {
    for (const param of params) {
      if (param === 25) cursorVisible = visible;
    }
    return false;
  };
}
term.parser.registerCsiHandler({ prefix: '?', final: 'h' }, followCursorMode(true));
term.parser.registerCsiHandler({ prefix: '?', final: 'l' }, followCursorMode(false));

term.onData((data) => {
  process.stdout.write(`D ${Buffer.from(data, 'binary').toString('hex')}\n`);
});
term.onBinary((data) => {
  process.stdout.write(`D ${Buffer.from(data, 'binary').toString('hex')}\n`);
});

function colour(mode, palette, rgb, value) {
  if (palette) return `p${value}`;
  if (rgb) return `r${value.toString(16).padStart(6, '0')}`;
  return 'd';
}

function snapshot() {
  const buffer = term.buffer.active;
  const out = [
    `S ${term.cols} ${term.rows} ${buffer.cursorX + 1} ${buffer.cursorY + 1} ${cursorVisible ? 1 : 0}`,
  ];
  const cell = buffer.getNullCell();
  for (let y = 0; y < term.rows; ++y) {
    const line = buffer.getLine(buffer.baseY + y);
    const cells = [];
    for (let x = 0; x < term.cols; ++x) {
      let text = '0,d,d,';
      if (line && line.getCell(x, cell)) {
        const chars = cell.getChars();
        const code = chars.length > 0 ? chars.codePointAt(0) : 0;
        const ink = colour(cell.getFgColorMode(), cell.isFgPalette(), cell.isFgRGB(),
                           cell.getFgColor());
        const paper = colour(cell.getBgColorMode(), cell.isBgPalette(), cell.isBgRGB(),
                             cell.getBgColor());
        const flags = (cell.isBold() ? 'b' : '') + (cell.isInverse() ? 'i' : '');
        text = `${code.toString(16)},${ink},${paper},${flags}`;
      }
      cells.push(text);
    }
    out.push(`C ${cells.join(' ')}`);
  }
  out.push('E\n');
  process.stdout.write(out.join('\n'));
}

let pending = Buffer.alloc(0);
function takeFrames() {
  while (pending.length >= 5) {
    const length = pending.readUInt32BE(1);
    if (pending.length < 5 + length) return;
    const kind = String.fromCharCode(pending[0]);
    const payload = pending.subarray(5, 5 + length);
    pending = pending.subarray(5 + length);
    if (kind === 'W') {
      term.write(new Uint8Array(payload));
    } else if (kind === 'Z') {
      const [newColumns, newRows] = payload.toString().split(' ').map(Number);
      term.write('', () => term.resize(newColumns, newRows));
    } else if (kind === 'P') {
      term.write('', () => process.stdout.write('P done\n'));
    } else if (kind === 'S') {
      // Called once every write queued before it has been parsed.
      term.write('', snapshot);
    }
  }
}

process.stdin.on('data', (chunk) => {
  pending = Buffer.concat([pending, chunk]);
  takeFrames();
});
// Leaves once what came before the end of input has been parsed and answered.
process.stdin.on('end', () => term.write('', () => process.exit(0)));
process.stdout.write('READY\n');
