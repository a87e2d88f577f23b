// The frame comparison the browser tests use, on small frames drawn here: the differences two
// honest renderers make pass, a sprite moved by a few pixels (a share of the frame that a
// tolerance on shares alone lets through), missing or recoloured does not. Needs no browser.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { compareFrames } from './lib/compare.mjs';

const WIDTH = 160, HEIGHT = 120;
const BG = [55, 21, 54];

// A frame of rectangles and discs over the background, each pixel's colour the average of
// samples x samples points in it, shifted by `offset` pixels: how a renderer anti-aliases edges.
function draw(shapes, { samples = 4, offset = 0 } = {}) {
  const data = Buffer.alloc(WIDTH * HEIGHT * 4);
  for (let y = 0; y < HEIGHT; y++) {
    for (let x = 0; x < WIDTH; x++) {
      const sum = [0, 0, 0];
      for (let sy = 0; sy < samples; sy++) {
        for (let sx = 0; sx < samples; sx++) {
          const px = x + (sx + 0.5) / samples - offset, py = y + (sy + 0.5) / samples - offset;
          let colour = BG;
          for (const s of shapes) {
            const inside = s.r
              ? (px - s.x) ** 2 + (py - s.y) ** 2 <= s.r ** 2
              : px >= s.x && px < s.x + s.w && py >= s.y && py < s.y + s.h;
            if (inside) colour = s.colour;
          }
          for (let c = 0; c < 3; c++) sum[c] += colour[c];
        }
      }
      const o = (y * WIDTH + x) * 4;
      for (let c = 0; c < 3; c++) data[o + c] = Math.round(sum[c] / samples ** 2);
      data[o + 3] = 255;
    }
  }
  return { width: WIDTH, height: HEIGHT, data };
}

// Every channel off by up to `most`, the same way in every run.
function rounded(image, most) {
  const data = Buffer.from(image.data);
  let seed = 7;
  for (let i = 0; i < data.length; i++) {
    if (i % 4 === 3) continue;
    seed = (seed * 1103515245 + 12345) & 0x7fffffff;
    data[i] = Math.max(0, Math.min(255, data[i] + (seed % (2 * most + 1)) - most));
  }
  return { ...image, data };
}

// A title bar, a board, a disc, a 12 x 12 sprite and a 6 x 6 one.
const title = { x: 10, y: 6, w: 140, h: 10, colour: [183, 140, 134] };
const board = { x: 20, y: 30, w: 90, h: 70, colour: [90, 40, 88] };
const disc = { x: 132, y: 60, r: 14, colour: [255, 212, 250] };
const sprite = { x: 40, y: 50, w: 12, h: 12, colour: [183, 140, 134] };
const small = { x: 80, y: 70, w: 6, h: 6, colour: [255, 212, 250] };
const scene = (changes = {}) => [title, board, disc, sprite, small]
  .filter((s) => !(changes.without || []).includes(s))
  .map((s) => (s === sprite ? { ...s, ...changes.sprite } : s === small ? { ...s, ...changes.small } : s));
const reference = draw(scene());

describe('comparing a frame with its reference', () => {
  const same = [
    ['the same frame', () => draw(scene())],
    ['colours rounded otherwise (every channel off by up to 3)', () => rounded(draw(scene()), 3)],
    ['edges anti-aliased otherwise (sampled 3 x 3, a third of a pixel off)', () => draw(scene(), { samples: 3, offset: 1 / 3 })],
    ['edges sampled 2 x 2 instead of 4 x 4, and colours rounded otherwise', () => rounded(draw(scene(), { samples: 2 }), 2)],
  ];
  for (const [name, frame] of same) {
    test(`${name}: matches`, () => {
      const result = compareFrames(frame(), reference);
      assert.ok(result.matches, `${result.differing} differing, ${result.clumped} clumped`);
    });
  }

  const different = [
    ['a sprite moved 2 pixels across', { sprite: { x: sprite.x + 2 } }],
    ['a sprite moved 3 pixels down', { sprite: { y: sprite.y + 3 } }],
    ['a sprite moved 2 pixels each way', { sprite: { x: sprite.x + 2, y: sprite.y + 2 } }],
    ['a 6 x 6 sprite moved 3 pixels up', { small: { y: small.y - 3 } }],
    ['a sprite missing', { without: [small] }],
    ['a sprite in another colour', { small: { colour: [183, 140, 134] } }],
  ];
  for (const [name, changes] of different) {
    test(`${name}: differs, also with edges and colours rendered otherwise`, () => {
      for (const frame of [draw(scene(changes)), rounded(draw(scene(changes), { samples: 3, offset: 1 / 3 }), 3)]) {
        const result = compareFrames(frame, reference);
        assert.ok(!result.matches, `${result.differing} differing, ${result.clumped} clumped`);
        assert.ok(result.clumped > 0);
      }
    });
  }

  test('a moved sprite is a small share of the frame: a share of 0.5% would let it through', () => {
    const result = compareFrames(draw(scene({ sprite: { x: sprite.x + 2 } })), reference);
    assert.ok(result.share < 0.005, `${(100 * result.share).toFixed(2)}%`);
  });

  test('frames a pixel apart in size are compared over the area they share', () => {
    const wider = draw(scene());
    const data = Buffer.alloc((WIDTH + 1) * HEIGHT * 4, 255);
    for (let y = 0; y < HEIGHT; y++) wider.data.copy(data, y * (WIDTH + 1) * 4, y * WIDTH * 4, (y + 1) * WIDTH * 4);
    const result = compareFrames({ width: WIDTH + 1, height: HEIGHT, data }, reference);
    assert.equal(result.width, WIDTH);
    assert.equal(result.differing, 0);
  });

  test('the diff image marks the moved sprite red where it differs in solid patches', () => {
    const result = compareFrames(draw(scene({ sprite: { y: sprite.y + 3 } })), reference);
    const { left, top, right, bottom } = result.clumps;
    assert.ok(left >= sprite.x - 1 && right <= sprite.x + sprite.w && top >= sprite.y - 1 && bottom <= sprite.y + sprite.h + 3,
      `clumps at x ${left}-${right}, y ${top}-${bottom}`);
    const o = ((top + 1) * WIDTH + left + 1) * 4;
    assert.deepEqual([...result.diff.data.subarray(o, o + 3)], [255, 0, 0]);
  });
});
