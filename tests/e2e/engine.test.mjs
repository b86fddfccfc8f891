// The playback engine in the real app, started as at login (main window
// hidden): the Base comes back at start when the wallpaper was showing as the
// program last ended; a wallpaper entry takes over in its minute and hands
// back to the Base after its duration; an overlay entry starts at its minute
// with its chime, heard on a sound server of the test's own, and gives the
// wallpaper back to the Base after its duration. The entries lie ahead: the
// engine's clock is moved close to them (as a sleeping machine would find it
// on waking).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { appDataDir, startApp, waitFor } from './lib/app.mjs';
import { screenColour } from './lib/clips.mjs';
import { startAudioCapture } from './helpers/audio.mjs';
import { captureConsole, consoleOf } from './helpers/console.mjs';

const BASE = { id: 'open-sky', rgb: [216, 176, 32] };
const ENTRY = { id: 'lake-dawn', rgb: [30, 80, 180] };
// Neither clip has a sound track: what the recording holds is the chime.
const OVERLAY_ENTRY = { id: 'ember-glow', rgb: [208, 72, 28] };
const OVERLAY_ENTRY_ID = 'e2e-overlay-entry';
// The null sink records digital silence; the chime at the app volume is far above this.
const SILENCE = 0.001;
const SPOTS = [[30, 300], [1890, 300], [1890, 600]];
const ARTIFACTS = path.resolve('tests/e2e/artifacts');
const ENTRY_ID = 'e2e-entry';
// The entries' minutes, far enough ahead that no real minute reaches them during the test.
const AHEAD_MS = 30 * 60_000;
const OVERLAY_AHEAD_MS = 60 * 60_000;

const settingsFile = () => path.join(appDataDir(), 'settings.json');
let savedSettings = null;
let app;
let audio;
let entryMinute;
let overlayMinute;
// How far the engine's clock is ahead of the real one.
let shifted = 0;

const two = (n) => String(n).padStart(2, '0');
function near(rgb, target, tolerance = 50) {
  return target.every((v, i) => Math.abs(v - rgb[i]) <= tolerance);
}
const screenShows = (clip) => SPOTS.every(([x, y]) => near(screenColour(x, y), clip.rgb));

// The store keeps each setting as its JSON text.
function writeSettings(values) {
  const file = {};
  for (const [key, value] of Object.entries(values)) file[key] = JSON.stringify(value);
  fs.mkdirSync(appDataDir(), { recursive: true });
  fs.writeFileSync(settingsFile(), JSON.stringify(file, null, 2));
}

async function inMain(script, args = []) {
  await app.switchToWindow('main');
  return app.execute(script, args);
}

const shot = (name) => execFileSync('import', ['-silent', '-window', 'root', path.join(ARTIFACTS, name)],
  { timeout: 15000 });

function minuteAhead(ms) {
  const at = new Date(Date.now() + ms);
  at.setSeconds(0, 0);
  return at;
}

const engine = () => inMain('return window.__NOLU_TEST__.engine()');

// Moves the engine's clock to time t; the engine looks at once. The shift is
// measured in the page, so a slow round trip of the driver cannot carry the
// engine past t.
async function shiftEngineTo(t) {
  const [state, by] = await inMain(`const by = arguments[0] - (Date.now() + arguments[1]);
    return [window.__NOLU_TEST__.shiftEngineClock(by), by];`, [t, shifted]);
  shifted += by;
  return state;
}

// Waits for the app's state to pass check; on a time-out says what it was.
async function waitForState(check, what, timeoutMs) {
  let last;
  await waitFor(async () => {
    last = {
      ...await inMain('return window.__NOLU_TEST__.state()'),
      overlayActive: await inMain('return window.__NOLU_TEST__.overlayActive()'),
      engine: await engine(),
    };
    return check(last) || undefined;
  }, { timeoutMs, intervalMs: 500, what }).catch((e) => {
    throw new Error(`${e.message}; last ${JSON.stringify(last)}`);
  });
  return last;
}

function entry(id, at, video, displayMode) {
  return {
    id, time: `${two(at.getHours())}:${two(at.getMinutes())}`, durationMinutes: 1,
    videoMode: 'single', singleVideoId: video.id, playlistId: null, playlistPlayMode: 'sequential',
    playlistRotationMinutes: 180, circadianRotationMinutes: 60, displayMode,
    weekdays: [0, 1, 2, 3, 4, 5, 6], enabled: true, label: id,
  };
}


before(async () => {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  if (fs.existsSync(settingsFile())) savedSettings = fs.readFileSync(settingsFile());
  overlayMinute = minuteAhead(OVERLAY_AHEAD_MS);
  entryMinute = minuteAhead(AHEAD_MS);
  const at = entryMinute;
  writeSettings({
    'nolu:ambientConfig': {
      enabled: true, mode: 'single', singleVideoId: BASE.id, playlistId: null,
      playlistPlayMode: 'sequential', playlistRotationMinutes: 180, circadianRotationMinutes: 60,
    },
    // No pause open: the wallpaper was showing when the program last ended.
    'nolu:ambientPauseOffset': { accumulatedPausedMs: 0, pauseStartedAtMs: null },
    'nolu:scheduleChimeId': 'notify',
    'nolu:volume': 0.8,
    'nolu:scheduleConfig': {
      entries: [entry(OVERLAY_ENTRY_ID, overlayMinute, OVERLAY_ENTRY, 'overlay'),
        entry(ENTRY_ID, at, ENTRY, 'wallpaper')],
    },
  });
  audio = await startAudioCapture();
  app = await startApp({ args: ['--auto-launch'], env: audio.env });
  await app.switchToWindow('main');
  await app.waitForBridge();
  await waitFor(() => app.execute('return typeof window.__NOLU_TEST__ === "object" || undefined'),
    { what: 'the test hooks in the main page' });
  await captureConsole(app, 'main');
  // What the main page's media elements (the chime) do, for a failure's diagnosis.
  await inMain(`
    const play = HTMLMediaElement.prototype.play;
    HTMLMediaElement.prototype.play = function () {
      const el = this;
      const t0 = performance.now();
      const note = (what) => console.info('[media] ' + what, Math.round(performance.now() - t0),
        el.currentTime, el.readyState, el.networkState, el.paused, el.error ? el.error.code + ' ' + el.error.message : '');
      note('play ' + String(el.src).slice(0, 40));
      for (const e of ['loadedmetadata', 'canplay', 'playing', 'waiting', 'stalled', 'suspend', 'pause', 'ended', 'error', 'timeupdate'])
        el.addEventListener(e, () => note(e));
      const p = play.call(this);
      p.then(() => note('play resolved'), (err) => note('play rejected ' + err));
      return p;
    };`);
});

after(async () => {
  // What the app wrote, for a failure's diagnosis.
  if (app) {
    const main = await consoleOf(app, 'main').catch((e) => String(e));
    fs.writeFileSync(path.join(ARTIFACTS, 'engine-app.log'), `${app.driver.driverLog.join('')}\n=== main\n${main}`);
  }
  await app?.close();
  await audio?.stop();
  // Later test files start from the settings they had.
  if (savedSettings) fs.writeFileSync(settingsFile(), savedSettings);
  else fs.rmSync(settingsFile(), { force: true });
});

describe('the playback engine', () => {
  test('plays the Base at start', async () => {
    const state = await waitFor(async () => {
      const s = await inMain('return window.__NOLU_TEST__.state()');
      return s.wallpaperActive && s.currentVideoId === BASE.id ? s : undefined;
    }, { timeoutMs: 60000, what: 'the Base on the wallpaper' });
    assert.equal(state.currentVideoId, BASE.id);
    assert.deepEqual(await engine(),
      { running: true, activeEntryId: null, activeBaseId: BASE.id, manualOverride: false });
    await waitFor(() => screenShows(BASE), { timeoutMs: 15000, what: `${BASE.id} on screen` });
    const main = await app.invokeIn('main', 'plugin:window|is_visible', { label: 'main' });
    assert.deepEqual(main, { ok: true, value: false }, 'started at login, the main window stays hidden');
    shot('engine-1-base.png');
  });

  test('starts a schedule entry in its minute', async () => {
    // A minute before the entry nothing fires.
    const before = await shiftEngineTo(entryMinute.getTime() - 60_000);
    assert.equal(before.activeEntryId, null);
    const fired = await shiftEngineTo(entryMinute.getTime() + 5000);
    assert.equal(fired.activeEntryId, ENTRY_ID);
    await waitForState((s) => s.wallpaperActive && s.currentVideoId === ENTRY.id, 'the entry on the wallpaper', 60000);
    await waitFor(() => screenShows(ENTRY), { timeoutMs: 15000, what: `${ENTRY.id} on screen` });
    shot('engine-2-entry.png');
    assert.deepEqual(await engine(),
      { running: true, activeEntryId: ENTRY_ID, activeBaseId: BASE.id, manualOverride: false });
  });

  test('hands back to the Base after its duration', async () => {
    // The entry lasts one minute of real time from its start.
    const back = await waitForState((s) => s.wallpaperActive && s.currentVideoId === BASE.id,
      'the Base back on the wallpaper', 90000);
    assert.deepEqual(back.engine, { running: true, activeEntryId: null, activeBaseId: BASE.id, manualOverride: false });
    await waitFor(() => screenShows(BASE), { timeoutMs: 15000, what: `${BASE.id} on screen again` });
  });
  // The main page's media events are in engine-app.log.
  test('starts an overlay entry at its minute with its chime, and ends it after its duration', async () => {
    const quiet = audio.position();
    // A few seconds before its minute nothing fires; the engine's own minute tick fires it.
    const early = await shiftEngineTo(overlayMinute.getTime() - 5000);
    assert.equal(early.activeEntryId, null);
    const beforeMinute = audio.position();
    assert.ok(audio.loudness(quiet, beforeMinute) < SILENCE, 'sound before the entry\'s minute');
    await waitFor(async () => (await engine()).activeEntryId === OVERLAY_ENTRY_ID,
      { timeoutMs: 60000, intervalMs: 250, what: 'the overlay entry running' });
    const firedAt = Date.now() + shifted;
    assert.ok(firedAt >= overlayMinute.getTime() && firedAt < overlayMinute.getTime() + 60_000,
      `fired at ${new Date(firedAt).toTimeString()}, its minute is ${overlayMinute.toTimeString()}`);
    await waitForState((s) => s.overlayActive, 'the overlay up', 30000);
    await waitFor(() => screenShows(OVERLAY_ENTRY), { timeoutMs: 15000, what: `${OVERLAY_ENTRY.id} over the screen` });
    shot('engine-5-overlay-entry.png');

    // The chime sounds with the start (the web view's first sound may take
    // a moment to reach the sound server), and it is a short sound: the
    // overlay's clip itself is silent.
    await waitFor(() => audio.loudness(beforeMinute, audio.position()) > 20 * SILENCE,
      { timeoutMs: 15000, what: 'the chime in the recording' });
    await waitFor(() => {
      const now = audio.position();
      return audio.loudness(now - audio.rate, now) < SILENCE;
    }, { timeoutMs: 10000, what: 'the chime over' });
    const seconds = audio.soundingSeconds(beforeMinute, audio.position(), SILENCE);
    assert.ok(seconds > 0.5 && seconds < 3, `${seconds} s of sound, not one chime`);

    // One minute after it started the overlay closes and the Base is back.
    const after = await waitForState((s) => !s.overlayActive && s.wallpaperActive && s.currentVideoId === BASE.id,
      'the overlay gone and the Base back', 90000);
    assert.deepEqual(after.engine, { running: true, activeEntryId: null, activeBaseId: BASE.id, manualOverride: false });
    await waitFor(() => screenShows(BASE), { timeoutMs: 15000, what: `${BASE.id} on screen after the overlay` });
    shot('engine-6-after-overlay.png');
  });
});
