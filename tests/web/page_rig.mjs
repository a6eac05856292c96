// What the browser tests and the page's figures share: the page served from
// this machine only, headless Chromium (Debian's, never a download), and
// pages that keep their console errors and failed requests.
import { chromium } from 'playwright-core';

export { servePage } from './page_server.mjs';

export function launchChromium() {
  return chromium.launch({ executablePath: process.env.KV_CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'] });
}

// A page of its own at base + query; errors and failedRequests fill as it runs.
export async function openPage(browser, url, viewport = { width: 960, height: 720 }) {
  const page = await browser.newPage({ viewport });
  const errors = [], failedRequests = [];
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('requestfailed', (request) => failedRequests.push(`${request.url()}: ${request.failure()?.errorText}`));
  page.on('response', (response) => { if (response.status() >= 400) failedRequests.push(`${response.url()}: ${response.status()}`); });
  await page.goto(url);
  return { page, errors, failedRequests };
}

export function waitForExit(page, timeout) {
  return page.waitForFunction(() => window.kvdemo.exitStatus !== null, null, { timeout });
}
