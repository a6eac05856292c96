// The page's folder served from this machine only (127.0.0.1), as the
// browser tests and the page's figures load it.
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join } from 'node:path';

const MIME = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
               '.vol': 'application/octet-stream' };

// The page's folder on 127.0.0.1 at a free port; { base, close() }.
// extra(request, response, path), when given, answers first where it returns true;
// headHtml goes into the page's head.
export async function servePage(dir, { extra = () => false, headHtml = '' } = {}) {
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://localhost').pathname;
    if (extra(request, response, path)) return;
    const name = path === '/' ? 'index.html' : path.slice(1);
    try {
      let body = readFileSync(join(dir, name));
      if (name === 'index.html' && headHtml) body = body.toString('utf8').replace('</head>', `${headHtml}\n</head>`);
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
