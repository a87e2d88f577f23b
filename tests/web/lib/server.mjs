// The site's own server (scripts/web/serve.py, as `make serve-web` runs it) on a free port of
// 127.0.0.1. It can stop and start again on the same port, so that a stopped server can be told
// from a working service worker.
import { spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const CSP = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";
const SERVE = resolve(dirname(fileURLToPath(import.meta.url)), '../../../scripts/web/serve.py');

// A blank page on the site's origin, beside the test output and not part of the site: the tests
// write the browser's store from it while the game is not running.
export const BLANK = '/test-output/blank.html';

export class SiteServer {
  constructor(root) {
    this.root = root;
    this.port = 0;
    this.child = null;
    mkdirSync(join(root, 'test-output'), { recursive: true });
    writeFileSync(join(root, BLANK), '<!doctype html><title>blank</title><link rel="icon" href="/icon-192.png">\n');
  }

  get origin() { return `http://127.0.0.1:${this.port}`; }

  async start() {
    const child = spawn('python3', [SERVE, '--root', this.root, '--port', String(this.port)], {
      env: { ...process.env, SERVE_QUIET: '1' },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let output = '';
    this.port = await new Promise((resolvePort, reject) => {
      const seen = (chunk) => {
        output += chunk;
        const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(output);
        if (m) resolvePort(Number(m[1]));
      };
      child.stdout.on('data', seen);
      child.stderr.on('data', seen);
      child.once('exit', (code) => reject(new Error(`serve.py ended (${code}) before serving: ${output}`)));
    });
    this.child = child;
  }

  async stop() {
    const child = this.child;
    if (!child) return;
    this.child = null;
    if (child.exitCode !== null || child.signalCode !== null) return;
    const exited = new Promise((r) => child.once('exit', r));
    child.kill('SIGTERM');
    await exited;
  }
}
