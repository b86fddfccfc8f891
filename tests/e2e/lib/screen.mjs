// What the X screen shows: the colours of the fixture clips at spots the main
// window leaves free, and screenshots kept as artifacts.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { screenColour } from './clips.mjs';

export const ARTIFACTS = path.resolve('tests/e2e/artifacts');

// The flat colours of the fixture server's clips.
export const CLIP_RGB = {
  'lake-dawn': [30, 80, 180],
  'forest-rain': [46, 139, 58],
  'ember-glow': [208, 72, 28],
  'mountain-dusk': [160, 48, 156],
  'open-sky': [216, 176, 32],
};

// Screen spots away from the main window and from the clips' moving pattern
// along their bottom edge.
export const SPOTS = [[30, 300], [1890, 300], [1890, 600]];

export function near(rgb, target, tolerance = 50) {
  return target.every((v, i) => Math.abs(v - rgb[i]) <= tolerance);
}

/** True when every spot shows the colour. */
export function screenShows(rgb, spots = SPOTS) {
  return spots.every(([x, y]) => near(screenColour(x, y), rgb));
}

/** Empties the artifacts folder of the files whose names start with prefix. */
export function clearArtifacts(prefix) {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  for (const f of fs.readdirSync(ARTIFACTS)) {
    if (f.startsWith(prefix)) fs.rmSync(path.join(ARTIFACTS, f));
  }
}

/** The whole X screen into the artifacts folder as name.png. */
export function screenshotScreen(name) {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  execFileSync('import', ['-silent', '-window', 'root', path.join(ARTIFACTS, `${name}.png`)], { timeout: 15000 });
}
