// Whether a frame the browser drew shows what a reference frame shows. Two renderers fill the
// same picture with small honest differences: edges anti-aliased otherwise, colours rounded
// otherwise. pixelmatch finds the pixels that differ beyond those (by perceived colour, leaving
// out any pixel it finds anti-aliased in either frame). What it leaves is thin and scattered when
// the pictures agree; a sprite moved, missing or recoloured leaves a solid patch instead, however
// small its share of the frame. So a frame matches when no 2 x 2 square of pixels all differ, and
// at most a small share of its pixels differ at all.
import pixelmatch from 'pixelmatch';

// pixelmatch's own default: about 10% of the largest colour difference.
export const THRESHOLD = 0.1;
// Lone differing pixels allowed, as a share of the frame.
export const SCATTERED = 0.002;

// The top-left width x height of an RGBA image, as pixelmatch takes it.
function crop(image, width, height) {
  if (image.width === width && image.height === height) return image.data;
  const out = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; y++)
    image.data.copy(out, y * width * 4, y * image.width * 4, (y * image.width + width) * 4);
  return out;
}

// Compares `a` with `b` over the area they share. Returns whether they match, the pixels that
// differ (`differing`, and their `share` of the area), those of them in 2 x 2 squares that all
// differ (`clumped`, in the box `clumps` {left, top, right, bottom} or null) and a diff image:
// a faded copy of `a`, lone differences yellow and clumped ones red.
export function compareFrames(a, b, { threshold = THRESHOLD, scattered = SCATTERED } = {}) {
  const width = Math.min(a.width, b.width), height = Math.min(a.height, b.height);
  const pa = crop(a, width, height);
  const mask = Buffer.alloc(width * height * 4);
  const differing = pixelmatch(pa, crop(b, width, height), mask, width, height, { threshold, diffMask: true });
  const off = (x, y) => mask[(y * width + x) * 4 + 3] !== 0;

  const inClump = new Uint8Array(width * height);
  for (let y = 0; y + 1 < height; y++) {
    for (let x = 0; x + 1 < width; x++) {
      if (off(x, y) && off(x + 1, y) && off(x, y + 1) && off(x + 1, y + 1)) {
        const i = y * width + x;
        inClump[i] = inClump[i + 1] = inClump[i + width] = inClump[i + width + 1] = 1;
      }
    }
  }
  let clumped = 0, clumps = null;
  const diff = { width, height, data: Buffer.alloc(width * height * 4) };
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = y * width + x, o = i * 4;
      if (inClump[i]) {
        clumped++;
        if (!clumps) clumps = { left: x, top: y, right: x, bottom: y };
        clumps.left = Math.min(clumps.left, x); clumps.right = Math.max(clumps.right, x);
        clumps.bottom = y;
      }
      const colour = inClump[i] ? [255, 0, 0] : off(x, y) ? [255, 220, 0] : null;
      for (let c = 0; c < 3; c++) diff.data[o + c] = colour ? colour[c] : 128 + (pa[o + c] >> 2);
      diff.data[o + 3] = 255;
    }
  }
  const share = differing / (width * height);
  return { matches: clumped === 0 && share <= scattered, differing, share, clumped, clumps, diff, width, height };
}

// One line saying how `result` differs, for an assertion's message.
export function describeDifference(result) {
  const where = result.clumps
    ? `, ${result.clumped} of them in solid patches within x ${result.clumps.left}-${result.clumps.right}, ` +
      `y ${result.clumps.top}-${result.clumps.bottom}`
    : ', none in solid patches';
  return `${result.differing} of ${result.width} x ${result.height} pixels differ ` +
    `(${(100 * result.share).toFixed(3)}%, at most ${100 * SCATTERED}% lone ones may)${where}`;
}
