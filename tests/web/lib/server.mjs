// The site's own server (scripts/web/serve.py, as `make serve-web` runs it) on a free port of
// 127.0.0.1. It can stop and start again on the same port, so that a stopped server can be told
// from a working service worker.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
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

// The site served by the leaderboard server itself (`numbrook-server --site`, as `make serve`
// runs it) on a free port of 127.0.0.1, over a SQLite file of its own: the game and its
// leaderboard on one origin.
export class LeaderboardSiteServer extends SiteServer {
  constructor(root, program) {
    super(root);
    this.program = program;
    this.leaderboard = true;
    this.db = mkdtempSync(join(tmpdir(), 'numbrook-board-'));
  }

  async start() {
    const child = spawn(this.program, ['--listen', `127.0.0.1:${this.port}`, '--db', `sqlite:${join(this.db, 'board.db')}`,
      '--site', this.root], { stdio: ['ignore', 'ignore', 'pipe'] });
    let output = '';
    this.port = await new Promise((resolvePort, reject) => {
      child.stderr.on('data', (chunk) => {
        output += chunk;
        const m = /listening on 127\.0\.0\.1:(\d+)/.exec(output);
        if (m) resolvePort(Number(m[1]));
        if (output.length > 100_000) output = output.slice(-1000);
      });
      child.once('exit', (code) => reject(new Error(`numbrook-server ended (${code}) before serving: ${output}`)));
    });
    this.child = child;
  }

  async stop() {
    await super.stop();
    rmSync(this.db, { recursive: true, force: true });
  }
}
