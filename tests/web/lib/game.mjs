// The game as a player sees it in a page: where its buttons and cells are, taps and drags by
// mouse or finger, its pixels, and its store as the browser keeps it in IndexedDB.
import assert from 'node:assert/strict';
import { decodePng, extentNotColour, pixelHex } from './png.mjs';

// Places in the desktop's 320 x 568 window (the xvfb tests use the same ones), scaled to the
// canvas wherever it is on the page.
export const WINDOW = { width: 320, height: 568 };
export const AT = {
  tutorial: [160, 300],
  newGame: [160, 378],
  resume: [236, 378],
  palette: [256, 437],
  music: [64, 437], // the title's music switch
  score: [160, 105], // pauses the game
  trayVertical: [245, 445],
  trayHorizontal: [76, 466],
  banner: [160, 8], // the game view's top banner
};
// A board cell's centre (a tray piece is held by its first cell).
export const cell = (col, row) => [44 + (464 * col) / 10, 157 + (463 * row) / 10];
// The same cell as the store records a piece placed there, in game pixels.
export const storedCell = (col, row) => ({ x: 81 + 180 * col, y: 519 + 180 * row });

// A colour no program draws: fillsCanvas paints the page behind the canvas with it.
export const UNDRAWN = 'fe03fd';

// Palette 0: background, numbers, lit numbers.
export const COLOURS = { bg: '371536', number: 'b78c86', highlight: 'ffd4fa' };

// On the monotonic clock: the wall clock may be stepped under a running test (a virtual machine
// paused and resumed), which timed a wait out before it began.
export async function poll(what, check, { timeout = 15_000, interval = 100 } = {}) {
  const end = performance.now() + timeout;
  let last;
  for (;;) {
    last = await check();
    if (last) return last;
    if (performance.now() > end) throw new Error(`timed out after ${timeout} ms waiting for ${what}`);
    await new Promise((r) => setTimeout(r, interval));
  }
}

export class Game {
  constructor(page) {
    this.page = page;
  }

  // Runs fn(arg) in the page and gives back its (awaited) result. Unlike page.evaluate, which
  // counts as a user's gesture, this leaves the page's user activation alone: the browser must
  // see the player's first tap as the first.
  async run(fn, arg) {
    const cdp = this.cdp || (this.cdp = await this.page.createCDPSession());
    const { result, exceptionDetails } = await cdp.send('Runtime.evaluate', {
      expression: `(${fn.toString()})(${arg === undefined ? '' : JSON.stringify(arg)})`,
      awaitPromise: true, returnByValue: true, userGesture: false,
    });
    if (exceptionDetails)
      throw new Error(`in the page: ${(exceptionDetails.exception && exceptionDetails.exception.description) || exceptionDetails.text}`);
    return result.value;
  }

  // The canvas the game draws on: the page's largest.
  async canvasRect() {
    return this.run(() => {
      let best = null;
      for (const c of document.querySelectorAll('canvas')) {
        const r = c.getBoundingClientRect();
        if (!best || r.width * r.height > best.width * best.height)
          best = { x: r.x, y: r.y, width: r.width, height: r.height, pixelWidth: c.width, pixelHeight: c.height };
      }
      return best;
    });
  }

  async toPage([wx, wy]) {
    const r = this.rect || (this.rect = await this.canvasRect());
    return [r.x + (wx * r.width) / WINDOW.width, r.y + (wy * r.height) / WINDOW.height];
  }

  // Forgets the canvas's place after the page was resized or reloaded.
  moved() { this.rect = null; }

  // Resolves after n more animation frames.
  frames(n = 1) {
    return this.run((count) => new Promise((resolve) => {
      let k = 0;
      const step = () => (++k >= count ? resolve() : requestAnimationFrame(step));
      requestAnimationFrame(step);
    }), n);
  }

  async firstDrawAt() { return this.run(() => window.__nb.firstDrawAt); }

  // The time of the first frame drawn with WebGL, once nothing (a loading screen) covers the
  // canvas any more.
  async waitForFirstDraw(timeout = 60_000) {
    return poll('the first frame drawn with WebGL, uncovered', () => this.run(() => {
      if (window.__nb.firstDrawAt === null) return null;
      let canvas = null, area = 0;
      for (const c of document.querySelectorAll('canvas')) {
        const r = c.getBoundingClientRect();
        if (r.width * r.height > area) { canvas = c; area = r.width * r.height; }
      }
      const r = canvas.getBoundingClientRect();
      return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2) === canvas ? window.__nb.firstDrawAt : null;
    }), { timeout, interval: 50 });
  }

  // The canvas as an image of its CSS size, and in window places `pixel` reads.
  async shot() {
    const r = this.rect || (this.rect = await this.canvasRect());
    const png = Buffer.from(await this.page.screenshot({ clip: { x: r.x, y: r.y, width: r.width, height: r.height } }));
    const image = decodePng(png);
    image.png = png;
    return image;
  }

  // Asserts that the program's picture covers its whole canvas at the screen's pixel ratio: the
  // canvas holds its size on the page times `ratio` in pixels, and with the page behind it
  // painted UNDRAWN (a canvas pixel no frame reached is transparent and shows it), a shot of the
  // canvas in the screen's pixels shows that colour nowhere but maybe a seam at its edges.
  // Returns the shot.
  async fillsCanvas(ratio) {
    await this.run((hex) => {
      for (const e of [document.documentElement, document.body]) e.style.setProperty('background', `#${hex}`, 'important');
    }, UNDRAWN);
    await this.frames(2);
    const r = (this.rect = await this.canvasRect());
    assert.ok(Math.abs(r.pixelWidth - r.width * ratio) <= 1 && Math.abs(r.pixelHeight - r.height * ratio) <= 1,
      `the canvas holds ${r.pixelWidth} x ${r.pixelHeight} pixels, not its ${r.width} x ${r.height} times ${ratio}`);
    const image = await this.shot();
    const { box, share } = extentNotColour(image, UNDRAWN, 1);
    const reaches = box && box.left <= 1 && box.top <= 1 && box.right >= image.width - 2 && box.bottom >= image.height - 2;
    assert.ok(reaches && share === 0,
      `the picture covers ${box ? `x ${box.left}-${box.right}, y ${box.top}-${box.bottom}` : 'nothing'} of the ` +
      `canvas's ${image.width} x ${image.height} pixels, and leaves ${(100 * share).toFixed(1)}% of them undrawn`);
    return image;
  }

  pixel(image, [wx, wy]) {
    return pixelHex(image, Math.round((wx * image.width) / WINDOW.width), Math.round((wy * image.height) / WINDOW.height));
  }

  // Waits for a frame that the next screenshot repeats and that `accept` takes.
  async stillFrame(what, accept = () => true, timeout = 20_000) {
    let previous = null;
    return poll(what, async () => {
      const image = await this.shot();
      const still = previous && previous.png.equals(image.png);
      previous = image;
      return still && accept(image) ? image : null;
    }, { timeout, interval: 60 });
  }

  async inGameView() { return this.pixel(await this.shot(), AT.banner) === COLOURS.number; }

  // Whether the board shows a piece on the cell (col, row) of `image`.
  pieceAt(image, [col, row]) {
    const [cx, cy] = cell(col, row);
    return [COLOURS.number, COLOURS.highlight].includes(this.pixel(image, [cx - 16, cy + 10]));
  }

  // Waits for the screen at rest with a piece on each of `cells`. A dropped piece slides onto
  // its cell for a moment and counts as played only once there: the game saves a board without
  // it until then.
  async piecesAtRest(cells) {
    return this.stillFrame(`the board at rest with pieces on ${JSON.stringify(cells)}`,
      (image) => cells.every((c) => this.pieceAt(image, c)));
  }

  // Taps through the tutorial's pages until the store says it was seen.
  async throughTutorial(pauseMs = 300, tap = (p) => this.tap(p)) {
    await poll('the tutorial to be saved as seen', async () => {
      await tap(AT.tutorial);
      await new Promise((r) => setTimeout(r, pauseMs));
      const store = await this.savedStore();
      return store && store.data.hasSeenTutorial === true;
    }, { timeout: 60_000, interval: 0 });
  }

  // Taps `place` (new game, resume) until the game view shows at rest. Each look waits for the
  // screen to hold still: the camera's moves take a moment, and a tap during the splash does
  // nothing.
  async enterGame(place, tap = (p) => this.tap(p)) {
    await poll('the game view', async () => {
      const still = await this.stillFrame('the screen at rest', () => true, 10_000);
      if (this.pixel(still, AT.banner) === COLOURS.number) return true;
      await tap(place);
      return false;
    }, { timeout: 40_000, interval: 0 });
  }

  // Taps the title's palette button until the store holds another palette: each change saves
  // the whole store from what the game holds. Returns the new palette.
  async changePalette() {
    const before = (await this.savedStore()).data.palette;
    const after = await poll('a palette change saved', async () => {
      await this.tap(AT.palette);
      await new Promise((r) => setTimeout(r, 300));
      const s = await this.savedStore();
      return s && s.data.palette !== before ? { palette: s.data.palette } : null;
    }, { timeout: 30_000, interval: 0 });
    return after.palette;
  }

  async tap(place) {
    const [x, y] = await this.toPage(place);
    await this.page.mouse.move(x, y);
    await this.page.mouse.down();
    await this.frames(3);
    await this.page.mouse.up();
    await this.frames(2);
  }

  // A mouse drag in eight steps, each in frames of its own, as a hand makes it.
  async drag(from, to) {
    const [x0, y0] = await this.toPage(from), [x1, y1] = await this.toPage(to);
    await this.page.mouse.move(x0, y0);
    await this.page.mouse.down();
    await this.frames(3);
    for (let s = 1; s <= 8; s++) {
      await this.page.mouse.move(x0 + ((x1 - x0) * s) / 8, y0 + ((y1 - y0) * s) / 8);
      await this.frames(2);
    }
    await this.frames(3);
    await this.page.mouse.up();
    await this.frames(3);
  }

  // The same with one finger, through the browser's touch input. With `end` 'touchCancel' the
  // browser takes the touch back at the end, as it does for a system gesture: no user
  // activation comes of it.
  async touchDrag(from, to, end = 'touchEnd') {
    const cdp = this.cdp || (this.cdp = await this.page.createCDPSession());
    const [x0, y0] = await this.toPage(from), [x1, y1] = await this.toPage(to);
    const touch = (type, x, y) => cdp.send('Input.dispatchTouchEvent',
      { type, touchPoints: type === end ? [] : [{ x, y, id: 1, radiusX: 4, radiusY: 4, force: 1 }] });
    await touch('touchStart', x0, y0);
    await this.frames(3);
    for (let s = 1; s <= 8; s++) {
      await touch('touchMove', x0 + ((x1 - x0) * s) / 8, y0 + ((y1 - y0) * s) / 8);
      await this.frames(2);
    }
    await this.frames(3);
    await touch(end);
    await this.frames(3);
  }

  async touchTap(place, end = 'touchEnd') {
    const cdp = this.cdp || (this.cdp = await this.page.createCDPSession());
    const [x, y] = await this.toPage(place);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y, id: 1 }] });
    await this.frames(3);
    await cdp.send('Input.dispatchTouchEvent', { type: end, touchPoints: [] });
    await this.frames(2);
  }

  // Every record of the origin's IndexedDB databases as { db, store, key, text }, the value
  // as text: a file's bytes (a typed array, alone or as a record's `contents`), a string, or
  // anything else as JSON.
  async idbRecords() {
    return this.run(async () => {
      const ask = (request) => new Promise((resolve, reject) => {
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
      const text = (v) => {
        const bytes = ArrayBuffer.isView(v) ? v : v instanceof ArrayBuffer ? new Uint8Array(v)
          : v && ArrayBuffer.isView(v.contents) ? v.contents : null;
        if (bytes) return new TextDecoder().decode(new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength));
        return typeof v === 'string' ? v : JSON.stringify(v);
      };
      const out = [];
      for (const { name } of await indexedDB.databases()) {
        const db = await ask(indexedDB.open(name));
        for (const storeName of db.objectStoreNames) {
          const store = db.transaction(storeName, 'readonly').objectStore(storeName);
          const [keys, values] = await Promise.all([ask(store.getAllKeys()), ask(store.getAll())]);
          keys.forEach((key, i) => out.push({ db: name, store: storeName, key: String(key), text: text(values[i]) }));
        }
        db.close();
      }
      return out;
    });
  }

  // The game's saved store, parsed: { key, data }, or null when there is none yet. Throws when
  // the record is there but is not whole JSON.
  async savedStore() {
    const found = (await this.idbRecords()).filter((r) => /save\.json$/.test(r.key));
    if (found.length === 0) return null;
    if (found.length > 1) throw new Error(`more than one saved store: ${found.map((r) => r.key).join(', ')}`);
    try {
      return { key: found[0].key, data: JSON.parse(found[0].text) };
    } catch (e) {
      throw new Error(`the saved store ${found[0].key} is not whole: ${e.message}: ${JSON.stringify(found[0].text.slice(0, 200))}`);
    }
  }

  // Puts `text` in place of the saved store's bytes (or of another store's, its record's key
  // matching `keyPattern`), in the record's own shape, marked as written now. Only while no page
  // of the game runs, or the game's next save undoes it.
  async replaceSavedStore(text, keyPattern = 'save\\.json$') {
    const done = await this.run(async ({ replacement, pattern }) => {
      const ask = (request) => new Promise((resolve, reject) => {
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
      const bytes = new TextEncoder().encode(replacement);
      for (const { name } of await indexedDB.databases()) {
        const db = await ask(indexedDB.open(name));
        for (const storeName of db.objectStoreNames) {
          const read = db.transaction(storeName, 'readonly').objectStore(storeName);
          const keys = await ask(read.getAllKeys());
          const key = keys.find((k) => new RegExp(pattern).test(String(k)));
          if (key === undefined) continue;
          let value = await ask(read.get(key));
          if (typeof value === 'string') value = replacement;
          else if (ArrayBuffer.isView(value)) value = new value.constructor(bytes.buffer);
          else {
            value.contents = new value.contents.constructor(bytes.buffer);
            if (value.timestamp instanceof Date) value.timestamp = new Date();
            else if (typeof value.timestamp === 'number') value.timestamp = Date.now();
          }
          const tx = db.transaction(storeName, 'readwrite');
          const written = new Promise((resolve, reject) => { tx.oncomplete = resolve; tx.onerror = () => reject(tx.error); });
          tx.objectStore(storeName).put(value, read.keyPath ? undefined : key);
          await written;
          db.close();
          return true;
        }
        db.close();
      }
      return false;
    }, { replacement: text, pattern: keyPattern });
    if (!done) throw new Error(`no store ${keyPattern} to replace`);
  }

  async waitForStore(what, accept, timeout = 15_000) {
    let last = null;
    try {
      return await poll(what, async () => {
        const s = await this.savedStore();
        last = s && s.data;
        return s && accept(s.data) ? s.data : null;
      }, { timeout, interval: 100 });
    } catch (error) {
      error.message += `; the store held ${JSON.stringify(last)}`;
      throw error;
    }
  }

}

// The pieces of a store, as comparable text.
export const piecesOf = (data) => (Array.isArray(data.pieces) ? data.pieces : [])
  .map((p) => `${p.x},${p.y},${p.vert ? 'v' : 'h'},${p.first}-${p.second}`).sort();
