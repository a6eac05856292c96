// Where the page's time goes: one run of the whole presentation in turbo in
// headless Chromium under its sampling profiler, and the functions with the
// largest share of the samples (their own time, callees apart). Names come
// with a page built with --profiling-funcs:
//
//   NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B /tmp/page-profile -DCMAKE_BUILD_TYPE=Release \
//     -DKV_NATIVE_BUILD=$PWD/build -DCMAKE_EXE_LINKER_FLAGS=--profiling-funcs
//   cmake --build /tmp/page-profile
//   node bench/web/page_profile.mjs /tmp/page-profile/page [QUERY] [COUNT]
//
// QUERY is added to ?turbo (&machine=386dx-40, ...); "(program)" is the
// engine's own time.
import { launchChromium, openPage, servePage, waitForExit } from '../../tests/web/page_rig.mjs';

const [pageDir, query = '', countArg] = process.argv.slice(2);
const COUNT = Number(countArg || 30);

const server = await servePage(pageDir);
const browser = await launchChromium();
try {
  const { page } = await openPage(browser, `${server.base}/?turbo${query}`);
  const profiler = await page.context().newCDPSession(page);
  await profiler.send('Profiler.enable');
  await profiler.send('Profiler.setSamplingInterval', { interval: 50 });
  await profiler.send('Profiler.start');
  await waitForExit(page, 300_000);
  const { profile } = await profiler.send('Profiler.stop');
  const run = await page.evaluate(() => window.kvdemo.endedMs - window.kvdemo.startedMs);
  const names = new Map(profile.nodes.map((n) => [n.id, n.callFrame.functionName || '(anonymous)']));
  const own = new Map();
  for (const id of profile.samples) own.set(names.get(id), (own.get(names.get(id)) || 0) + 1);
  own.delete('(idle)');
  const total = [...own.values()].reduce((a, b) => a + b, 0);
  console.log(`the presentation in ${(run / 1000).toFixed(3)} s; ${total} samples`);
  for (const [name, n] of [...own].sort((a, b) => b[1] - a[1]).slice(0, COUNT))
    console.log(`${(100 * n / total).toFixed(1).padStart(5)} %  ${name.slice(0, 120)}`);
} finally {
  await browser.close();
  server.close();
}
