// Test media made on the spot with ffmpeg.
import { spawnSync } from 'node:child_process';

// An H.264 clip with its index at the end, so a player has to ask for a
// range past the start; noise keeps it from fitting in a first read.
export function makeClip(file, { width = 160, height = 120, seconds = 3 } = {}) {
  const run = spawnSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi',
    '-i', `nullsrc=s=${width}x${height}:r=25,geq=lum='random(1)*255':cb=128:cr=128`,
    '-t', String(seconds), '-c:v', 'libx264', '-preset', 'ultrafast', '-qp', '0',
    '-pix_fmt', 'yuv420p', file], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`ffmpeg failed: ${run.stderr || run.error}`);
  return { file, width, height, seconds };
}
