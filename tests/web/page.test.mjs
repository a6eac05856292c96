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
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchChromium, openPage as openRigPage, servePage, waitForExit } from './page_rig.mjs';
import { RETRACE_NS, assertSameFrame, nativeKvdemo, nativeScreenshots, parseTimeline, sceneTimes, seconds }
  from './native_run.mjs';

const [nativeBuild, pageDir] = process.argv.slice(2);
const WAIT_MS = 120_000;

let server, browser, work;

const kvdemo = (args) => nativeKvdemo(nativeBuild, args);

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
  const screenshots = nativeScreenshots(nativeBuild, times, work);

  const { page, errors, failedRequests } = await openPage(`?turbo&pause-at=${times.map((t) => seconds(t.ns)).join(',')}${build.query}`);
  await assertBuild(page, build);
  for (const [i, t] of times.entries()) {
    const at = await waitForPause(page);
    assert.notEqual(at, null, `the run ended before ${t.label}`);
    assert.ok(at >= t.ns && at < t.ns + 2 * RETRACE_NS, `${t.label}: paused at ${at} ns for ${t.ns} ns`);
    assertSameFrame(await canvasPixels(page), screenshots[i], `${t.label} at ${seconds(t.ns)} s`);
    await page.evaluate(() => window.kvdemo.resume());
  }
  await waitForExit(page, WAIT_MS);
  assert.equal(await page.evaluate(() => window.kvdemo.exitStatus), 0);
  assert.equal((await page.evaluate(() => window.kvdemo.text)).trimEnd(), kvdemo([]).trimEnd(), 'the program\'s text');
  assert.deepEqual(errors, [], 'console errors');
  assert.deepEqual(failedRequests, [], 'failed requests');
  await page.close();
});

test(`${build.name}: turbo shows pictures as it goes, not only the last`, async () => {
  const { page, errors } = await openPage(`?turbo${build.query}`);
  await waitForExit(page, WAIT_MS);
  assert.equal(await page.evaluate(() => window.kvdemo.exitStatus), 0);
  // A turn every 40 ms (100 ms in the fallback), each with the frame of its retrace.
  assert.ok(await page.evaluate(() => window.kvdemo.framesDrawn) > 1, 'frames drawn in turbo');
  assert.deepEqual(errors, [], 'console errors');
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

// The player's state once it holds, paused, the frame at or after `ns`.
async function waitForPausedAt(page, ns) {
  await page.waitForFunction((at) => {
    const s = window.kvdemo.status;
    return window.kvdemo.exitStatus !== null
      || (s && s.paused && !s.seeking && s.positionNs >= at && s.positionNs < at + 2 * 14_268_000);
  }, ns, { timeout: WAIT_MS, polling: 20 });
  const s = await page.evaluate(() => window.kvdemo.status);
  assert.ok(s.paused && s.positionNs >= ns, `paused at the frame of ${seconds(ns)} s (${JSON.stringify(s)})`);
  return s;
}

// The canvas against the native screenshot at `ns`.
async function assertNativeFrame(page, ns, label) {
  const [png] = nativeScreenshots(nativeBuild, [{ ns }], mkdtempSync(join(work, 'at-')));
  assertSameFrame(await canvasPixels(page), png, `${label} at ${seconds(ns)} s`);
}

const position = (page) => page.evaluate(() => new URLSearchParams(location.search).get('t'));

for (const build of BUILDS) {
test(`${build.name}: the control bar pauses, seeks forward and back to the native frames, keeps the address and the speed`,
     async () => {
  const times = sceneTimes(parseTimeline(kvdemo(['--timeline']))).filter((t) => t.done);
  assert.ok(times.length >= 4, 'scenes that show frames');
  const ms = (t) => Math.round(t.ns / 1e6);
  const opened = ms(times[1]) * 1e6, forward = ms(times[3]) * 1e6;

  // A shared moment: opened paused on its frame.
  const { page, errors, failedRequests } = await openPage(`?t=${seconds(opened)}&paused${build.query}`);
  await assertBuild(page, build);
  let s = await waitForPausedAt(page, opened);
  await assertNativeFrame(page, opened, 'opened');
  assert.equal(Number(await position(page)), Math.floor(s.positionNs / 1e6) / 1000, 'the address holds the frame');

  // Paused, time stands still; played, it runs; paused again, it holds.
  await page.waitForTimeout(300);
  assert.equal((await page.evaluate(() => window.kvdemo.status)).positionNs, s.positionNs, 'paused: the same frame');
  await page.click('#play');
  await page.waitForFunction((at) => window.kvdemo.status.positionNs > at + 1e8, s.positionNs, { timeout: WAIT_MS });
  assert.equal(await page.evaluate(() => new URLSearchParams(location.search).has('paused')), false, 'playing');
  await page.keyboard.press('Pause');
  await page.waitForFunction(() => window.kvdemo.status.paused, null, { timeout: WAIT_MS });

  // Forward with the slider, to the frame a straight run shows there.
  await page.evaluate((value) => {
    const seek = document.getElementById('seek');
    seek.value = String(value);
    seek.dispatchEvent(new Event('change'));
  }, forward / 1e6);
  s = await waitForPausedAt(page, forward);
  await assertNativeFrame(page, forward, 'seek forward');
  assert.equal(Number(await position(page)), Math.floor(s.positionNs / 1e6) / 1000, 'the address follows the seek');

  // Back 5 s with the player's key: a fresh machine replays up to there.
  const back = s.positionNs - 5e9;
  await page.keyboard.press('Shift+ArrowLeft');
  s = await waitForPausedAt(page, back);
  assert.ok(s.positionNs < forward, 'went back');
  await assertNativeFrame(page, back, 'seek back');

  // The speed: from the bar and from the player's keys.
  const speed = () => page.evaluate(() => [window.kvdemo.status.speed, document.getElementById('speed').value]);
  for (const [act, expected] of [[() => page.selectOption('#speed', '2'), 2], [() => page.keyboard.press(']'), 4],
                                 [() => page.keyboard.press('Backspace'), 1], [() => page.keyboard.press('['), 0.5]]) {
    await act();
    await page.waitForFunction((x) => window.kvdemo.status.speed === x, expected, { timeout: WAIT_MS });
    assert.deepEqual(await speed(), [expected, String(expected)]);
  }
  assert.deepEqual(errors, [], 'console errors');
  assert.deepEqual(failedRequests, [], 'failed requests');

  // The address as it stands opens the same frame.
  const shared = new URL(page.url()).search;
  await page.close();
  const again = await openPage(shared);
  await waitForPausedAt(again.page, Number(new URLSearchParams(shared).get('t')) * 1e9);
  await assertNativeFrame(again.page, back, 'the shared address');
  await again.page.close();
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

// The whole canvas's RGBA bytes, through base64 as for the frame.
async function crtPixels(page) {
  const shown = await page.evaluate(() => {
    const crt = document.getElementById('crt');
    const pixels = crt.getContext('2d').getImageData(0, 0, crt.width, crt.height).data;
    let binary = '';
    for (let at = 0; at < pixels.length; at += 0x8000) binary += String.fromCharCode(...pixels.subarray(at, at + 0x8000));
    return { width: crt.width, height: crt.height, rgba: btoa(binary) };
  });
  return { ...shown, rgba: Buffer.from(shown.rgba, 'base64') };
}

test('?scale and ?crt draw as the window does, ?whole-frames takes the frames of the native --whole-frames', async () => {
  const plasma = sceneTimes(parseTimeline(kvdemo(['--timeline']))).find((t) => t.label === 'plasma_scene');
  const box = (page) => page.evaluate(() => {
    const crt = document.getElementById('crt');
    const r = crt.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height, pixels: [crt.width, crt.height] };
  });
  const viewport = { width: 960, height: 720 };
  for (const [query, want] of [['scale=integer', { x: 0, y: 60, width: 960, height: 600, pixels: [960, 600] }],
                               ['scale=smooth', { x: 0, y: 0, width: 960, height: 720, pixels: [320, 200] }]]) {
    const { page, errors } = await openPage(`?turbo&pause-at=${seconds(plasma.ns)}&${query}`, viewport);
    assert.notEqual(await waitForPause(page), null);
    assert.deepEqual(await box(page), want, query);
    await page.evaluate(() => window.kvdemo.resume());
    await waitForExit(page, WAIT_MS);
    assert.deepEqual(errors, [], `${query}: console errors`);
    await page.close();
  }

  const whole = join(work, 'whole.png');
  kvdemo(['--whole-frames', '--screenshot', `${seconds(plasma.ns)}:${whole}`]);
  const { page, errors } = await openPage(`?turbo&whole-frames&crt&pause-at=${seconds(plasma.ns)}`, viewport);
  assert.notEqual(await waitForPause(page), null);
  assertSameFrame(await canvasPixels(page), whole, 'whole frames');
  // Three rows a line at 960 x 600: the third of each is in the dark band.
  const shown = await crtPixels(page);
  const rowSum = (y) => shown.rgba.subarray(y * shown.width * 4, (y + 1) * shown.width * 4)
    .reduce((a, v, i) => (i % 4 === 3 ? a : a + v), 0);  // colours, not alpha
  let bright = 0, dark = 0;
  for (let y = 0; y + 2 < shown.height; y += 3) bright += rowSum(y), dark += rowSum(y + 2);
  assert.ok(dark < bright * 0.6, `scan lines: ${dark} in the dark rows against ${bright}`);
  await page.evaluate(() => window.kvdemo.resume());
  await waitForExit(page, WAIT_MS);
  assert.deepEqual(errors, [], 'console errors');
  await page.close();
});

test('the address takes the native options, and refuses bad values in the native words, on the page too', async () => {
  const { page, errors } = await openPage('?start-at=Water&machine=386dx-40&duration=2&timeline');
  await waitForExit(page, WAIT_MS);
  const timeline = parseTimeline(await page.evaluate(() => window.kvdemo.text));
  assert.deepEqual(timeline, parseTimeline(kvdemo(['--start-at', 'Water', '--machine', '386dx-40', '--duration', '2', '--timeline'])));
  assert.deepEqual(errors, []);
  await page.close();

  for (const [name, value] of [['start-at', 'nowhere'], ['start-at', '11'], ['keys', '1:foo'], ['duration', '0']]) {
    const refused = await openPage(`?${name}=${value}`);
    await waitForExit(refused.page, WAIT_MS);
    assert.equal(await refused.page.evaluate(() => window.kvdemo.exitStatus), 2);
    let native = '';
    try {
      kvdemo([`--${name}`, value]);
    } catch (error) {
      native = error.stderr.trim();
    }
    assert.notEqual(native, '', `--${name} ${value}: the native program refuses it`);
    assert.deepEqual(refused.errors, [native], `?${name}=${value}`);
    // The reason in view, not only on the console.
    const shown = await refused.page.locator('#text').innerText();
    assert.equal(shown.trim(), native, `?${name}=${value}: the page's text`);
    assert.ok(await refused.page.locator('#text').isVisible(), `?${name}=${value}: the reason is in view`);
    await refused.page.close();
  }
});
