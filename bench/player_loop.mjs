// Driven by bench/player_loop.sh (an X screen of its own is already up).
// Loop seams of the wallpaper from a 60 fps capture of the screen, and the
// app's CPU against gst-launch playing the same clip.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { appBinary, appDataDir, startApp, waitFor } from '../tests/e2e/lib/app.mjs';
import { COUNTER_BLOCK, COUNTER_ROW, makeClip } from '../tests/e2e/lib/clips.mjs';

const seconds = Number(process.env.NOLU_BENCH_SECONDS || 4);
const loops = Number(process.env.NOLU_BENCH_LOOPS || 4);
const work = process.env.NOLU_BENCH_WORK;
const say = (...a) => console.log('[bench]', ...a);

// The clip is drawn at 640x360 and enlarged 3 times: on screen a counter bit
// is 3 * COUNTER_BLOCK pixels wide and the counter row 3 * COUNTER_ROW high.
const SCALE = 3;
const CAPTURE = { fps: 60, shrink: 10 };
const bitWidth = (COUNTER_BLOCK * SCALE) / CAPTURE.shrink;
const rowHeight = (COUNTER_ROW * SCALE) / CAPTURE.shrink;
const capW = 1920 / CAPTURE.shrink;
const capH = rowHeight + 6;
const FPS = 30;

// The app as the driver started it: the newest process running our binary.
function appPid() {
  const binary = fs.realpathSync(appBinary());
  const pids = fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d)).map(Number).sort((a, b) => b - a);
  for (const pid of pids) {
    try {
      if (fs.realpathSync(`/proc/${pid}/exe`) === binary) return pid;
    } catch {
      // gone, or not ours to look at
    }
  }
  throw new Error(`no process runs ${binary}`);
}

function cpuSeconds(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;  // utime + stime, clock ticks
}

// Frame number (or null when unreadable) and whether the picture is black.
function decode(frame) {
  const mean = (x0, x1, y0, y1) => {
    let sum = 0;
    let n = 0;
    for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++) { sum += frame[y * capW + x]; n++; }
    return sum / n;
  };
  let number = 0;
  for (let bit = 0; bit < 16; bit++) {
    const x0 = Math.round(bit * bitWidth);
    const v = mean(x0 + 2, x0 + bitWidth - 2, 2, rowHeight - 2);
    if (v > 200) number |= 1 << bit;
    else if (v > 40) return { number: null, black: false };  // two pictures blend here
  }
  const body = mean(0, capW, rowHeight + 1, capH - 1);
  return { number, black: body < 20 };
}

// Seams: where the shown frame number jumps back. Around each (+-1 s), a
// black picture counts once per captured frame, and a picture that stays
// unchanged for more than one frame time counts the frames it stood in for.
function analyse(frames) {
  const decoded = frames.map(decode);
  const seams = [];
  let lastNumber = null;
  decoded.forEach((d, i) => {
    if (d.number === null) return;
    const apart = seams.length === 0 || i - seams[seams.length - 1] > CAPTURE.fps;  // one seam per loop
    if (lastNumber !== null && d.number < lastNumber - 5 && apart) seams.push(i);
    lastNumber = d.number;
  });
  const near = (i) => seams.some((s) => Math.abs(s - i) <= CAPTURE.fps);
  const changed = (a, b) => {
    let diff = 0;
    for (let k = 0; k < a.length; k++) diff += Math.abs(a[k] - b[k]);
    return diff > capW;
  };
  let frozen = 0;
  let run = 1;
  for (let i = 1; i <= frames.length; i++) {
    if (i < frames.length && !changed(frames[i], frames[i - 1])) { run += 1; continue; }
    const stood = run / (CAPTURE.fps / FPS);  // frame times this picture was shown
    if (near(i - 1) && stood > 1.5) {
      frozen += Math.round(stood - 1);
      if (process.env.NOLU_BENCH_DUMP) {
        const seam = seams.reduce((a, b) => (Math.abs(b - i) < Math.abs(a - i) ? b : a));
        say(`frozen for ${run} captures, ending ${i - 1 - seam} captures from a seam`);
      }
    }
    run = 1;
  }
  let black = 0;
  decoded.forEach((d, i) => { if (d.black && near(i)) black += 1; });
  return { seams: seams.length, black, frozen, unreadable: decoded.filter((d) => d.number === null).length };
}

function capture(durationS) {
  const out = path.join(work, 'capture.gray');
  const run = spawnSync('ffmpeg', ['-v', 'error', '-y', '-f', 'x11grab', '-draw_mouse', '0',
    '-framerate', String(CAPTURE.fps), '-video_size', `1920x${capH * CAPTURE.shrink}`,
    '-i', `${process.env.DISPLAY}+0,0`, '-t', String(durationS), '-fps_mode', 'passthrough',
    '-vf', `scale=${capW}:${capH}:flags=area`, '-f', 'rawvideo', '-pix_fmt', 'gray', out],
  { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`capture failed: ${run.stderr}`);
  const bytes = fs.readFileSync(out);
  const size = capW * capH;
  const frames = [];
  for (let off = 0; off + size <= bytes.length; off += size) frames.push(bytes.subarray(off, off + size));
  return frames;
}

function gstCpuRate(file) {
  const script = `TIMEFORMAT="%U %S %R"; { time gst-launch-1.0 -q playbin uri=file://${file} `
    + 'video-sink=ximagesink audio-sink=fakesink >/dev/null ; } 2>&1 | tail -n1';
  const rates = [];
  for (let i = 0; i < 3; i++) {
    const [u, s, r] = execFileSync('bash', ['-c', script], { encoding: 'utf8' }).trim().split(/\s+/).map(Number);
    rates.push((u + s) / r);
  }
  rates.sort((a, b) => a - b);
  return rates[1];
}

const videos = path.join(appDataDir(), 'videos');
fs.mkdirSync(videos, { recursive: true });
const clip = makeClip(path.join(videos, 'bench.mp4'), { codec: 'h264', colour: 'red', seconds,
  fps: FPS, scaleTo: [1920, 1080] }).file;
say(`clip: ${seconds} s, 1920x1080, H.264, ${FPS} fps`);

const app = await startApp();
try {
  await app.switchToWindow('wallpaper');
  await app.waitForBridge();
  await app.execute(`document.documentElement.style.background = 'transparent';
    document.body.style.background = 'transparent'; return true;`);
  const ok = async (cmd, args = {}) => {
    const r = await app.invoke(cmd, args);
    if (!r.ok) throw new Error(`${cmd}: ${r.error}`);
    return r.value;
  };
  await ok('make_wallpaper_transparent');
  await ok('native_player_setup');
  await ok('plugin:window|set_position', { x: 0, y: 0, logical: true });
  await ok('plugin:window|set_size', { width: 1920, height: 1080, logical: true });
  await ok('plugin:window|show');
  await ok('native_player_load', { path: clip });
  await ok('native_player_play');
  await waitFor(async () => (await ok('native_player_get_status')).current_time > 0.5,
    { what: 'playback' });

  const pid = appPid();
  const t0 = Date.now();
  const c0 = cpuSeconds(pid);
  const frames = capture(seconds * loops + 1);
  const appRate = (cpuSeconds(pid) - c0) / ((Date.now() - t0) / 1000);
  const result = analyse(frames);
  if (process.env.NOLU_BENCH_DUMP) say(frames.map(decode).map((d) => d.number ?? "?").join(" "));
  say(`loop seams seen: ${result.seams} in ${frames.length} captured frames (${result.unreadable} mid-fade)`);
  say(`black frames at the loop points: ${result.black} (target 0)`);
  say(`frozen frames at the loop points: ${result.frozen} (target 0)`);

  await ok('native_player_teardown');
  const gstRate = gstCpuRate(clip);
  say(`CPU per second of playback: app ${appRate.toFixed(3)}, gst-launch playbin ${gstRate.toFixed(3)}`);
  say(`ratio app / gst-launch: ${(appRate / gstRate).toFixed(2)}`);
} finally {
  await app.close();
}
