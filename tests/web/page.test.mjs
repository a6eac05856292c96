// The page in headless Chromium: it loads with no console error and no
// failed request, shows at fixed emulated times exactly the pixels of the
// native --screenshot, passes a key as the native --keys does, and keeps
// the canvas 4:3. The frames and the key, in both builds of the program:
// kvdemo.wasm, which Chromium suspends on a promise, and
// kvdemo-fallback.wasm (ASYNCIFY), which the page takes with ?fallback.
//
//   node page.test.mjs NATIVE_BUILD PAGE_DIR
// NATIVE_BUILD holds kvdemo and kvdemo.vol; PAGE_DIR the page (make web).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';
import { launchChromium, openPage as openRigPage, servePage, waitForExit } from './page_rig.mjs';

const [nativeBuild, pageDir] = process.argv.slice(2);
const WAIT_MS = 120_000;
const RETRACE_NS = 14_268_000;  // about one frame: a scene shorter than two shows none for sure

let server, browser, work;

function kvdemo(args) {
  return execFileSync(join(nativeBuild, 'kvdemo'), ['--display', 'none', '--turbo', '--dir', nativeBuild, ...args],
                      { encoding: 'utf8' });
}

// "  12.345 scene 5 plasma_scene" lines of --timeline.
function parseTimeline(text) {
  return [...text.matchAll(/^ *(\d+)\.(\d{3}) (.*)$/gm)].map((m) => ({ ms: Number(m[1]) * 1000 + Number(m[2]), label: m[3] }));
}

// The middle of every scene that lasts long enough to show frames, and a
// moment of the speed test before the first.
function sceneTimes(marks) {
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

function seconds(ns) {
  return `${Math.floor(ns / 1e9)}.${String(ns % 1e9).padStart(9, '0')}`;
}

// An 8-bit, non-interlaced PNG (what --screenshot writes: indexed, or RGB
// when the palette changed during the frame) as RGBA.
function decodePng(file) {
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

const openPage = (query, viewport) => openRigPage(browser, `${server.base}/${query}`, viewport);

async function waitForPause(page) {
  await page.waitForFunction(() => window.kvdemo.pausedAt !== null || window.kvdemo.exitStatus !== null,
                             null, { timeout: WAIT_MS, polling: 20 });
  return page.evaluate(() => window.kvdemo.pausedAt);
}

// The frame canvas's RGBA bytes (through base64: a plain array of a text
// frame's 1.1 million numbers is slow to hand over).
async function canvasPixels(page) {
  const shown = await page.evaluate(() => {
    const frame = document.getElementById('frame');
    const pixels = frame.getContext('2d').getImageData(0, 0, frame.width, frame.height).data;
    let binary = '';
    for (let at = 0; at < pixels.length; at += 0x8000) binary += String.fromCharCode(...pixels.subarray(at, at + 0x8000));
    return { width: frame.width, height: frame.height, rgba: btoa(binary) };
  });
  return { ...shown, rgba: Buffer.from(shown.rgba, 'base64') };
}

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'kvdemo-page-'));
  server = await servePage(pageDir);
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  server?.close();
  rmSync(work, { recursive: true, force: true });
});

// Each build, with what the address asks for it.
const BUILDS = [{ name: 'kvdemo', query: '' }, { name: 'kvdemo-fallback', query: '&fallback' }];

async function assertBuild(page, build) {
  assert.equal(await page.evaluate(() => window.kvdemo.build), build.name, 'the build that runs');
}

for (const build of BUILDS) {
test(`${build.name}: the canvas shows the pixels of the native screenshots, one frame in every scene`, async () => {
  const times = sceneTimes(parseTimeline(kvdemo(['--timeline'])));
  assert.ok(times.length >= 2, 'the native timeline has scenes that show frames');
  kvdemo(times.flatMap((t, i) => ['--screenshot', `${seconds(t.ns)}:${join(work, `${i}.png`)}`]));

  const { page, errors, failedRequests } = await openPage(`?turbo&pause-at=${times.map((t) => seconds(t.ns)).join(',')}${build.query}`);
  await assertBuild(page, build);
  for (const [i, t] of times.entries()) {
    const at = await waitForPause(page);
    assert.notEqual(at, null, `the run ended before ${t.label}`);
    assert.ok(at >= t.ns && at < t.ns + 2 * RETRACE_NS, `${t.label}: paused at ${at} ns for ${t.ns} ns`);
    const shown = await canvasPixels(page);
    const expected = decodePng(join(work, `${i}.png`));
    assert.deepEqual([shown.width, shown.height], [expected.width, expected.height], `${t.label}: frame size`);
    let differing = 0;
    for (let p = 0; p < expected.rgba.length; p += 4)
      if (shown.rgba[p] !== expected.rgba[p] || shown.rgba[p + 1] !== expected.rgba[p + 1] ||
          shown.rgba[p + 2] !== expected.rgba[p + 2]) ++differing;
    assert.equal(differing, 0, `${t.label} at ${seconds(t.ns)} s: pixels that differ from the native screenshot`);
    await page.evaluate(() => window.kvdemo.resume());
  }
  await waitForExit(page, WAIT_MS);
  assert.equal(await page.evaluate(() => window.kvdemo.exitStatus), 0);
  assert.equal((await page.evaluate(() => window.kvdemo.text)).trimEnd(), kvdemo([]).trimEnd(), 'the program\'s text');
  assert.deepEqual(errors, [], 'console errors');
  assert.deepEqual(failedRequests, [], 'failed requests');
  await page.close();
});

test(`${build.name}: a key pressed in the page ends the scene as the same key does natively`, async () => {
  const marks = parseTimeline(kvdemo(['--timeline']));
  // The longest scene: one that waits for its time or a key.
  const scenes = sceneTimes(marks).filter((t) => t.done);
  assert.ok(scenes.length > 0, 'a scene that shows frames');
  const length = (t) => marks.find((m) => m.label === t.done).ms - t.ns / 1e6;
  const scene = scenes.reduce((a, b) => (length(b) > length(a) ? b : a));
  const natural = marks.find((m) => m.label === scene.done);

  // The run ends where the scene would have ended by itself.
  const end = ['--duration', seconds(natural.ms * 1e6)];
  const { page, errors } = await openPage(`?turbo&timeline&duration=${end[1]}&pause-at=${seconds(scene.ns)}${build.query}`);
  await assertBuild(page, build);
  assert.notEqual(await waitForPause(page), null);
  await page.keyboard.press('Space');
  await page.evaluate(() => window.kvdemo.resume());
  await waitForExit(page, WAIT_MS);
  const keyTimes = await page.evaluate(() => window.kvdemo.keyTimes);
  assert.equal(keyTimes.length, 1, 'the key reached the emulated keyboard once');

  const pageTimeline = parseTimeline(await page.evaluate(() => window.kvdemo.text));
  const nativeText = kvdemo(['--timeline', ...end, '--keys', `${seconds(keyTimes[0])}:space`]);
  assert.deepEqual(pageTimeline, parseTimeline(nativeText), 'the timeline of the native run with the same key');
  const ended = pageTimeline.find((m) => m.label === natural.label);
  assert.ok(ended.ms < natural.ms, `${natural.label} at ${ended.ms} ms, before its natural ${natural.ms} ms`);
  assert.deepEqual(errors, [], 'console errors');
  await page.close();
});
}

test('the canvas keeps the 4:3 shape of the CRT, centred, at any window size', async () => {
  const { page, errors } = await openPage('?turbo&duration=1');
  for (const viewport of [{ width: 1280, height: 720 }, { width: 500, height: 900 }, { width: 801, height: 599 }]) {
    await page.setViewportSize(viewport);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const box = await page.evaluate(() => {
      const r = document.getElementById('crt').getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height };
    });
    const label = `${viewport.width} x ${viewport.height}`;
    assert.ok(Math.abs(box.width * 3 - box.height * 4) <= 4, `${label}: ${box.width} x ${box.height} is not 4:3`);
    assert.ok(Math.abs(box.width - viewport.width) <= 1 || Math.abs(box.height - viewport.height) <= 1, `${label}: fills one side`);
    assert.ok(Math.abs(box.x * 2 + box.width - viewport.width) <= 1 && Math.abs(box.y * 2 + box.height - viewport.height) <= 1,
              `${label}: centred`);
  }
  await waitForExit(page, WAIT_MS);
  assert.deepEqual(errors, [], 'console errors');
  await page.close();
});

test('the address takes the native options, and refuses bad values in the native words', async () => {
  const { page, errors } = await openPage('?start-at=Water&machine=386dx-40&duration=2&timeline');
  await waitForExit(page, WAIT_MS);
  const timeline = parseTimeline(await page.evaluate(() => window.kvdemo.text));
  assert.deepEqual(timeline, parseTimeline(kvdemo(['--start-at', 'Water', '--machine', '386dx-40', '--duration', '2', '--timeline'])));
  assert.deepEqual(errors, []);
  await page.close();

  for (const [name, value] of [['start-at', 'nowhere'], ['keys', '1:foo'], ['duration', '0']]) {
    const refused = await openPage(`?${name}=${value}`);
    await waitForExit(refused.page, WAIT_MS);
    assert.equal(await refused.page.evaluate(() => window.kvdemo.exitStatus), 2);
    let native = '';
    try {
      kvdemo([`--${name}`, value]);
    } catch (error) {
      native = error.stderr.trim();
    }
    assert.deepEqual(refused.errors, [native], `?${name}=${value}`);
    await refused.page.close();
  }
});
