// The page's figures, in one run: frames a second of the page in headless
// Chromium in real time, and in turbo the emulated seconds a host second of
// both WebAssembly builds (kvdemo.wasm, and kvdemo-fallback.wasm as the page
// runs it without suspension) against the native build's, and the page's weight.
// The turbo contenders take turns, round after round, and each figure is the
// median of its rounds: on a shared machine a burst of load then falls on
// all of them alike, instead of on whichever ran at that moment. With
// BEFORE_PAGE_DIR (the page of an earlier commit, built in a clone) its two
// builds take their turns too, for a before and after in one series.
//
//   node bench/web/page_speed.mjs NATIVE_BUILD PAGE_DIR [REALTIME_SECONDS] [ROUNDS] [BEFORE_PAGE_DIR]
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { launchChromium, openPage, servePage, waitForExit } from '../../tests/web/page_rig.mjs';

const [nativeBuild, pageDir, realtimeArg, roundsArg, beforeDir] = process.argv.slice(2);
const REALTIME_S = Number(realtimeArg || 10);
const ROUNDS = Number(roundsArg || 7);
const WAIT_MS = 300_000;

// The emulated seconds of the whole run: the timeline's "exit" mark.
function exitSeconds(timeline) {
  const m = /^ *(\d+\.\d{3}) exit$/m.exec(timeline);
  if (!m) throw new Error('no exit mark in the timeline');
  return Number(m[1]);
}

// One run of the whole presentation in turbo: { emulated, host } seconds.
function nativeTurbo() {
  const start = process.hrtime.bigint();
  const out = execFileSync(join(nativeBuild, 'kvdemo'), ['--display', 'none', '--turbo', '--timeline', '--dir', nativeBuild],
                           { encoding: 'utf8' });
  return { emulated: exitSeconds(out), host: Number(process.hrtime.bigint() - start) / 1e9 };
}

async function pageTurbo(browser, base, query) {
  const { page } = await openPage(browser, `${base}/?turbo&timeline${query}`);
  await waitForExit(page, WAIT_MS);
  const k = await page.evaluate(() => window.kvdemo);
  await page.close();
  return { emulated: exitSeconds(k.text), host: (k.endedMs - k.startedMs) / 1000 };
}

async function pageRealtime(browser, base) {
  const { page } = await openPage(browser, `${base}/`);
  await page.waitForFunction(() => window.kvdemo.framesDrawn > 0, null, { timeout: WAIT_MS });
  const sample = () => page.evaluate(() => ({ frames: window.kvdemo.framesDrawn, ns: window.kvdemo.frameNs, ms: performance.now() }));
  const first = await sample();
  await page.waitForTimeout(REALTIME_S * 1000);
  const last = await sample();
  await page.close();
  const wall = (last.ms - first.ms) / 1000;
  return { fps: (last.frames - first.frames) / wall, pace: (last.ns - first.ns) / 1e9 / wall };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const server = await servePage(pageDir);
const before = beforeDir ? await servePage(beforeDir) : null;
const browser = await launchChromium();
try {
  const realtime = await pageRealtime(browser, server.base);
  console.log(`real time: ${realtime.fps.toFixed(1)} frames/s drawn, ${realtime.pace.toFixed(3)} emulated s per wall s`);
  const pages = (label, dir, base) => [
    { name: `kvdemo.wasm${label}`, dir, build: 'kvdemo', run: () => pageTurbo(browser, base, '') },
    { name: `kvdemo-fallback.wasm${label}`, dir, build: 'kvdemo-fallback', run: () => pageTurbo(browser, base, '&fallback') },
  ];
  const contenders = [
    { name: 'native', run: nativeTurbo },
    ...pages('', pageDir, server.base),
    ...(before ? pages(' before', beforeDir, before.base) : []),
  ];
  for (const c of contenders) c.rates = [];
  let emulated = 0;
  for (let round = 0; round < ROUNDS; ++round)
    for (const c of contenders) {
      const r = await c.run();
      emulated = r.emulated;
      c.rates.push(r.emulated / r.host);
    }
  const nativeRate = median(contenders[0].rates);
  console.log(`turbo, ${emulated} emulated s, the median of ${ROUNDS} rounds taken in turn:`);
  for (const c of contenders) {
    const rate = median(c.rates);
    const ratio = c.build ? `, ${(rate / nativeRate).toFixed(2)} x native` : '';
    console.log(`  ${c.name}: ${rate.toFixed(1)} emulated s per host s (${(emulated / rate).toFixed(3)} s)${ratio}`);
    if (!c.build) continue;
    const files = ['index.html', 'controls.js', 'page.js', `${c.build}.js`, `${c.build}.wasm`]
      .filter((f) => existsSync(join(c.dir, f))).map((f) => readFileSync(join(c.dir, f)));
    const kb = (bytes) => Math.round(bytes / 1000);
    console.log(`    page weight with it: ${kb(files.reduce((n, f) => n + f.length, 0))} KB`
                + ` (${kb(files.reduce((n, f) => n + gzipSync(f).length, 0))} KB gzipped), without kvdemo.vol`);
  }
} finally {
  await browser.close();
  server.close();
  before?.close();
}
