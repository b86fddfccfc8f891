// The whole product as a new user meets it on a fresh machine: the app starts
// from an installed copy with empty data folders and a system tray on the
// screen; the user browses the library, downloads a catalog video and sets it,
// adds a YouTube video, makes a playlist the Base, schedules an overlay with a
// chime, opens the overlay, uses the tray panel and a global shortcut, runs on
// battery, turns the login item on and off, installs a signed update, and
// quits the updated app from the tray. Every step leaves screenshots in the
// artifacts folder (tour-NN-*.png). The one thing done through a test hook is
// moving the engine's clock, which no person can do (the other hooks only
// look); the power source is a folder the test writes.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { appBinary, appDataDir, startApp, waitFor } from './lib/app.mjs';
import { clickControl, find, KEYS, press } from './lib/person.mjs';
import { fakePowerSupply } from './lib/power.mjs';
import {
  ARTIFACTS, CLIP_RGB, clearArtifacts, screenShows, screenshotScreen, SPOTS,
} from './lib/screen.mjs';
import { screenColour } from './lib/clips.mjs';
import {
  chooseFromTrayMenu, clickTrayIcon, startTray, trayIcon, waitShown,
} from './lib/tray.mjs';
import { appPids } from './lib/process.mjs';
import { startAudioCapture } from './helpers/audio.mjs';
import { xdotool } from './helpers/x11.mjs';

const root = path.resolve('.');
const makeUpdate = path.join(root, 'tests/fixtures/updates/make-update.sh');
const YOUTUBE_URL = 'https://youtube.nolu.test:8443/watch?v=blueLake001';
// The middle of the screen, under the main window.
const MIDDLE = [[960, 540]];
// Spots neither the main window nor the tray panel covers.
const BESIDE_PANEL = [[30, 300], [1890, 900]];

let app;
let tray;
let power;
let work;
let installed;
let stepNo = 0;
// The clip the wallpaper shows, by its catalog id.
let playing = null;
// How far the test moved the engine's clock.
let shiftedMs = 0;
// What the app plays, recorded; where the recording stood as the entry's minute came.
let audio;
let chimeFrom = null;
// Louder than the sound server's silence: a chime.
const CHIME_LEVEL = 0.01;

const out = (name) => path.join(work, name);
// A line in the main page's console record, so a failure shows what the test did when.
const mark = (what) => app.execute('window.__console?.push(Math.round(performance.now()) + " [tour] " + arguments[0])', [what]).catch(() => {});
const readOut = (name) => (fs.existsSync(out(name)) ? fs.readFileSync(out(name), 'utf8') : '');

// The page of the current window and the whole screen, numbered by step.
async function shot(name, { page = true } = {}) {
  stepNo += 1;
  const base = `tour-${String(stepNo).padStart(2, '0')}-${name}`;
  if (page) fs.writeFileSync(path.join(ARTIFACTS, `${base}-page.png`), await app.screenshot());
  screenshotScreen(`${base}-screen`);
}

async function inMain(script, args = []) {
  await app.switchToWindow('main');
  return app.execute(script, args);
}
const wallpaperState = () => inMain('return window.__NOLU_TEST__.state()');
const text = (selector) => app.execute(
  'const el = document.querySelector(arguments[0]); return el ? el.textContent.replace(/\\s+/g, " ").trim() : null;',
  [selector]);
// The accessible name of the topmost dialog, or null.
const dialogName = () => app.execute(`
  const d = [...document.querySelectorAll('[role=dialog]')].at(-1);
  if (!d) return null;
  const by = d.getAttribute('aria-labelledby');
  return d.getAttribute('aria-label') ?? (by ? document.getElementById(by)?.textContent.trim() : null) ?? null;`);

async function visible(label) {
  const r = await app.invokeIn('main', 'plugin:window|is_visible', { label });
  assert.ok(r.ok, r.error);
  return r.value;
}
const waitVisible = (label, want, what) => waitFor(async () => (await visible(label)) === want || undefined, { what });

const waitScreen = (clip, what, spots = SPOTS) => waitFor(() => screenShows(CLIP_RGB[clip], spots) || undefined,
  { timeoutMs: 20000, what }).catch((e) => {
  throw new Error(`${e.message}: the screen shows ${JSON.stringify(spots.map(([x, y]) => screenColour(x, y)))}`);
});

// Types into the text field with this accessible name, once it is there.
async function typeInto(label, value) {
  const field = await waitFor(async () => (await app.execute(
    'return document.querySelector(`input[aria-label="${arguments[0]}"]`)', [label])) ?? undefined, { what: `the field "${label}"` });
  await app.driver.cmd('POST', `/element/${Object.values(field)[0]}/value`, { text: value });
}
// Waits until the current page shows the text.
const pageSays = (value, what) => waitFor(async () => (await app.execute(
  'return document.body.innerText.includes(arguments[0])', [value])) || undefined, { what });

// The wallpaper on screen is the video the app says it plays.
async function waitWallpaperShowsCurrent(what, spots = SPOTS) {
  const { currentVideoId } = await wallpaperState();
  assert.ok(CLIP_RGB[currentVideoId], `the app plays ${currentVideoId}`);
  await waitScreen(currentVideoId, `${what}: ${currentVideoId} on screen`, spots);
}

// The video at the Base's stored playlist position, or null.
function basePosition() {
  const file = path.join(appDataDir(), 'settings.json');
  const record = JSON.parse(JSON.parse(fs.readFileSync(file, 'utf8'))['nolu:activePlaylistPlayback'] ?? 'null');
  return record?.source === 'base' ? record.videoIds[record.currentIndex] ?? null : null;
}

const openPage = (name) => inMain('return true').then(() => clickControl(app, waitFor, 'link', name));

// The package the update installs: it notes how it was started and runs the
// app itself as a person's session would, without the driver's automation
// (no driver is there for the new process), recording its exit status.
function updatePackage() {
  const file = out('nolu-99.sh');
  fs.writeFileSync(file, `#!/bin/sh
printf '%s\\n' "$0" "$@" >"${out('relaunched')}"
for arg; do shift; [ "$arg" = --automation ] || set -- "$@" "$arg"; done
unset WEBKIT_INSPECTOR_SERVER
"${appBinary()}" "$@" 2>>"${out('relaunched-stderr')}"
echo $? >"${out('status')}"
`);
  return file;
}

function publishUpdate(pkg) {
  execFileSync('bash', [makeUpdate, '--package', pkg, '--version', '99.0.0', '--notes', 'Calmer crossfades.'],
    { encoding: 'utf8', env: { ...process.env, NOLU_FIXTURE_PORT: '8443' } });
}

const tourPids = () => appPids({ env: { NOLU_TOUR_OUT: work } });

before(async () => {
  clearArtifacts('tour-');
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'nolu-tour-'));
  // Installed as a user would have it: the update replaces this copy.
  const installDir = path.join(work, 'install');
  fs.mkdirSync(installDir);
  installed = path.join(installDir, 'nolu');
  fs.copyFileSync(appBinary(), installed);
  fs.chmodSync(installed, 0o755);
  execFileSync('bash', [makeUpdate, '--clear']);
  fs.rmSync(path.join(process.env.XDG_CONFIG_HOME, 'autostart', 'com.nolu.app.desktop'), { force: true });

  tray = await startTray();
  power = fakePowerSupply();
  audio = await startAudioCapture();
  const { NOLU_UPDATE_PUBLIC_KEY: _unused, ...env } = process.env;
  app = await startApp({
    binary: installed,
    env: { ...env, ...power.env, ...audio.env, NOLU_UPDATE_INSTALL_DIR: installDir, NOLU_TOUR_OUT: work },
  });
  await app.switchToWindow('main');
  await app.waitForBridge();
  await waitFor(async () => (await app.execute('return typeof window.__NOLU_TEST__ === "object"')) || undefined,
    { what: 'the test hooks in the main page' });
  // The main page's log, for the report of a failed step.
  await app.execute(`window.__console = [];
    for (const level of ['info', 'warn', 'error']) {
      const original = console[level];
      console[level] = (...args) => {
        window.__console.push(Math.round(performance.now()) + ' ' + level + ' ' + args.map((a) => (a instanceof Error ? a.message : typeof a === 'string' ? a : JSON.stringify(a))).join(' '));
        original.apply(console, args);
      };
    }`);
});

// A step of the tour; one that fails says what the main page complained of
// and what its wallpaper and overlay were doing.
function step(name, options, fn) {
  test(name, options, async () => {
    try {
      await fn();
    } catch (error) {
      const seen = app && await inMain(`return { state: window.__NOLU_TEST__.state(),
        overlay: window.__NOLU_TEST__.overlayActive(), console: (window.__console || []).slice(-25) }`).catch(() => null);
      error.message += `\n  main page: ${JSON.stringify(seen, null, 1)}`;
      throw error;
    }
  });
}

after(async () => {
  await app?.close();
  for (const pid of tourPids()) process.kill(pid, 'SIGTERM');
  await tray?.stop();
  await audio?.stop();
  power?.remove();
  execFileSync('bash', [makeUpdate, '--clear']);
  fs.rmSync(path.join(process.env.XDG_CONFIG_HOME, 'autostart', 'com.nolu.app.desktop'), { force: true });
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

describe('a tour of the whole product', () => {
  step('starts with the main window shown and nothing on the desktop', {}, async () => {
    await waitShown('Nolu', true);
    assert.equal(await visible('wallpaper'), false);
    const videos = path.join(appDataDir(), 'videos');
    assert.deepEqual(fs.existsSync(videos) ? fs.readdirSync(videos) : [], [], 'a fresh machine has no videos');
    await shot('start');
  });

  step('browses the library: the catalog, a video in detail, the arrow keys', {}, async () => {
    await openPage('Library');
    await waitFor(async () => ((await text('.library__count')) === '5 videos' ? true : undefined),
      { timeoutMs: 20000, what: 'the catalog in the library' });
    await waitFor(async () => (await app.execute(`const imgs = [...document.querySelectorAll('.video-card img')];
      return imgs.length === 5 && imgs.every((i) => i.complete && i.naturalWidth > 0);`)) || undefined,
    { what: 'every thumbnail shown' });
    await shot('library');
    await clickControl(app, waitFor, 'button', 'Ember Glow', { within: '.video-grid' });
    await waitFor(async () => ((await dialogName()) === 'Ember Glow' ? true : undefined), { what: 'the detail' });
    await press(app, KEYS.ArrowRight);
    await waitFor(async () => ((await dialogName()) === 'Forest Rain' ? true : undefined), { what: 'the next video' });
    await press(app, KEYS.ArrowLeft);
    await waitFor(async () => ((await dialogName()) === 'Ember Glow' ? true : undefined), { what: 'back again' });
    await shot('detail');
  });

  step('downloads a catalog video and sets it as the wallpaper', {}, async () => {
    const card = '.video-detail__card[data-video-id="ember-glow"]';
    await clickControl(app, waitFor, 'button', /^Download & Set Wallpaper \(\d+ KB\)$/, { within: card });
    await waitFor(async () => ((await text(`${card} .video-detail__downloaded`))?.startsWith('Downloaded') ? true : undefined),
      { timeoutMs: 30000, what: 'the video downloaded' });
    await waitScreen('ember-glow', 'the video behind the page');
    playing = 'ember-glow';
    await waitFor(() => find(app, 'button', 'Remove Wallpaper', { within: card }).then((el) => el ?? undefined),
      { what: 'the video marked as the wallpaper' });
    await shot('set-wallpaper');
    await press(app, KEYS.Escape);
    await waitFor(async () => ((await dialogName()) === null ? true : undefined), { what: 'the detail closed' });
    assert.equal(await text('.now-playing .now-playing__title'), 'Ember Glow');
  });

  step('adds a YouTube video, which becomes the wallpaper', {}, async () => {
    await openPage('YouTube');
    await typeInto('YouTube URL', YOUTUBE_URL);
    await clickControl(app, waitFor, 'button', 'Add & Set Wallpaper');
    await waitScreen('lake-dawn', 'the YouTube video behind the page');
    playing = 'lake-dawn';
    await pageSays('Playing as Wallpaper', 'the detail of the new video, playing');
    // Its title and channel, as the video service's lookup gives them.
    await pageSays('Blue lake', 'the title of the video');
    await shot('youtube');
    await press(app, KEYS.Escape);
    await waitFor(async () => ((await dialogName()) === null ? true : undefined), { what: 'the detail closed' });
  });

  step('makes a playlist and plays it as the Base', {}, async () => {
    await openPage('Playlists');
    await clickControl(app, waitFor, 'button', 'Create your first playlist');
    await typeInto('Playlist name', 'Calm');
    await clickControl(app, waitFor, 'button', 'Add videos to this playlist');
    await clickControl(app, waitFor, 'button', 'Open Sky');
    await clickControl(app, waitFor, 'button', 'Ember Glow');
    await clickControl(app, waitFor, 'button', 'Done');
    await pageSays('2 videos', 'two videos in the playlist');
    await shot('playlist');
    await clickControl(app, waitFor, 'button', 'Play as Base');
    await clickControl(app, waitFor, 'button', 'Play');
    await waitScreen('open-sky', 'the playlist\'s first video on the desktop');
    playing = 'open-sky';
    await waitFor(() => find(app, 'button', 'Playing as Base').then((el) => el ?? undefined), { what: 'the playlist playing as Base' });
    await shot('playlist-base');
    await press(app, KEYS.Escape);
  });

  step('schedules an overlay with a chime, which starts in its minute', {}, async () => {
    // The chime first, on the settings page.
    await openPage('Settings');
    await app.click('select[aria-label="Schedule chime"] option[value="ping"]');
    await waitFor(async () => (await app.execute('return document.querySelector(\'select[aria-label="Schedule chime"]\').value')) === 'ping' || undefined,
      { what: 'the chime chosen' });

    await openPage('Schedule');
    await clickControl(app, waitFor, 'button', /^Before bed/);
    await pageSays('Edit schedule', 'the schedule editor');
    await clickControl(app, waitFor, 'button', 'Choose a video');
    await clickControl(app, waitFor, 'button', 'Mountain Dusk');
    await clickControl(app, waitFor, 'button', 'Save');
    await pageSays('22:00', 'the entry in the list');
    await shot('schedule');

    // Neither the playlist's clips nor the entry's has a sound track: what
    // the sound server hears from here on is the chime.
    const quiet = audio.position();
    // The engine's clock moves to 22:00 as if the machine had slept until then.
    const at = new Date(Date.now() + shiftedMs);
    at.setHours(22, 0, 5, 0);
    if (at.getTime() <= Date.now() + shiftedMs) at.setDate(at.getDate() + 1);
    const shift = at.getTime() - (Date.now() + shiftedMs);
    shiftedMs += shift;
    chimeFrom = quiet;
    await inMain('return window.__NOLU_TEST__.shiftEngineClock(arguments[0])', [shift]);
    await waitVisible('overlay', true, 'the overlay shown');
    try {
      await waitScreen('mountain-dusk', 'the scheduled overlay over the main window', MIDDLE);
      await shot('schedule-overlay', { page: false });
    } finally {
      // Closed as a person closes it: a held Escape.
      await closeOverlay();
    }
  });

  step('once the scheduled overlay is closed the Base plays again', {}, async () => {
    // The Base turns to the playlist's next video every three hours, and the
    // clock has jumped to 22:00: its video now is the one at its stored position.
    let seen;
    await waitFor(async () => {
      const { wallpaperActive, currentVideoId } = await wallpaperState();
      const { activeBaseId } = await inMain('return window.__NOLU_TEST__.engine()');
      seen = { wallpaperActive, currentVideoId, activeBaseId, position: basePosition() };
      return (wallpaperActive && currentVideoId === activeBaseId && activeBaseId === seen.position) || undefined;
    }, { timeoutMs: 30000, what: 'the Base back' }).catch((e) => {
      throw new Error(`${e.message}: ${JSON.stringify(seen)}`);
    });
    assert.ok(['open-sky', 'ember-glow'].includes(seen.currentVideoId), `${seen.currentVideoId} is not the playlist's`);
    playing = seen.currentVideoId;
  });

  step('and the Base is on the desktop again', {}, async () => {
    await waitWallpaperShowsCurrent('the Base back on the desktop');
  });

  step('the chime sounded as the scheduled overlay came', {}, async () => {
    assert.ok(chimeFrom !== null, 'the entry did not start');
    await waitFor(() => audio.loudness(chimeFrom, audio.position()) > CHIME_LEVEL || undefined,
      { what: 'the chime on the sound server' });
  });

  step('opens the overlay over every window from the now-playing bar and closes it', {}, async () => {
    const { currentVideoId } = await wallpaperState();
    const clip = CLIP_RGB[currentVideoId] ? currentVideoId : playing;
    await mark('overlay button');
    await clickControl(app, waitFor, 'button', 'Overlay', { within: '.now-playing' });
    await waitVisible('overlay', true, 'the overlay shown');
    try {
      await waitScreen(clip, 'the overlay over the main window', MIDDLE);
      await shot('overlay', { page: false });
    } finally {
      await closeOverlay();
    }
    assert.equal((await wallpaperState()).wallpaperActive, true);
  });

  step('the tray icon opens the tray panel, whose play button stops and applies the wallpaper', {}, async () => {
    const icon = await trayIcon();
    await clickTrayIcon(icon, 1);
    await waitShown('Nolu Panel', true);
    await app.switchToWindow('tray-panel');
    await shot('tray-panel');
    await clickControl(app, waitFor, 'button', 'Stop wallpaper');
    await waitVisible('wallpaper', false, 'the wallpaper stopped from the panel');
    await app.switchToWindow('tray-panel');
    await clickControl(app, waitFor, 'button', 'Apply wallpaper');
    await waitVisible('wallpaper', true, 'the wallpaper back from the panel');
    await waitWallpaperShowsCurrent('the wallpaper applied from the panel', BESIDE_PANEL);
    await app.switchToWindow('tray-panel');
    await shot('tray-panel-applied');
    await clickTrayIcon(icon, 1);
    await waitShown('Nolu Panel', false);
  });

  step('a global shortcut turns the wallpaper off and on', {}, async () => {
    const active = async () => (await wallpaperState()).wallpaperActive;
    await waitFor(async () => (await app.invokeIn('main', 'plugin:global_shortcut|is_registered',
      { shortcut: 'CmdOrCtrl+Alt+Shift+W' })).value || undefined, { what: 'the default chords held' });
    await mark('chord');
    xdotool('key', 'ctrl+alt+shift+w');
    await waitFor(async () => (await active()) === false || undefined, { what: 'the wallpaper off by its chord' });
    await waitVisible('wallpaper', false, 'the wallpaper window gone');
    await shot('shortcut-off', { page: false });
    xdotool('key', 'ctrl+alt+shift+w');
    await waitFor(async () => (await active()) === true || undefined, { what: 'the wallpaper on again by its chord' });
    await waitVisible('wallpaper', true, 'the wallpaper window back');
    await waitWallpaperShowsCurrent('the wallpaper on by its chord');
  });

  step('on battery the wallpaper goes away, and with "Keep playing" it stays', {}, async () => {
    await mark('unplugged');
    power.unplug();
    await waitVisible('wallpaper', false, 'the wallpaper hidden on battery');
    await shot('battery-hidden', { page: false });
    power.plugIn();
    await waitVisible('wallpaper', true, 'the wallpaper back on AC');

    await openPage('Settings');
    await app.click('button[aria-label="Battery behavior"]');
    await clickControl(app, waitFor, 'option', /^Keep playing/);
    await waitFor(async () => (await text('button[aria-label="Battery behavior"]')) === 'Keep playing' || undefined,
      { what: 'the behaviour chosen' });
    power.unplug();
    // The app has seen the change once the main window has heard of it.
    await waitFor(async () => (await app.invokeIn('main', 'get_power_source')).value === 'battery' || undefined,
      { what: 'the app on battery' });
    assert.equal(await visible('wallpaper'), true, 'kept playing on battery');
    await shot('battery-kept');
    power.plugIn();
  });

  step('the login item switch writes the autostart entry and removes it', {}, async () => {
    const entry = path.join(process.env.XDG_CONFIG_HOME, 'autostart', 'com.nolu.app.desktop');
    const SWITCH = '[role="switch"][aria-label="Launch at startup"]';
    const state = async () => (await app.execute(
      `const s = document.querySelector('${SWITCH}'); return s && !s.disabled ? { checked: s.checked } : null`)) ?? undefined;
    await openPage('Settings');
    assert.deepEqual(await waitFor(state, { what: 'the switch' }), { checked: false });
    await app.click(SWITCH);
    await waitFor(() => fs.existsSync(entry) || undefined, { what: 'the autostart entry' });
    const exec = fs.readFileSync(entry, 'utf8').split('\n').find((l) => l.startsWith('Exec='));
    assert.ok(exec.includes(installed) && exec.endsWith(' --auto-launch'), exec);
    assert.deepEqual(await waitFor(state, { what: 'the switch settled' }), { checked: true });
    await shot('login-item');
    await app.click(SWITCH);
    await waitFor(() => !fs.existsSync(entry) || undefined, { what: 'the entry removed' });
  });

  step('installs a signed update from the update server and starts the new version', {}, async () => {
    const pkg = updatePackage();
    publishUpdate(pkg);
    await openPage('Settings');
    await clickControl(app, waitFor, 'button', 'Check for updates');
    await waitFor(async () => (await dialogName()) === 'Update Available' || undefined, { what: 'the update offered' });
    assert.match(await text('[role=dialog]'), /Nolu v99\.0\.0 is available\..*Calmer crossfades\./);
    await shot('update');
    await clickControl(app, waitFor, 'button', 'Install & Restart');
    // The old process ends; the installed package starts in its place.
    const lines = await waitFor(() => {
      const l = readOut('relaunched').trim().split('\n').filter(Boolean);
      return l.length ? l : undefined;
    }, { timeoutMs: 30000, what: 'the installed version started' });
    assert.equal(lines[0], installed);
    // What the server offers is now the installed version.
    execFileSync('bash', [makeUpdate, '--clear']);
    assert.equal(fs.readFileSync(installed, 'utf8'), fs.readFileSync(pkg, 'utf8'));
    // The driver's session ended with the old process.
    await app.close();
    app = undefined;
    await waitFor(() => tourPids().length === 1 || undefined, { what: 'the new version running' });
    await waitShown('Nolu', true, { timeoutMs: 30000 });
    // The wallpaper was on as the old version ended: the new one brings the
    // Base back, on the real clock now (the test moved only the old one's).
    let position = null;
    await waitFor(() => {
      position = basePosition();
      return (position && screenShows(CLIP_RGB[position], SPOTS)) || undefined;
    }, { timeoutMs: 20000, what: 'the wallpaper back in the new version' }).catch((e) => {
      throw new Error(`${e.message}: the Base at ${position}, the screen shows ${JSON.stringify(SPOTS.map(([x, y]) => screenColour(x, y)))}`);
    });
    await shot('updated', { page: false });
  });

  step('quits from the tray menu', {}, async () => {
    const icon = await trayIcon({ timeoutMs: 30000 });
    await chooseFromTrayMenu(icon, 'Up');
    assert.equal(await waitFor(() => readOut('status').trim() || undefined, { timeoutMs: 20000, what: 'the app to end' }), '0');
    assert.deepEqual(tourPids(), []);
    await shot('quit', { page: false });
  });
});

// A held Escape in the overlay, after a click has given it the keyboard.
// Waits until the overlay page has said it is closed: a start before that
// is cancelled by the end of this one.
async function closeOverlay() {
  await app.switchToWindow('main');
  assert.equal(await app.executeAsync(`const done = arguments[0];
    window.__overlayClosed = false;
    window.__NOLU_IPC__.listen('overlay-closed', () => { window.__overlayClosed = true; }).then(() => done(true));`), true);
  await mark('held Escape');
  xdotool('mousemove', 1890, 600, 'click', 1);
  xdotool('keydown', 'Escape', 'sleep', '1.2', 'keyup', 'Escape');
  await waitVisible('overlay', false, 'the overlay closed');
  await waitFor(async () => (await inMain('return window.__overlayClosed && !window.__NOLU_TEST__.overlayActive()')) || undefined,
    { timeoutMs: 20000, what: 'the overlay page closed and the overlay flag off' });
}
