// What the browser tests compare the page with: the native kvdemo of the
// same build (turbo, no display), its timeline and its screenshots as RGBA.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';

export const RETRACE_NS = 14_268_000;  // about one frame: a scene shorter than two shows none for sure

// The native program's standard output; a refusal throws with its stderr.
export function nativeKvdemo(nativeBuild, args) {
  return execFileSync(join(nativeBuild, 'kvdemo'), ['--display', 'none', '--turbo', '--dir', nativeBuild, ...args],
                      { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

// "  12.345 scene 5 plasma_scene" lines of --timeline.
export function parseTimeline(text) {
  return [...text.matchAll(/^ *(\d+)\.(\d{3}) (.*)$/gm)].map((m) => ({ ms: Number(m[1]) * 1000 + Number(m[2]), label: m[3] }));
}

// The middle of every scene that lasts long enough to show frames, and a
// moment of the speed test before the first.
export function sceneTimes(marks) {
  const times = [];
  const first = marks.find((m) => m.label.startsWith('scene '));
  if (first && first.ms > 200) times.push({ label: 'before the scenes', ns: first.ms / 2 * 1e6 });
  for (const start of marks) {
    const m = /^scene (\d+) (\w+)$/.exec(start.label);
    if (!m || m[2] === 'done') continue;
    const done = marks.find((d) => d.label === `scene ${m[1]} done`);
    if (done && (done.ms - start.ms) * 1e6 > 2 * RETRACE_NS)
      times.push({ label: m[2], done: done.label, ns: Math.round((start.ms + done.ms) / 2) * 1e6 });
  }
  return times;
}

export function seconds(ns) {
  return `${Math.floor(ns / 1e9)}.${String(ns % 1e9).padStart(9, '0')}`;
}

// The native screenshots at these times as DIR/0.png, DIR/1.png, ...
export function nativeScreenshots(nativeBuild, times, dir) {
  nativeKvdemo(nativeBuild, times.flatMap((t, i) => ['--screenshot', `${seconds(t.ns)}:${join(dir, `${i}.png`)}`]));
  return times.map((t, i) => join(dir, `${i}.png`));
}

// An 8-bit, non-interlaced PNG (what --screenshot writes: indexed, or RGB
// when the palette changed during the frame) as RGBA.
export function decodePng(file) {
  const data = readFileSync(file);
  let width = 0, height = 0, palette = null, channels = 1;
  const idat = [];
  for (let at = 8; at < data.length;) {
    const length = data.readUInt32BE(at), type = data.toString('latin1', at + 4, at + 8);
    const body = data.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.ok(body[8] === 8 && (body[9] === 3 || body[9] === 2) && body[12] === 0, `${file}: not an 8-bit indexed or RGB PNG`);
      channels = body[9] === 2 ? 3 : 1;
    } else if (type === 'PLTE') palette = body;
    else if (type === 'IDAT') idat.push(body);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const bytes = new Uint8Array(stride * height);
  const paeth = (a, b, c) => {
    const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
  };
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; ++x) {
      const v = raw[y * (stride + 1) + 1 + x];
      const a = x >= channels ? bytes[y * stride + x - channels] : 0, b = y ? bytes[(y - 1) * stride + x] : 0;
      const c = x >= channels && y ? bytes[(y - 1) * stride + x - channels] : 0;
      const predicted = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filter];
      bytes[y * stride + x] = (v + predicted) & 0xFF;
    }
  }
  const rgba = new Uint8Array(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    const at = channels === 3 ? bytes.subarray(i * 3, i * 3 + 3) : palette.subarray(bytes[i] * 3, bytes[i] * 3 + 3);
    rgba.set([at[0], at[1], at[2], 255], i * 4);
  }
  return { width, height, rgba };
}

// A frame of the page ({ width, height, rgba }) against a native screenshot: same size, no pixel that differs.
export function assertSameFrame(shown, pngFile, label) {
  const expected = decodePng(pngFile);
  assert.deepEqual([shown.width, shown.height], [expected.width, expected.height], `${label}: frame size`);
  let differing = 0;
  for (let p = 0; p < expected.rgba.length; p += 4)
    if (shown.rgba[p] !== expected.rgba[p] || shown.rgba[p + 1] !== expected.rgba[p + 1] ||
        shown.rgba[p + 2] !== expected.rgba[p + 2]) ++differing;
  assert.equal(differing, 0, `${label}: pixels that differ from the native screenshot`);
}
