// The page in Firefox ESR (headless), which no driver of ours reaches: the
// test's server puts a reporter into the page (firefox_reporter.js) that
// posts each frame the run pauses on and the run's end. At the middle of
// every scene that shows frames the canvas has exactly the pixels of the
// native --screenshot; the run ends with status 0, the program's text as
// natively, no console error. In both builds, each checked to be the one
// that ran: kvdemo-fallback.wasm (?fallback) and kvdemo.wasm, which Firefox
// suspends on a promise.
//
//   node firefox.test.mjs NATIVE_BUILD PAGE_DIR
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { servePage } from './page_server.mjs';
import { RETRACE_NS, assertSameFrame, nativeKvdemo, nativeScreenshots, parseTimeline, sceneTimes, seconds }
  from './native_run.mjs';

const [nativeBuild, pageDir] = process.argv.slice(2);
const FIREFOX = process.env.KV_FIREFOX || '/usr/bin/firefox-esr';
const WAIT_MS = 120_000;
const REPORTER = readFileSync(join(dirname(fileURLToPath(import.meta.url)), 'firefox_reporter.js'));

// A profile that starts straight on the page and asks nothing of the network.
const PREFERENCES = {
  'browser.shell.checkDefaultBrowser': false,
  'browser.startup.homepage_override.mstone': 'ignore',
  'browser.aboutwelcome.enabled': false,
  'datareporting.policy.dataSubmissionEnabled': false,
  'toolkit.telemetry.reportingpolicy.firstRun': false,
  'app.update.auto': false,
  'app.update.enabled': false,
  'extensions.update.enabled': false,
  'browser.safebrowsing.malware.enabled': false,
  'browser.safebrowsing.phishing.enabled': false,
  'network.captive-portal-service.enabled': false,
  'network.connectivity-service.enabled': false,
  'browser.newtabpage.enabled': false,
  'media.gmp-manager.updateEnabled': false,
  'privacy.resistFingerprinting': false,
  'privacy.fingerprintingProtection': false,
};

let work, server;
const reports = [];
let reported = null;  // wakes the test that waits for the next report

// The test's own addresses beside the page's: the reporter, and its reports.
function receive(request, response, path) {
  if (path === '/firefox_reporter.js') {
    response.writeHead(200, { 'Content-Type': 'text/javascript' });
    response.end(REPORTER);
    return true;
  }
  if (request.method !== 'POST' || !path.startsWith('/report/')) return false;
  const chunks = [];
  request.on('data', (chunk) => chunks.push(chunk));
  request.on('end', () => {
    const query = new URL(request.url, 'http://localhost').searchParams;
    reports.push({ kind: path.slice('/report/'.length), query, body: Buffer.concat(chunks) });
    response.writeHead(204);
    response.end();
    reported?.();
  });
  return true;
}

async function nextReport() {
  const deadline = Date.now() + WAIT_MS;
  while (!reports.length) {
    assert.ok(Date.now() < deadline, 'no report from the page in time');
    await new Promise((resolve) => {
      reported = resolve;
      setTimeout(resolve, 1000);
    });
  }
  return reports.shift();
}

// Firefox on url with a fresh profile; stop() ends it and waits for its end.
function launchFirefox(url, name) {
  const profile = join(work, name);
  mkdirSync(profile);
  writeFileSync(join(profile, 'user.js'),
                Object.entries(PREFERENCES).map(([k, v]) => `user_pref(${JSON.stringify(k)}, ${JSON.stringify(v)});\n`).join(''));
  const firefox = spawn(FIREFOX, ['--headless', '--no-remote', '--profile', profile, url],
                        { stdio: 'ignore', detached: true, env: { ...process.env, MOZ_CRASHREPORTER_DISABLE: '1' } });
  const exited = new Promise((resolve) => firefox.on('exit', resolve));
  return {
    async stop() {
      try {
        process.kill(-firefox.pid, 'SIGTERM');  // its own process group: the content processes too
      } catch {}
      await exited;
    },
  };
}

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'kvdemo-firefox-'));
  server = await servePage(pageDir, { extra: receive, headHtml: '<script src="/firefox_reporter.js"></script>' });
});

after(() => {
  server?.close();
  rmSync(work, { recursive: true, force: true });
});

const BUILDS = [{ name: 'kvdemo-fallback', query: '&fallback' }, { name: 'kvdemo', query: '' }];

for (const build of BUILDS) {
test(`Firefox, ${build.name}: the canvas shows the pixels of the native screenshots, one frame in every scene`, async () => {
  const times = sceneTimes(parseTimeline(nativeKvdemo(nativeBuild, ['--timeline'])));
  assert.ok(times.length >= 2, 'the native timeline has scenes that show frames');
  const screenshots = nativeScreenshots(nativeBuild, times, work);
  reports.length = 0;
  const firefox = launchFirefox(`${server.base}/?turbo&pause-at=${times.map((t) => seconds(t.ns)).join(',')}${build.query}`,
                                build.name);
  try {
    for (const [i, t] of times.entries()) {
      const report = await nextReport();
      assert.equal(report.kind, 'frame', `the run ended before ${t.label}`);
      const at = Number(report.query.get('at'));
      assert.ok(at >= t.ns && at < t.ns + 2 * RETRACE_NS, `${t.label}: paused at ${at} ns for ${t.ns} ns`);
      const shown = { width: Number(report.query.get('width')), height: Number(report.query.get('height')), rgba: report.body };
      assertSameFrame(shown, screenshots[i], `${t.label} at ${seconds(t.ns)} s`);
    }
    const end = await nextReport();
    assert.equal(end.kind, 'end', 'no pause after the last');
    const result = JSON.parse(end.body.toString('utf8'));
    assert.equal(result.build, build.name, 'the build that runs');
    assert.equal(result.exitStatus, 0);
    assert.equal(result.text.trimEnd(), nativeKvdemo(nativeBuild, []).trimEnd(), 'the program\'s text');
    assert.deepEqual(result.errors, [], 'console errors');
  } finally {
    await firefox.stop();
  }
});
}
