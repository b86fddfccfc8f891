// Driven by bench/footprint.sh (X screen, window manager and catalog server
// are already up). Memory, idle wakeups and CPU of the whole app, against mpv.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { appDataDir, appPid, startApp, waitFor } from '../tests/e2e/lib/app.mjs';

const env = process.env;
const soakMin = Number(env.NOLU_BENCH_SOAK_MIN || 10);
const clipS = Number(env.NOLU_BENCH_CLIP_S || 30);
const idleS = Number(env.NOLU_BENCH_IDLE_S || 30);
const mpvVo = env.NOLU_BENCH_MPV_VO || 'x11';
const xserver = Number(env.NOLU_BENCH_XSERVER);
const clipsDir = env.NOLU_BENCH_CLIPS;
const SETTLE_MS = 15000;
const TICK_HZ = 100;  // clock ticks of /proc/<pid>/stat

const TARGET = { pssMb: 350, growthPct: 5, idleCpuPct: 0.5, idleWakeups: 5, cpuRatio: 1.2 };

// Catalog videos with a sound track of their own; mpv plays the same track
// beside the clip (to a null output: the machine may have no sound card).
// A video's track loops with it, so it is as long as the clip: the short
// tracks of the catalog fixture would loop several times per clip and keep
// both of the page's audio elements loaded all the time, which no real video
// does.
const VIDEOS = [
  { id: 'lake-dawn', colour: '0x1E50B4', noise: 'pink' },
  { id: 'forest-rain', colour: '0x2E8B3A', noise: 'brown' },
];

const say = (...a) => console.log('[footprint]', ...a);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const mb = (kb) => kb / 1024;
const fmt = (x, digits = 1) => x.toFixed(digits);

// ---- processes

function readProc(file) {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch {
    return null;  // the process ended meanwhile
  }
}

function statOf(pid) {
  const text = readProc(`/proc/${pid}/stat`);
  if (!text) return null;
  const comm = text.slice(text.indexOf('(') + 1, text.lastIndexOf(')'));
  const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
  return { pid, comm, ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) };
}

// The app and every process under it (web, network, sandbox helpers).
function appTree(root) {
  const all = fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d)).map((d) => statOf(Number(d))).filter(Boolean);
  const inTree = new Set([root]);
  for (let grew = true; grew;) {
    grew = false;
    for (const p of all) {
      if (!inTree.has(p.pid) && inTree.has(p.ppid)) {
        inTree.add(p.pid);
        grew = true;
      }
    }
  }
  return all.filter((p) => inTree.has(p.pid));
}

function rollup(pid, field) {
  const m = (readProc(`/proc/${pid}/smaps_rollup`) || '').match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'));
  return m ? Number(m[1]) : 0;
}
const pssKb = (pid) => rollup(pid, 'Pss');
// Pages no other process maps: unlike PSS, not lowered by whatever else runs
// on the machine with the same libraries.
const privateKb = (pid) => rollup(pid, 'Private_Clean') + rollup(pid, 'Private_Dirty');

const threadNames = new Map();

// Times each thread was put on a CPU (a count of its wakeups), by thread.
function runs(pid) {
  const out = new Map();
  let tasks = [];
  try {
    tasks = fs.readdirSync(`/proc/${pid}/task`);
  } catch {
    return out;
  }
  for (const tid of tasks) {
    const s = readProc(`/proc/${pid}/task/${tid}/schedstat`);
    if (s) out.set(tid, Number(s.trim().split(' ')[2]));
    const name = readProc(`/proc/${pid}/task/${tid}/comm`);
    if (name) threadNames.set(tid, name.trim());
  }
  return out;
}

function sample(pids) {
  const out = new Map();
  for (const pid of pids) {
    const s = statOf(pid);
    if (s) out.set(pid, { comm: s.comm, ticks: s.ticks, runs: runs(pid) });
  }
  return { at: Date.now(), procs: out };
}

// Wakeups of the threads alive at the end; a thread born in the window
// counts all of its own (one that came and went is not seen).
function wakeupsBetween(start, end) {
  let n = 0;
  for (const [tid, count] of end) n += count - (start.get(tid) ?? 0);
  return n;
}

// CPU (in CPUs, 1 = one core busy) and wakeups per second of each process
// present at both ends of the window.
function rates(a, b) {
  const seconds = (b.at - a.at) / 1000;
  const per = [];
  for (const [pid, end] of b.procs) {
    const start = a.procs.get(pid);
    if (!start) continue;
    const busiest = [...end.runs].map(([tid, count]) => ({ tid, wakeups: (count - (start.runs.get(tid) ?? 0)) / seconds }))
      .sort((x, y) => y.wakeups - x.wakeups).slice(0, 3).filter((t) => t.wakeups >= 0.1);
    per.push({ pid, comm: end.comm, cpu: (end.ticks - start.ticks) / TICK_HZ / seconds,
      wakeups: wakeupsBetween(start.runs, end.runs) / seconds, threads: end.runs.size, busiest });
  }
  const sum = (k) => per.reduce((s, p) => s + p[k], 0);
  return { seconds, per, cpu: sum('cpu'), wakeups: sum('wakeups') };
}

async function measure(pids, seconds) {
  const a = sample(pids);
  await sleep(seconds * 1000);
  return rates(a, sample(pids));
}

function pssReport(root, title) {
  const procs = appTree(root).map((p) => ({ ...p, pss: pssKb(p.pid), own: privateKb(p.pid) }));
  const total = procs.reduce((s, p) => s + p.pss, 0);
  const own = procs.reduce((s, p) => s + p.own, 0);
  say(`${title}: PSS total ${fmt(mb(total))} MB (private ${fmt(mb(own))} MB)`);
  for (const p of procs.sort((x, y) => y.pss - x.pss)) {
    say(`  ${p.comm} (${p.pid}): PSS ${fmt(mb(p.pss))} MB, private ${fmt(mb(p.own))} MB`);
  }
  return mb(total);
}

function printRates(title, r) {
  say(`${title}: ${fmt(r.cpu * 100, 2)} % CPU, ${fmt(r.wakeups)} wakeups/s over ${fmt(r.seconds, 0)} s`);
  for (const p of [...r.per].sort((x, y) => y.wakeups - x.wakeups)) {
    say(`  ${p.comm} (${p.pid}, ${p.threads} threads): ${fmt(p.cpu * 100, 2)} % CPU, ${fmt(p.wakeups)} wakeups/s`);
    // Which threads wake up most: the place to look when the figure grows.
    if (p.busiest.length) say(`    busiest threads: ${p.busiest.map((t) => `${threadNames.get(t.tid) ?? t.tid} ${fmt(t.wakeups)}/s`).join(', ')}`);
  }
}

const ratio = (value, target) => `ratio ${fmt(value / target, 2)} of the target`;

// ---- clips

function makeClip({ id, colour }) {
  fs.mkdirSync(clipsDir, { recursive: true });
  const file = path.join(clipsDir, `${id}-1080p-${clipS}s-hevc.mp4`);
  if (fs.existsSync(file)) return file;
  const d = clipS;
  const graph = `color=c=${colour}:s=1920x1080:r=30:d=${d}[bg];testsrc2=s=640x360:r=30:d=${d}[p];`
    + `[bg][p]overlay=x='mod(t*400,W-w)':y='mod(t*150,H-h)':shortest=1,format=yuv420p`;
  const tmp = `${file}.tmp.mp4`;
  const run = spawnSync('ffmpeg', ['-nostdin', '-v', 'error', '-y', '-f', 'lavfi', '-i', graph,
    '-c:v', 'libx265', '-preset', 'ultrafast', '-crf', '26', '-x265-params', 'log-level=error',
    '-tag:v', 'hvc1', '-movflags', '+faststart', tmp], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`ffmpeg failed: ${run.stderr || run.error}`);
  fs.renameSync(tmp, file);
  return file;
}

function makeSound({ id, noise }) {
  const file = path.join(clipsDir, `${id}-${clipS}s-audio.m4a`);
  if (fs.existsSync(file)) return file;
  const tmp = `${file}.tmp.m4a`;
  const run = spawnSync('ffmpeg', ['-nostdin', '-v', 'error', '-y', '-f', 'lavfi', '-i',
    `anoisesrc=color=${noise}:amplitude=0.3:sample_rate=44100:duration=${clipS}`, '-ac', '2',
    '-c:a', 'aac', '-b:a', '96k', '-movflags', '+faststart', '-f', 'mp4', tmp], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`ffmpeg failed: ${run.stderr || run.error}`);
  fs.renameSync(tmp, file);
  return file;
}

// ---- the app

let app;

async function inMain(script, args = [], timeoutMs = 60000) {
  await app.switchToWindow('main');
  return app.executeAsync(script, args, timeoutMs);
}

async function hook(name, ...args) {
  const r = await inMain(`
    const [name, args, done] = arguments;
    window.__NOLU_TEST__[name](...args).then(
      (state) => done({ ok: true, state }), (error) => done({ ok: false, error: String(error) }));`,
  [name, args]);
  if (!r.ok) throw new Error(`${name}: ${r.error}`);
  return r.state;
}

async function playerStatus() {
  await app.switchToWindow('wallpaper');
  const r = await app.invoke('native_player_get_status');
  return r.ok ? r.value : null;
}

async function setWallpaper(id) {
  const state = await hook('setWallpaper', id);
  if (state.currentVideoId !== id || !state.wallpaperActive) throw new Error(`${id} is not the wallpaper`);
  await waitFor(async () => ((await playerStatus())?.current_time ?? 0) > 0.5, { timeoutMs: 30000, what: `${id} playing` });
}

// ---- mpv on the same clip

async function mpvRun(clip, sound) {
  const child = spawn('mpv', ['--no-config', '--really-quiet', '--fs', '--loop-file=inf', `--audio-file=${sound}`,
    '--ao=null', `--vo=${mpvVo}`, '--hwdec=no', '--no-osc', '--no-input-default-bindings', clip], { stdio: 'ignore' });
  try {
    await sleep(5000);
    if (child.exitCode !== null) throw new Error(`mpv exited with ${child.exitCode}`);
    const r = await measure([child.pid, xserver], clipS);
    const pss = mb(pssKb(child.pid));
    return { r, pss };
  } finally {
    child.kill('SIGTERM');
  }
}

// ---- the run

const clips = VIDEOS.map(makeClip);
const sounds = VIDEOS.map(makeSound);
say(`clips: 2 x ${clipS} s, 1920x1080, HEVC, 30 fps, each with a sound track as long; soak ${soakMin} min; idle windows ${idleS} s`);
// Both as the app's cache holds them once downloaded.
const videos = path.join(appDataDir(), 'videos');
fs.mkdirSync(videos, { recursive: true });
VIDEOS.forEach((v, i) => {
  fs.copyFileSync(clips[i], path.join(videos, `${v.id}__macos__hevc.mp4`));
  fs.copyFileSync(sounds[i], path.join(videos, `${v.id}-audio.m4a`));
});

const results = {};
app = await startApp({ args: ['--auto-launch'] });
try {
  await waitFor(async () => {
    const c = await inMain('arguments[0](window.__NOLU_TEST__?.catalog() ?? null)');
    if (c === null) throw new Error('no test hooks in the main page: a test build is needed (make build-test)');
    return c.videos.length > 0 || undefined;
  }, { timeoutMs: 30000, what: 'the catalog in the main window' });
  const root = appPid();

  // 1. Idle from the start: nothing has played, every window hidden.
  await sleep(SETTLE_MS);
  const idleTree = () => appTree(root).map((p) => p.pid);
  results.idleStart = await measure(idleTree(), idleS);
  printRates('idle before any playback (app processes)', results.idleStart);
  results.pssIdle = pssReport(root, 'idle before any playback');

  // 2. and 3. One clip loops as the wallpaper.
  await setWallpaper(VIDEOS[0].id);
  await sleep(SETTLE_MS);
  results.pssPlaying = pssReport(root, 'while a 1080p clip loops');
  // One whole clip length holds exactly one loop point.
  // The player holds a second copy of a looping clip only near its loop
  // point, so one reading depends on where in the loop it falls: PSS is also
  // read each second over the loop measured next.
  const loopPss = [];
  const reader = setInterval(() => loopPss.push(mb(appTree(root).reduce((s, p) => s + pssKb(p.pid), 0))), 1000);
  try {
    results.play = await measure([...idleTree(), xserver], clipS);
  } finally {
    clearInterval(reader);
  }
  results.loopPss = loopPss;
  say(`PSS over one loop, each second: ${loopPss.map((x) => fmt(x, 0)).join(' ')}`);
  printRates(`playing, over ${clipS} s (one loop), app processes and the X server`, results.play);

  // 4. Soak: a crossfade to the other clip every minute.
  const soak = [];
  const t0 = Date.now();
  for (let minute = 1; minute <= soakMin; minute++) {
    await sleep(Math.max(0, t0 + minute * 60000 - Date.now()));
    const kb = appTree(root).reduce((s, p) => s + pssKb(p.pid), 0);
    soak.push(mb(kb));
    say(`soak minute ${minute}: PSS total ${fmt(mb(kb))} MB`);
    if (minute < soakMin) await setWallpaper(VIDEOS[minute % 2].id);
  }
  results.soak = soak;
  pssReport(root, `after the ${soakMin} min soak`);

  // 5. Idle again: wallpaper stopped (player torn down), every window hidden.
  await hook('stopWallpaper');
  await sleep(SETTLE_MS);
  results.idleEnd = await measure(idleTree(), idleS);
  printRates('idle after playback (app processes)', results.idleEnd);
  results.idleX = (await measure([xserver], 5)).cpu;
  results.pssIdleEnd = pssReport(root, 'idle after playback');
} finally {
  await app.close();
}

results.mpv = await mpvRun(clips[0], sounds[0]);
printRates(`mpv (--vo=${mpvVo}), over ${clipS} s, mpv and the X server`, results.mpv.r);
say(`mpv PSS: ${fmt(results.mpv.pss)} MB`);

// ---- summary
const { soak } = results;
const base = soakMin >= 4 ? 2 : 1;
say('---- summary (target; ratio = figure / target, 1 or less meets it)');
say(`PSS while playing: ${fmt(results.pssPlaying)} MB (target <= ${TARGET.pssMb} MB; ${ratio(results.pssPlaying, TARGET.pssMb)})`);
if (results.loopPss.length) {
  const l = results.loopPss;
  const mean = l.reduce((a, b) => a + b, 0) / l.length;
  say(`PSS over one loop: mean ${fmt(mean)} MB, highest ${fmt(Math.max(...l))} MB, lowest ${fmt(Math.min(...l))} MB `
    + `(mean: ${ratio(mean, TARGET.pssMb)}; highest: ${ratio(Math.max(...l), TARGET.pssMb)})`);
}
say(`PSS idle before playback: ${fmt(results.pssIdle)} MB; after playback: ${fmt(results.pssIdleEnd)} MB`);
if (soak.length > base) {
  const growth = ((soak[soak.length - 1] - soak[base - 1]) / soak[base - 1]) * 100;
  say(`PSS growth from soak minute ${base} to ${soakMin}: ${fmt(soak[base - 1])} -> ${fmt(soak[soak.length - 1])} MB, `
    + `${fmt(growth)} % (target < ${TARGET.growthPct} % over 60 min; ${ratio(Math.max(growth, 0), TARGET.growthPct)})`);
}
for (const [name, r] of [['before playback', results.idleStart], ['after playback', results.idleEnd]]) {
  const pct = r.cpu * 100;
  say(`idle ${name}: ${fmt(pct, 2)} % CPU (target < ${TARGET.idleCpuPct} %; ${ratio(pct, TARGET.idleCpuPct)}), `
    + `${fmt(r.wakeups)} wakeups/s (target < ${TARGET.idleWakeups}; ${ratio(r.wakeups, TARGET.idleWakeups)})`);
}
say(`X server while the app idles: ${fmt(results.idleX * 100, 2)} % CPU`);
const appX = results.play.cpu;
const mpvX = results.mpv.r.cpu;
say(`CPU playing, app + X server: ${fmt(appX, 3)} CPUs; mpv + X server: ${fmt(mpvX, 3)} CPUs; `
  + `app / mpv ${fmt(appX / mpvX, 2)} (target <= ${TARGET.cpuRatio}; ${ratio(appX / mpvX, TARGET.cpuRatio)})`);
