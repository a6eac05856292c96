// The page's figures, in one run: frames a second of the page in headless
// Chromium in real time, and in turbo the emulated seconds a host second of
// both WebAssembly builds (kvdemo.wasm, and kvdemo-fallback.wasm as the page
// runs it without suspension) against the native build's, and the page's weight.
//
//   node bench/web/page_speed.mjs NATIVE_BUILD PAGE_DIR [REALTIME_SECONDS]
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { launchChromium, openPage, servePage, waitForExit } from '../../tests/web/page_rig.mjs';

const [nativeBuild, pageDir, realtimeArg] = process.argv.slice(2);
const REALTIME_S = Number(realtimeArg || 10);
const RUNS = 3;  // the best of these, for each build
const WAIT_MS = 300_000;

// The emulated seconds of the whole run: the timeline's "exit" mark.
function exitSeconds(timeline) {
  const m = /^ *(\d+\.\d{3}) exit$/m.exec(timeline);
  if (!m) throw new Error('no exit mark in the timeline');
  return Number(m[1]);
}

function nativeTurbo() {
  let best = Infinity, emulated = 0;
  for (let i = 0; i < RUNS; ++i) {
    const start = process.hrtime.bigint();
    const out = execFileSync(join(nativeBuild, 'kvdemo'), ['--display', 'none', '--turbo', '--timeline', '--dir', nativeBuild],
                             { encoding: 'utf8' });
    best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e9);
    emulated = exitSeconds(out);
  }
  return { emulated, host: best };
}

async function pageTurbo(browser, base, query = '') {
  let best = Infinity, emulated = 0;
  for (let i = 0; i < RUNS; ++i) {
    const { page } = await openPage(browser, `${base}/?turbo&timeline${query}`);
    await waitForExit(page, WAIT_MS);
    const k = await page.evaluate(() => window.kvdemo);
    best = Math.min(best, (k.endedMs - k.startedMs) / 1000);
    emulated = exitSeconds(k.text);
    await page.close();
  }
  return { emulated, host: best };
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

const server = await servePage(pageDir);
const browser = await launchChromium();
try {
  const realtime = await pageRealtime(browser, server.base);
  const native = nativeTurbo();
  const nativeRate = native.emulated / native.host;
  console.log(`real time: ${realtime.fps.toFixed(1)} frames/s drawn, ${realtime.pace.toFixed(3)} emulated s per wall s`);
  console.log(`turbo, native:   ${nativeRate.toFixed(1)} emulated s per host s (${native.emulated} s in ${native.host.toFixed(3)} s)`);
  for (const [name, query] of [['kvdemo', ''], ['kvdemo-fallback', '&fallback']]) {
    const wasm = await pageTurbo(browser, server.base, query);
    const wasmRate = wasm.emulated / wasm.host;
    console.log(`turbo, ${name}.wasm: ${wasmRate.toFixed(1)} emulated s per host s (${wasm.emulated} s in ${wasm.host.toFixed(3)} s),`
                + ` ${(wasmRate / nativeRate).toFixed(2)} x native`);
    const files = ['index.html', 'page.js', `${name}.js`, `${name}.wasm`].map((f) => readFileSync(join(pageDir, f)));
    const kb = (bytes) => Math.round(bytes / 1000);
    console.log(`  page weight with it: ${kb(files.reduce((n, f) => n + f.length, 0))} KB`
                + ` (${kb(files.reduce((n, f) => n + gzipSync(f).length, 0))} KB gzipped), without kvdemo.vol`);
  }
} finally {
  await browser.close();
  server.close();
}
