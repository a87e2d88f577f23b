// The test's own static server for build-web/: the site's files with the security policy the
// site must run under, on 127.0.0.1 only. It can stop and start again on the same port, so
// that a stopped server can be told from a working service worker.
import { createServer } from 'node:http';
import { createReadStream, statSync } from 'node:fs';
import { extname, join, normalize, sep } from 'node:path';

export const CSP = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
  '.data': 'application/octet-stream',
  '.ogg': 'audio/ogg',
  '.txt': 'text/plain; charset=utf-8',
};

// A blank page on the site's origin, not part of the site: the tests write the browser's store
// from it while the game is not running.
export const BLANK = '/__test-blank';

export class SiteServer {
  constructor(root) {
    this.root = normalize(root);
    this.port = 0;
    this.served = [];
    this.server = null;
    this.sockets = new Set();
  }

  get origin() { return `http://127.0.0.1:${this.port}`; }

  async start() {
    this.server = createServer((req, res) => this.handle(req, res));
    this.server.on('connection', (s) => { this.sockets.add(s); s.on('close', () => this.sockets.delete(s)); });
    await new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(this.port, '127.0.0.1', resolve);
    });
    this.port = this.server.address().port;
  }

  async stop() {
    if (!this.server) return;
    const closed = new Promise((resolve) => this.server.close(resolve));
    for (const s of this.sockets) s.destroy();
    await closed;
    this.server = null;
  }

  handle(req, res) {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    this.served.push(path);
    res.setHeader('Content-Security-Policy', CSP);
    // Every load asks the server again, so what a stopped server cannot answer comes from the
    // service worker and not from the HTTP cache.
    res.setHeader('Cache-Control', 'no-cache');
    if (path === BLANK) {
      res.setHeader('Content-Type', 'text/html; charset=utf-8');
      res.end('<!doctype html><title>blank</title>');
      return;
    }
    const file = normalize(join(this.root, path.endsWith('/') ? path + 'index.html' : path));
    let stat = null;
    try { if (file.startsWith(this.root + sep)) stat = statSync(file); } catch { stat = null; }
    if (!stat || !stat.isFile()) {
      res.statusCode = 404;
      res.end('not found');
      return;
    }
    res.setHeader('Content-Type', TYPES[extname(file)] || 'application/octet-stream');
    res.setHeader('Content-Length', stat.size);
    if (req.method === 'HEAD') { res.end(); return; }
    createReadStream(file).pipe(res);
  }
}
