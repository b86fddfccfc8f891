// Video clips made on the spot with ffmpeg: one flat colour, and along the
// top a row of blocks that spells the frame number in binary, so a picture
// on screen tells which frame it is.
import { execFileSync, spawnSync } from 'node:child_process';

// Y, Cb, Cr of the flat colours.
export const COLOURS = {
  red: { y: 82, cb: 90, cr: 240, rgb: [255, 0, 0] },
  blue: { y: 41, cb: 240, cr: 110, rgb: [0, 0, 255] },
  green: { y: 145, cb: 54, cr: 34, rgb: [0, 255, 0] },
};

const CODECS = {
  h264: ['-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p'],
  hevc: ['-c:v', 'libx265', '-preset', 'ultrafast', '-tag:v', 'hvc1', '-pix_fmt', 'yuv420p',
    '-x265-params', 'log-level=error'],
};

export const COUNTER_ROW = 40;  // pixels, at the top of the clip
export const COUNTER_BLOCK = 40;  // pixels per bit, least significant bit first

// scaleTo: [w, h] enlarges the picture (blocks and all) without blurring it.
export function makeClip(file, { codec = 'h264', colour = 'red', seconds = 3, width = 640, height = 360,
  fps = 30, scaleTo = null } = {}) {
  const c = COLOURS[colour];
  const bit = `mod(trunc(N/pow(2,trunc(X/${COUNTER_BLOCK}))),2)`;
  const lum = `if(lt(Y,${COUNTER_ROW}),if(${bit},235,16),${c.y})`;
  // The chroma planes have half the rows.
  const cb = `if(lt(Y,${COUNTER_ROW / 2}),128,${c.cb})`;
  const cr = `if(lt(Y,${COUNTER_ROW / 2}),128,${c.cr})`;
  const run = spawnSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi',
    '-i', `nullsrc=s=${width}x${height}:r=${fps},geq=lum='${lum}':cb='${cb}':cr='${cr}'`
      + (scaleTo ? `,scale=${scaleTo[0]}:${scaleTo[1]}:flags=neighbor` : ''),
    '-t', String(seconds), ...CODECS[codec], '-movflags', '+faststart', file], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`ffmpeg failed: ${run.stderr || run.error}`);
  return { file, codec, colour, seconds, width, height, fps };
}

// The mean colour [r, g, b] of a rectangle of the X screen.
export function screenColour(x, y, w = 16, h = 16) {
  const out = execFileSync('import', ['-silent', '-window', 'root', '-crop', `${w}x${h}+${x}+${y}`,
    '+repage', '-resize', '1x1!', '-depth', '8', 'txt:-'], { encoding: 'utf8', timeout: 15000 });
  const m = out.match(/\((\d+(?:\.\d+)?),(\d+(?:\.\d+)?),(\d+(?:\.\d+)?)/);
  if (!m) throw new Error(`no colour in: ${out}`);
  return [Number(m[1]), Number(m[2]), Number(m[3])];
}

// True when rgb is close to the clip colour's.
export function looksLike(rgb, colour, tolerance = 60) {
  return COLOURS[colour].rgb.every((v, i) => Math.abs(v - rgb[i]) <= tolerance);
}
