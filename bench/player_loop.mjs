// Driven by bench/player_loop.sh (an X screen of its own is already up).
// Loop seams of the wallpaper from a 60 fps capture of the screen, the
// app's CPU against gst-launch playing the same clip, and how heavy clips
// hold up alone and under load.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { appDataDir, appPid, startApp, waitFor } from '../tests/e2e/lib/app.mjs';
import { makeClip } from '../tests/e2e/lib/clips.mjs';

const seconds = Number(process.env.NOLU_BENCH_SECONDS || 4);
const loops = Number(process.env.NOLU_BENCH_LOOPS || 4);
const work = process.env.NOLU_BENCH_WORK;
const say = (...a) => console.log('[bench]', ...a);

// Every clip spells its frame number in 16 blocks across its top row, a
// sixteenth of its width wide and high (the ordinary clip is drawn at 640x360
// and enlarged 3 times). The capture shrinks the screen's top strip to
// 192 pixels across, so a counter bit is 12 captured pixels wide.
const CAPTURE = { fps: 60, width: 192 };
const BIT = CAPTURE.width / 16;
const ROW = BIT;
const capH = ROW + 6;
const capW = CAPTURE.width;
const FPS = 30;  // the ordinary clip
const SCREEN = [3840, 2160];
const watchSeconds = Number(process.env.NOLU_BENCH_WATCH || 32);
const state = path.resolve(path.dirname(new URL(import.meta.url).pathname), 'state');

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
    const x0 = Math.round(bit * BIT);
    const v = mean(x0 + 2, x0 + BIT - 2, 2, ROW - 2);
    if (v > 200) number |= 1 << bit;
    else if (v > 40) return { number: null, black: false };  // two pictures blend here
  }
  const body = mean(0, capW, ROW + 1, capH - 1);
  return { number, black: body < 20 };
}

// Seams: where the shown frame number jumps back. Around each (+-1 s), a
// black picture counts once per captured frame, and a picture that stays
// unchanged for more than one frame time counts the frames it stood in for
// (everywhere with everywhere set). Holds: the longest time one picture
// stood, and the longest time between two seams (or from the start).
function analyse(frames, fps, { everywhere = false } = {}) {
  const decoded = frames.map(decode);
  const seams = [];
  let lastNumber = null;
  decoded.forEach((d, i) => {
    if (d.number === null) return;
    const apart = seams.length === 0 || i - seams[seams.length - 1] > CAPTURE.fps;  // one seam per loop
    if (lastNumber !== null && d.number < lastNumber - 5 && apart) seams.push(i);
    lastNumber = d.number;
  });
  const near = (i) => everywhere || seams.some((s) => Math.abs(s - i) <= CAPTURE.fps);
  const changed = (a, b) => {
    let diff = 0;
    for (let k = 0; k < a.length; k++) diff += Math.abs(a[k] - b[k]);
    return diff > capW;
  };
  let frozen = 0;
  let longest = 0;
  let run = 1;
  for (let i = 1; i <= frames.length; i++) {
    if (i < frames.length && !changed(frames[i], frames[i - 1])) { run += 1; continue; }
    longest = Math.max(longest, run);
    const stood = run / (CAPTURE.fps / fps);  // frame times this picture was shown
    if (near(i - 1) && stood > 1.5) {
      frozen += Math.round(stood - 1);
      if (process.env.NOLU_BENCH_DUMP && seams.length) {
        const seam = seams.reduce((a, b) => (Math.abs(b - i) < Math.abs(a - i) ? b : a));
        say(`frozen for ${run} captures, ending ${i - 1 - seam} captures from a seam`);
      }
    }
    run = 1;
  }
  let black = 0;
  decoded.forEach((d, i) => { if (d.black && near(i)) black += 1; });
  const gaps = [...seams, frames.length].map((s, k) => s - (k ? seams[k - 1] : 0));
  return { seams: seams.length, black, frozen, unreadable: decoded.filter((d) => d.number === null).length,
    longestHold: longest / CAPTURE.fps, longestGap: Math.max(...gaps) / CAPTURE.fps };
}

// The top strip of a width-wide picture at the screen's top left.
function capture(durationS, width) {
  const out = path.join(work, 'capture.gray');
  const shrink = width / CAPTURE.width;
  // Frames at a constant rate in wall-clock time, so counting frames counts time.
  const run = spawnSync('nice', ['-n', '-5', 'ffmpeg', '-v', 'error', '-y', '-f', 'x11grab', '-draw_mouse', '0',
    '-framerate', String(CAPTURE.fps), '-video_size', `${width}x${capH * shrink}`,
    '-i', `${process.env.DISPLAY}+0,0`, '-t', String(durationS), '-fps_mode', 'cfr', '-r', String(CAPTURE.fps),
    '-vf', `scale=${capW}:${capH}:flags=area`, '-f', 'rawvideo', '-pix_fmt', 'gray', out],
  { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`capture failed: ${run.stderr}`);
  const bytes = fs.readFileSync(out);
  const size = capW * capH;
  const frames = [];
  for (let off = 0; off + size <= bytes.length; off += size) frames.push(bytes.subarray(off, off + size));
  return frames;
}

// A clip heavy to decode, made once and kept under bench/state: a moving
// test picture at w x h, 60 fps, HEVC at a high bitrate, with the counter row.
function heavyClip(w, h, bitrate) {
  const file = path.join(state, `heavy-${h}p60.mp4`);
  if (fs.existsSync(file)) return file;
  fs.mkdirSync(state, { recursive: true });
  say(`making ${path.basename(file)} (once)`);
  const bit = 'mod(trunc(N/pow(2,trunc(X/40))),2)';
  const part = `${file}.part.mp4`;
  const run = spawnSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', `testsrc2=s=${w}x${h}:r=60`,
    '-f', 'lavfi', '-i', `nullsrc=s=640x40:r=60,geq=lum='if(${bit},235,16)':cb=128:cr=128,`
      + `scale=${w}:${w / 16}:flags=neighbor`,
    '-filter_complex', '[0][1]overlay=0:0:shortest=1,format=yuv420p', '-t', '8',
    '-c:v', 'libx265', '-preset', 'ultrafast', '-tag:v', 'hvc1', '-b:v', bitrate,
    '-x265-params', 'log-level=error', '-movflags', '+faststart', part], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`ffmpeg failed: ${run.stderr || run.error}`);
  fs.renameSync(part, file);
  return file;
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
// Played from the cache directory, as the wallpaper plays its videos.
const heavy = [
  { name: '1080p60 HEVC', width: 1920, height: 1080, file: heavyClip(1920, 1080, '30M') },
  { name: '2160p60 HEVC', width: 3840, height: 2160, file: heavyClip(3840, 2160, '80M') },
].map((c) => {
  const file = path.join(videos, path.basename(c.file));
  fs.copyFileSync(c.file, file);
  return { ...c, file };
});
say(`screen ${SCREEN[0]}x${SCREEN[1]}; ordinary clip: ${seconds} s, 1920x1080, H.264, ${FPS} fps`);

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
  await ok('plugin:window|set_position', { x: 0, y: 0, logical: true });
  await ok('plugin:window|show');
  // The wallpaper at width x height playing file, until it has moved.
  const start = async (file, width, height) => {
    await ok('native_player_setup');
    await ok('plugin:window|set_size', { width, height, logical: true });
    await ok('native_player_load', { path: file });
    await ok('native_player_play');
    await waitFor(async () => (await ok('native_player_get_status')).current_time > 0.5,
      { what: 'playback', timeoutMs: 60000 });
  };

  await start(clip, 1920, 1080);
  const pid = appPid();
  const t0 = Date.now();
  const c0 = cpuSeconds(pid);
  const frames = capture(seconds * loops + 1, 1920);
  const appRate = (cpuSeconds(pid) - c0) / ((Date.now() - t0) / 1000);
  const result = analyse(frames, FPS);
  if (process.env.NOLU_BENCH_DUMP) say(frames.map(decode).map((d) => d.number ?? "?").join(" "));
  say(`loop seams seen: ${result.seams} in ${frames.length} captured frames (${result.unreadable} mid-fade)`);
  say(`black frames at the loop points: ${result.black} (target 0)`);
  say(`frozen frames at the loop points: ${result.frozen} (target 0)`);
  await ok('native_player_teardown');
  const gstRate = gstCpuRate(clip);
  say(`CPU per second of playback: app ${appRate.toFixed(3)}, gst-launch playbin ${gstRate.toFixed(3)}`);
  say(`ratio app / gst-launch: ${(appRate / gstRate).toFixed(2)}`);

  // Heavy clips, 8 s each, full screen, alone and beside stress-ng --cpu 8.
  say(`heavy clips, ${watchSeconds} s each; target: never a standstill of 8 s, a loop point at least `
    + 'every 10 s, no hold over 0.5 s at 1080p60');
  const rows = [];
  for (const c of heavy) {
    for (const load of ['alone', 'stress-ng --cpu 8']) {
      const stress = load === 'alone' ? null
        : spawn('stress-ng', ['--cpu', '8', '--timeout', `${watchSeconds + 90}s`], { stdio: 'ignore' });
      try {
        await start(c.file, c.width, c.height);
        const r = analyse(capture(watchSeconds, c.width), 60, { everywhere: true });
        rows.push({ clip: c.name, load, ...r });
        say(`${c.name}, ${load}: frozen frames ${r.frozen}, longest hold ${r.longestHold.toFixed(2)} s, `
          + `loop points ${r.seams}, longest between loop points ${r.longestGap.toFixed(1)} s, `
          + `standstill >= 8 s: ${r.longestHold >= 8 ? 'yes' : 'no'}`);
      } catch (e) {
        say(`${c.name}, ${load}: ${e.message}`);
      } finally {
        if (stress) stress.kill('SIGINT');
        await ok('native_player_teardown').catch(() => {});
      }
    }
  }
} finally {
  await app.close();
}
