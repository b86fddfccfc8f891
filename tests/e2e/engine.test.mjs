// The playback engine in the real app: the Base comes back at start when the
// wallpaper was showing as the program last ended, and a schedule entry takes
// over in its minute (the engine's clock is moved there, as a sleeping machine
// would find it on waking) and hands back to the Base after its duration.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { appDataDir, startApp, waitFor } from './lib/app.mjs';
import { screenShows as shows, screenshotScreen } from './lib/screen.mjs';

const BASE = { id: 'open-sky', rgb: [216, 176, 32] };
const ENTRY = { id: 'lake-dawn', rgb: [30, 80, 180] };
const ENTRY_ID = 'e2e-entry';
// The entry's minute, far enough ahead that no real minute reaches it during the test.
const AHEAD_MS = 30 * 60_000;

const settingsFile = () => path.join(appDataDir(), 'settings.json');
let savedSettings = null;
let app;
let entryMinute;

const two = (n) => String(n).padStart(2, '0');
const screenShows = (clip) => shows(clip.rgb);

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

before(async () => {
  if (fs.existsSync(settingsFile())) savedSettings = fs.readFileSync(settingsFile());
  const at = new Date(Date.now() + AHEAD_MS);
  at.setSeconds(0, 0);
  entryMinute = at;
  writeSettings({
    'nolu:ambientConfig': {
      enabled: true, mode: 'single', singleVideoId: BASE.id, playlistId: null,
      playlistPlayMode: 'sequential', playlistRotationMinutes: 180, circadianRotationMinutes: 60,
    },
    // No pause open: the wallpaper was showing when the program last ended.
    'nolu:ambientPauseOffset': { accumulatedPausedMs: 0, pauseStartedAtMs: null },
    'nolu:scheduleConfig': {
      entries: [{
        id: ENTRY_ID, time: `${two(at.getHours())}:${two(at.getMinutes())}`, durationMinutes: 1,
        videoMode: 'single', singleVideoId: ENTRY.id, playlistId: null, playlistPlayMode: 'sequential',
        playlistRotationMinutes: 180, circadianRotationMinutes: 60, displayMode: 'wallpaper',
        weekdays: [0, 1, 2, 3, 4, 5, 6], enabled: true, label: 'e2e',
      }],
    },
  });
  app = await startApp();
  await app.switchToWindow('main');
  await app.waitForBridge();
  await waitFor(() => app.execute('return typeof window.__NOLU_TEST__ === "object" || undefined'),
    { what: 'the test hooks in the main page' });
});

after(async () => {
  await app?.close();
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
    assert.deepEqual(await inMain('return window.__NOLU_TEST__.engine()'),
      { running: true, activeEntryId: null, activeBaseId: BASE.id, manualOverride: false });
    await waitFor(() => screenShows(BASE), { timeoutMs: 15000, what: `${BASE.id} on screen` });
    screenshotScreen('engine-1-base');
  });

  test('starts a schedule entry in its minute', async () => {
    // A minute before the entry nothing fires.
    const before = await inMain('return window.__NOLU_TEST__.shiftEngineClock(arguments[0])',
      [entryMinute.getTime() - 60_000 - Date.now()]);
    assert.equal(before.activeEntryId, null);
    const fired = await inMain('return window.__NOLU_TEST__.shiftEngineClock(arguments[0])', [60_000 + 5000]);
    assert.equal(fired.activeEntryId, ENTRY_ID);
    await waitFor(async () => {
      const s = await inMain('return window.__NOLU_TEST__.state()');
      return s.wallpaperActive && s.currentVideoId === ENTRY.id ? s : undefined;
    }, { timeoutMs: 60000, what: 'the entry on the wallpaper' });
    await waitFor(() => screenShows(ENTRY), { timeoutMs: 15000, what: `${ENTRY.id} on screen` });
    screenshotScreen('engine-2-entry');
    assert.deepEqual(await inMain('return window.__NOLU_TEST__.engine()'),
      { running: true, activeEntryId: ENTRY_ID, activeBaseId: BASE.id, manualOverride: false });
  });

  test('hands back to the Base after its duration', async () => {
    // The entry lasts one minute of real time from its start.
    await waitFor(async () => {
      const s = await inMain('return window.__NOLU_TEST__.state()');
      return s.wallpaperActive && s.currentVideoId === BASE.id ? s : undefined;
    }, { timeoutMs: 90000, intervalMs: 1000, what: 'the Base back on the wallpaper' });
    assert.deepEqual(await inMain('return window.__NOLU_TEST__.engine()'),
      { running: true, activeEntryId: null, activeBaseId: BASE.id, manualOverride: false });
    await waitFor(() => screenShows(BASE), { timeoutMs: 15000, what: `${BASE.id} on screen again` });
  });
});
