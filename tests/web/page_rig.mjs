// What the browser test and the page's figures share: the page served from
// this machine only, headless Chromium (Debian's, never a download), and
// pages that keep their console errors and failed requests.
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join } from 'node:path';
import { chromium } from 'playwright-core';

const MIME = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
               '.vol': 'application/octet-stream' };

// The page's folder on 127.0.0.1 at a free port; { base, close() }.
export async function servePage(dir) {
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://localhost').pathname;
    const name = path === '/' ? 'index.html' : path.slice(1);
    try {
      const body = readFileSync(join(dir, name));
      response.writeHead(200, { 'Content-Type': MIME[extname(name)] || 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { base: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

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
