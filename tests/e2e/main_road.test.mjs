// The main road of the real app: a catalog video, chosen in the main window,
// is downloaded and becomes the desktop wallpaper; a second choice crossfades;
// a stop hides it; the choice survives a restart.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { appDataDir, startApp, waitFor } from './lib/app.mjs';
import { screenColour } from './lib/clips.mjs';
import { clearArtifacts, near, screenshotScreen, SPOTS } from './lib/screen.mjs';

// Two fixture videos of clearly different flat colours; the first is the
// larger one, so its download spans several progress steps.
const FIRST = { id: 'open-sky', rgb: [216, 176, 32] };
const SECOND = { id: 'lake-dawn', rgb: [30, 80, 180] };

const FIXTURE_CA = path.resolve('tests/fixtures/state/ca.pem');
// Longer than the main window waits for the wallpaper page's answer (15 s).
const SLOW_DOWNLOAD_MS = 18000;

let app;
let catalogLoaded = false;
const videosDir = () => path.join(appDataDir(), 'videos');
// Finished video files of the cache (no partial files, no audio).
// The finished video files of this test's two catalog videos (other test
// files of the same run leave their own clips in the folder).
function cachedVideos() {
  if (!fs.existsSync(videosDir())) return [];
  return fs.readdirSync(videosDir(), { withFileTypes: true })
    .filter((e) => e.isFile() && /\.(mp4|webm)$/.test(e.name))
    .map((e) => e.name)
    .filter((f) => [FIRST.id, SECOND.id].some((id) => f.startsWith(`${id}__`) || f.startsWith(`${id}.`)));
}

function screenShows(clip) {
  return SPOTS.every(([x, y]) => near(screenColour(x, y), clip.rgb));
}

async function launch() {
  app = await startApp();
  await app.switchToWindow('main');
  await app.waitForBridge();
  await waitFor(() => app.execute('return typeof window.__NOLU_TEST__ === "object" || undefined'),
    { what: 'the test hooks in the main page' });
}

async function inMain(script, args = []) {
  await app.switchToWindow('main');
  return app.execute(script, args);
}

function catalog() {
  return inMain('return window.__NOLU_TEST__.catalog()');
}

// Runs a wallpaper hook of the main page to its end.
async function hook(name, ...args) {
  await app.switchToWindow('main');
  const r = await app.executeAsync(`
    const [name, args, done] = arguments;
    window.__NOLU_TEST__[name](...args).then(
      (state) => done({ ok: true, state }), (error) => done({ ok: false, error: String(error) }));`,
  [name, args], 60000);
  assert.ok(r.ok, `${name}: ${r.error}`);
  return r.state;
}

function choice(state) {
  return { wallpaperActive: state.wallpaperActive, currentVideoId: state.currentVideoId };
}

// Collects the payloads of an event in the main page into window[store].
async function collect(event, store) {
  await app.switchToWindow('main');
  const r = await app.executeAsync(`
    const [event, store, done] = arguments;
    window[store] = [];
    window.__NOLU_IPC__.listen(event, (e) => window[store].push(e.payload))
      .then(() => done(true), (error) => done(String(error)));`, [event, store]);
  assert.equal(r, true);
}
function collected(store) {
  return inMain(`return window[${JSON.stringify(store)}] || []`);
}

async function playerStatus() {
  await app.switchToWindow('wallpaper');
  return app.invoke('native_player_get_status');
}

// The fixture server spreads the next download of a media file over ms
// (0 takes it back).
function throttleMedia(url, ms) {
  const { origin, pathname } = new URL(url);
  execFileSync('curl', ['-sf', '--cacert', FIXTURE_CA, '-o', '/dev/null',
    `${origin}/throttle?path=${encodeURIComponent(pathname.slice(1))}&ms=${ms}`], { timeout: 10000 });
}

async function waitCatalog() {
  return waitFor(async () => {
    const c = await catalog();
    assert.equal(c.error, null);
    return c.videos.length > 0 ? c : undefined;
  }, { timeoutMs: 20000, what: 'the catalog in the main window' });
}

// The playback engine's Base names the first video, so the engine only
// selects what this test chooses anyway while the wallpaper is off; a pause
// is open, so nothing plays by itself at start.
function seedBase() {
  const file = path.join(appDataDir(), 'settings.json');
  const settings = fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : {};
  settings['nolu:ambientConfig'] = JSON.stringify({
    enabled: true, mode: 'single', singleVideoId: FIRST.id, playlistId: null,
    playlistPlayMode: 'sequential', playlistRotationMinutes: 180, circadianRotationMinutes: 60,
  });
  settings['nolu:ambientPauseOffset'] = JSON.stringify({ accumulatedPausedMs: 0, pauseStartedAtMs: Date.now() });
  fs.mkdirSync(appDataDir(), { recursive: true });
  fs.writeFileSync(file, JSON.stringify(settings, null, 2));
}

before(async () => {
  clearArtifacts('main-road-');
  seedBase();
  await launch();
});
after(async () => { await app?.close(); });

// Every later step needs the catalog.
function needsCatalog() {
  assert.ok(catalogLoaded, 'the catalog did not load');
  return false;
}

describe('a catalog video becomes the wallpaper', () => {
  test('the catalog loads in the main window', async () => {
    const { videos } = await waitCatalog();
    const ids = videos.map((v) => v.id);
    assert.ok(ids.includes(FIRST.id) && ids.includes(SECOND.id), `catalog: ${ids.join(', ')}`);
    catalogLoaded = true;
  });

  test('choosing a video downloads it with progress and shows it behind the page', async (t) => {
    if (needsCatalog(t)) return;
    assert.deepEqual(cachedVideos(), []);
    await collect('download-progress', '__downloads');
    await collect('playback-progress', '__playback');

    const state = await hook('setWallpaper', FIRST.id);
    assert.deepEqual(choice(state), { wallpaperActive: true, currentVideoId: FIRST.id });

    const progress = await collected('__downloads');
    assert.ok(progress.length >= 2, `progress events: ${JSON.stringify(progress)}`);
    const files = cachedVideos();
    assert.equal(files.length, 1, `video files in ${videosDir()}: ${files}`);
    const size = fs.statSync(path.join(videosDir(), files[0])).size;
    for (const p of progress) {
      assert.ok(p.downloaded > 0 && p.downloaded <= size, JSON.stringify(p));
    }
    const counts = progress.map((p) => p.downloaded);
    assert.deepEqual(counts, [...counts].sort((a, b) => a - b));
    assert.equal(new Set(progress.map((p) => p.video_id)).size, 1);

    await waitFor(() => screenShows(FIRST), { timeoutMs: 10000, what: `${FIRST.id} on screen` });
    const status = await playerStatus();
    assert.ok(status.ok, status.error);
    assert.equal(status.value.has_item, true);
  });

  test('it plays: progress reaches the main window, and the picture stays', async (t) => {
    if (needsCatalog(t)) return;
    await waitFor(async () => {
      const events = await collected('__playback');
      return events.filter((e) => e.source === 'wallpaper').length >= 3
        && new Set(events.map((e) => e.currentTime)).size >= 3;
    }, { timeoutMs: 15000, what: 'playback-progress in the main window' });

    // A few frames of it playing, a moment of progress apart.
    let last = -1;
    for (let i = 1; i <= 3; i++) {
      last = await waitFor(async () => {
        const s = await playerStatus();
        return s.ok && s.value.current_time !== last ? s.value.current_time : undefined;
      }, { timeoutMs: 10000, what: 'the clock moving' });
      screenshotScreen(`main-road-${i}`);
    }
    assert.ok(screenShows(FIRST));
  });

  test('a second choice whose download outlasts the wait for the page still crossfades to it', async (t) => {
    if (needsCatalog(t)) return;
    const { videos } = await catalog();
    const url = videos.find((v) => v.id === SECOND.id).wallpaperPath;
    throttleMedia(url, SLOW_DOWNLOAD_MS);
    const started = Date.now();
    let state;
    try {
      state = await hook('setWallpaper', SECOND.id);
    } finally {
      throttleMedia(url, 0);
    }
    assert.ok(Date.now() - started >= SLOW_DOWNLOAD_MS - 1000, `the download took ${Date.now() - started} ms`);
    assert.deepEqual(choice(state), { wallpaperActive: true, currentVideoId: SECOND.id });
    await waitFor(() => screenShows(SECOND), { timeoutMs: 10000, what: `${SECOND.id} on screen` });
    screenshotScreen('main-road-4');
    assert.equal(cachedVideos().length, 2);
  });

  test('stopping hides the wallpaper', async (t) => {
    if (needsCatalog(t)) return;
    const state = await hook('stopWallpaper');
    assert.deepEqual(choice(state), { wallpaperActive: false, currentVideoId: null });
    await waitFor(() => SPOTS.every(([x, y]) => !near(screenColour(x, y), SECOND.rgb)),
      { timeoutMs: 10000, what: 'the wallpaper gone' });
    assert.equal((await playerStatus()).ok, false);
  });
});

describe('across a restart', () => {
  test('a cached choice plays again without a download', async (t) => {
    if (needsCatalog(t)) return;
    await collect('download-progress', '__downloads');
    const state = await hook('setWallpaper', FIRST.id);
    assert.deepEqual(choice(state), { wallpaperActive: true, currentVideoId: FIRST.id });
    assert.deepEqual(await collected('__downloads'), []);
    await waitFor(() => screenShows(FIRST), { timeoutMs: 10000, what: `${FIRST.id} on screen` });
    await waitFor(async () => {
      const s = await playerStatus();
      return s.ok && s.value.current_time > 1;
    }, { timeoutMs: 15000, what: 'the clip past its first second' });
  });

  test('after a restart the wallpaper comes back at its saved position', async (t) => {
    if (needsCatalog(t)) return;
    // Off with the toggle, well into the clip so that a resume cannot pass
    // for a start from 0: the position is saved and the choice kept.
    await waitFor(async () => {
      const s = await playerStatus();
      return s.ok && s.value.current_time > 2.5 && s.value.current_time < 3.5;
    }, { timeoutMs: 20000, intervalMs: 50, what: 'the clip at about 3 s' });
    const off = await hook('toggleWallpaper');
    assert.deepEqual(choice(off), { wallpaperActive: false, currentVideoId: FIRST.id });
    // The main window saves the position as the off state reaches it.
    const position = await waitFor(async () => {
      const { position: p } = await inMain('return window.__NOLU_TEST__.state()');
      return p?.videoId === FIRST.id && p.currentTime > 2 ? p : undefined;
    }, { timeoutMs: 5000, what: 'the position saved at about 3 s' });
    const saved = position.currentTime;
    await waitFor(() => {
      const file = path.join(appDataDir(), 'settings.json');
      // The store keeps each setting as its JSON text.
      const text = fs.existsSync(file) && JSON.parse(fs.readFileSync(file, 'utf8'))['nolu:playbackPosition'];
      const stored = typeof text === 'string' ? JSON.parse(text) : undefined;
      return stored?.videoId === FIRST.id && stored.currentTime === saved;
    }, { what: 'the position in settings.json' });

    await app.close();
    app = undefined;
    await launch();
    await waitCatalog();
    // The wallpaper starts off; the kept choice is there for the toggle.
    const atStart = await inMain('return window.__NOLU_TEST__.state()');
    assert.deepEqual(choice(atStart), { wallpaperActive: false, currentVideoId: FIRST.id });
    assert.equal(atStart.position?.currentTime, saved);

    await collect('download-progress', '__downloads');
    const on = await hook('toggleWallpaper');
    assert.deepEqual(choice(on), { wallpaperActive: true, currentVideoId: FIRST.id });
    // The first reading of the clock once it runs past the resume point.
    const first = await waitFor(async () => {
      const s = await playerStatus();
      return s.ok && s.value.has_item && s.value.duration > 0 && s.value.current_time !== saved ? s.value : undefined;
    }, { intervalMs: 20, what: 'the clock of the restored wallpaper' });
    // Resumed, not from the beginning (the clip is 5 s long and loops).
    const along = (first.current_time - saved + first.duration) % first.duration;
    assert.ok(along < 1.5, `resumed at ${first.current_time}, saved ${saved}`);
    assert.deepEqual(await collected('__downloads'), []);
    await waitFor(() => screenShows(FIRST), { timeoutMs: 10000, what: `${FIRST.id} on screen` });
    screenshotScreen('main-road-5');
  });

  test('after the restart the kept video plays again from the cache', async (t) => {
    if (needsCatalog(t)) return;
    await waitCatalog();
    await collect('download-progress', '__downloads');
    const state = await hook('setWallpaper', FIRST.id);
    assert.deepEqual(choice(state), { wallpaperActive: true, currentVideoId: FIRST.id });
    assert.deepEqual(await collected('__downloads'), []);
    await waitFor(() => screenShows(FIRST), { timeoutMs: 10000, what: `${FIRST.id} on screen` });
  });
});
