// The tray panel in the real app: trayer gives the X server a system tray, a
// click on the icon shows the panel under it, and the panel's next, volume and
// play buttons act on the wallpaper the Base playlist put up.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';

import { appDataDir, startApp, waitFor } from './lib/app.mjs';
import { screenColour } from './lib/clips.mjs';
import { click, clickControl, find, hover, press, KEYS } from './lib/person.mjs';
import { stopProcess } from './lib/webdriver.mjs';

const run = promisify(execFile);
const ARTIFACTS = path.resolve('tests/e2e/artifacts');
// Two fixture clips of flat colours; only the first has sound.
const SOUND = { id: 'lake-dawn', title: 'Lake at Dawn', rgb: [30, 80, 180] };
const SILENT = { id: 'open-sky', title: 'Open Sky', rgb: [216, 176, 32] };
// Screen spots away from the main window and from the panel under the tray.
const SPOTS = [[30, 300], [30, 800]];
const PLAYLIST_ID = 'e2e-tray-playlist';

const settingsFile = () => path.join(appDataDir(), 'settings.json');
let savedSettings = null;
let app;
let trayer;
let icon;

async function x(cmd, args) {
  const { stdout } = await run(cmd, args, { env: process.env, timeout: 10000 });
  return stdout;
}

function near(rgb, target, tolerance = 50) {
  return target.every((v, i) => Math.abs(v - rgb[i]) <= tolerance);
}
const screenShows = (clip) => SPOTS.every(([sx, sy]) => near(screenColour(sx, sy), clip.rgb));

// {id, x, y, width, height} of the first window matching xdotool search args.
async function geometry(searchArgs) {
  const ids = (await x('xdotool', ['search', ...searchArgs]).catch(() => '')).split('\n').filter(Boolean);
  if (ids.length === 0) return undefined;
  const out = await x('xdotool', ['getwindowgeometry', '--shell', ids[0]]);
  const v = Object.fromEntries(out.split('\n').filter(Boolean).map((l) => l.split('=')));
  return { id: ids[0], x: Number(v.X), y: Number(v.Y), width: Number(v.WIDTH), height: Number(v.HEIGHT) };
}
const panelGeometry = () => geometry(['--onlyvisible', '--name', '^Nolu Panel$']);

function writeSettings(values) {
  const file = {};
  for (const [key, value] of Object.entries(values)) file[key] = JSON.stringify(value);
  fs.mkdirSync(appDataDir(), { recursive: true });
  fs.writeFileSync(settingsFile(), JSON.stringify(file, null, 2));
}

async function mainState() {
  await app.switchToWindow('main');
  return app.execute('return window.__NOLU_TEST__.state()');
}

async function inWallpaper(cmd) {
  await app.switchToWindow('wallpaper');
  const r = await app.invoke(cmd);
  assert.ok(r.ok, `${cmd}: ${r.error}`);
  return r.value;
}

// Back in the panel's page, waiting for a control drawn from the latest state.
async function panelControl(role, name) {
  await app.switchToWindow('tray-panel');
  return waitFor(() => find(app, role, name).then((el) => el ?? undefined),
    { what: `the panel's ${role} "${name}"` });
}

function shot(name) {
  execFileSync('import', ['-silent', '-window', 'root', path.join(ARTIFACTS, `tray-panel-${name}.png`)],
    { timeout: 15000 });
}

// The panel as the screen shows it, and its page as the web view renders it.
async function panelShot(name) {
  const panel = await panelGeometry();
  execFileSync('import', ['-silent', '-window', panel.id, path.join(ARTIFACTS, `tray-panel-${name}-window.png`)],
    { timeout: 15000 });
  await app.switchToWindow('tray-panel');
  fs.writeFileSync(path.join(ARTIFACTS, `tray-panel-${name}.png`), await app.screenshot());
}

before(async () => {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  if (fs.existsSync(settingsFile())) savedSettings = fs.readFileSync(settingsFile());
  const now = new Date().toISOString();
  writeSettings({
    'nolu:playlists': {
      playlists: [{ id: PLAYLIST_ID, name: 'Tray Calm', videoIds: [SOUND.id, SILENT.id], createdAt: now, updatedAt: now }],
    },
    'nolu:ambientConfig': {
      enabled: true, mode: 'playlist', singleVideoId: null, playlistId: PLAYLIST_ID,
      playlistPlayMode: 'sequential', playlistRotationMinutes: 180, circadianRotationMinutes: 60,
    },
    // No pause open: the wallpaper was showing when the program last ended.
    'nolu:ambientPauseOffset': { accumulatedPausedMs: 0, pauseStartedAtMs: null },
  });
  trayer = spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'request',
    '--height', '24', '--expand', 'false', '--SetDockType', 'true'], { env: process.env, stdio: 'ignore' });
  app = await startApp();
  await app.switchToWindow('main');
  await app.waitForBridge();
  await waitFor(() => app.execute('return typeof window.__NOLU_TEST__ === "object" || undefined'),
    { what: 'the test hooks in the main page' });
});

after(async () => {
  await app?.close();
  if (trayer) await stopProcess(trayer);
  if (savedSettings) fs.writeFileSync(settingsFile(), savedSettings);
  else fs.rmSync(settingsFile(), { force: true });
});

describe('the tray panel', () => {
  test('the Base playlist plays on the wallpaper', async () => {
    const state = await waitFor(async () => {
      const s = await mainState();
      return s.wallpaperActive && [SOUND.id, SILENT.id].includes(s.currentVideoId) ? s : undefined;
    }, { timeoutMs: 60000, what: 'the Base playlist on the wallpaper' });
    const clip = state.currentVideoId === SOUND.id ? SOUND : SILENT;
    await waitFor(() => screenShows(clip), { timeoutMs: 15000, what: `${clip.id} on screen` });
  });

  test('a click on the tray icon shows the panel under it, drawing what plays', async () => {
    icon = await waitFor(() => geometry(['--onlyvisible', '--classname', '^nolu-main$']),
      { timeoutMs: 20000, what: 'the tray icon in the tray' });
    const [cx, cy] = [icon.x + Math.floor(icon.width / 2), icon.y + Math.floor(icon.height / 2)];
    await x('xdotool', ['mousemove', String(cx), String(cy), 'click', '1']);
    const panel = await waitFor(panelGeometry, { what: 'the panel on screen' });
    assert.equal(panel.y, icon.y + icon.height + 6);
    assert.deepEqual([panel.width, panel.height], [360, 617]);
    const screenWidth = Number((await x('xdotool', ['getdisplaygeometry'])).split(' ')[0]);
    assert.ok(panel.x >= 8 && panel.x + panel.width <= screenWidth - 8, JSON.stringify(panel));
    assert.ok(panel.x <= cx && cx <= panel.x + panel.width, 'the panel hangs under the icon');

    const playing = (await mainState()).currentVideoId === SOUND.id ? SOUND : SILENT;
    await panelControl('button', 'Stop wallpaper');
    assert.equal(await app.execute('return document.querySelector(".tp-hero__title")?.textContent'),
      playing.title);
    await panelControl('button', /^Playlist/);
    // On screen the panel is drawn dark, not left in the theme's light backing.
    await waitFor(() => {
      const [r, g, b] = screenColour(panel.x + 180, panel.y + 500);
      return r + g + b < 300 || undefined;
    }, { what: 'the panel drawn on screen' });
    await panelShot('home');
    shot('screen');
  });

  test('Next puts the playlist\'s other video on the wallpaper', async () => {
    const before = (await mainState()).currentVideoId;
    const other = before === SOUND.id ? SILENT : SOUND;
    await click(app, await panelControl('button', 'Next'));
    await waitFor(async () => ((await mainState()).currentVideoId === other.id) || undefined,
      { timeoutMs: 30000, what: `${other.id} chosen by Next` });
    await waitFor(() => screenShows(other), { timeoutMs: 15000, what: `${other.id} on screen` });
    if (other !== SOUND) {
      // The volume control needs a video with sound.
      await click(app, await panelControl('button', 'Next'));
      await waitFor(async () => ((await mainState()).currentVideoId === SOUND.id) || undefined,
        { timeoutMs: 30000, what: `${SOUND.id} chosen by Next` });
    }
  });

  test('the volume slider sets the native player\'s volume', async () => {
    // What the main window hears from the panel.
    await app.switchToWindow('main');
    await app.executeAsync(`const done = arguments[0]; window.__trayActions = [];
      window.__NOLU_IPC__.listen('tray-menu-action', (e) => window.__trayActions.push(e.payload)).then(() => done(true));`, []);
    const mute = await panelControl('button', 'Mute');
    await hover(app, mute);
    const slider = await panelControl('slider', 'Volume');
    await click(app, slider);
    await press(app, KEYS.ArrowLeft);
    await press(app, KEYS.ArrowLeft);
    // The panel shows the volume the main window last heard (later states
    // may still be on their way while the keys are pressed).
    const volume = await waitFor(async () => {
      await app.switchToWindow('main');
      const heard = await app.execute('return window.__trayActions');
      const sent = heard.filter((a) => a.type === 'set_volume').at(-1);
      if (!sent) return undefined;
      await app.switchToWindow('tray-panel');
      const shown = Number(await app.execute('return document.querySelector(".tp-volume__slider")?.value'));
      return shown === Math.round(sent.value * 100) ? sent.value : undefined;
    }, { what: 'the panel showing the volume the main window heard' });
    assert.ok(volume > 0 && volume < 1, `volume ${volume}`);
    let last = null;
    const debug = await waitFor(async () => {
      last = await inWallpaper('native_player_get_debug_state');
      return Math.abs(last.target_volume - volume) < 0.001 ? last : undefined;
    }, { timeoutMs: 20000, what: `the native player's volume at ${volume}` }).catch((error) => {
      throw new Error(`${error.message}; the player says ${JSON.stringify(last)}`);
    });
    assert.equal(debug.muted, false);
    await panelShot('volume');

    await click(app, await panelControl('button', 'Mute'));
    await waitFor(async () => (await inWallpaper('native_player_get_debug_state')).muted || undefined,
      { what: 'the native player muted' });
    await panelControl('button', 'Unmute');
  });

  test('the play button stops the wallpaper and puts it back', async () => {
    await click(app, await panelControl('button', 'Stop wallpaper'));
    await waitFor(async () => ((await mainState()).wallpaperActive === false) || undefined,
      { what: 'the wallpaper stopped' });
    // A stopped wallpaper pauses its player or tears it down.
    await waitFor(async () => {
      await app.switchToWindow('wallpaper');
      const r = await app.invoke('native_player_get_status');
      if (!r.ok) return /not set up/.test(r.error) || undefined;
      return r.value.paused || !r.value.has_item || undefined;
    }, { what: 'the native player stopped' });

    await click(app, await panelControl('button', 'Apply wallpaper'));
    await waitFor(async () => ((await mainState()).wallpaperActive === true) || undefined,
      { timeoutMs: 30000, what: 'the wallpaper back' });
    await waitFor(async () => {
      const status = await inWallpaper('native_player_get_status');
      return (status.has_item && !status.paused) || undefined;
    }, { timeoutMs: 15000, what: 'the native player playing' });
    await panelControl('button', 'Stop wallpaper');
    shot('end');
  });
});
