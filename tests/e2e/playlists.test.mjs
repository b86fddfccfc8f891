// Playlists as a person makes them in the real app: a new playlist, named and
// filled with two catalog videos, is played as the Base; turning the
// wallpaper on downloads its first video and plays it behind the desktop;
// the home page then shows the hero and the Base card naming the playlist.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { appDataDir, startApp, waitFor } from './lib/app.mjs';
import { screenColour } from './lib/clips.mjs';
import { click, clickControl, find } from './lib/person.mjs';

const ARTIFACTS = path.resolve('tests/e2e/artifacts');
const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';
// The fixture's yellow and blue clips; the first goes first in the playlist.
const FIRST = { id: 'open-sky', title: 'Open Sky', rgb: [216, 176, 32] };
const SECOND = { id: 'lake-dawn', title: 'Lake at Dawn', rgb: [30, 80, 180] };
const NAME = 'Morning mix';
// Screen spots the main window leaves free.
const SPOTS = [[30, 300], [1890, 300], [1890, 600]];

let app;

const near = (rgb, target, tolerance = 50) => target.every((v, i) => Math.abs(v - rgb[i]) <= tolerance);
const screenShows = (clip) => SPOTS.every(([x, y]) => near(screenColour(x, y), clip.rgb));
const videosDir = () => path.join(appDataDir(), 'videos');
const cachedFiles = (id) => (fs.existsSync(videosDir())
  ? fs.readdirSync(videosDir()).filter((f) => f.startsWith(`${id}__macos__hevc.`) && !f.includes('tmp'))
  : []);

// The settings file keeps each value as its JSON text.
function storedSetting(key) {
  const file = path.join(appDataDir(), 'settings.json');
  const text = fs.existsSync(file) && JSON.parse(fs.readFileSync(file, 'utf8'))[key];
  return typeof text === 'string' ? JSON.parse(text) : undefined;
}

async function screenshot(name) {
  await app.switchToWindow('main');
  // Every picture decoded and a frame painted with it.
  await app.executeAsync(`const done = arguments[0];
    Promise.all([...document.images].filter((i) => i.src).map((i) => i.decode().catch(() => {})))
      .then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));`);
  fs.writeFileSync(path.join(ARTIFACTS, `playlists-${name}-page.png`), await app.screenshot());
  execFileSync('import', ['-silent', '-window', 'root', path.join(ARTIFACTS, `playlists-${name}-screen.png`)],
    { timeout: 15000 });
}

const text = (selector) => app.execute(
  'const el = document.querySelector(arguments[0]); return el ? el.textContent.replace(/\\s+/g, " ").trim() : null;',
  [selector]);

async function until(check, what, timeoutMs = 10000) {
  return waitFor(async () => ((await check()) ? true : undefined), { timeoutMs, what });
}

// Types into the field as a keyboard would.
async function type(selector, value) {
  const el = await waitFor(() => app.execute('return document.querySelector(arguments[0])', [selector]),
    { what: selector });
  await app.driver.cmd('POST', `/element/${el[ELEMENT_KEY]}/value`, { text: value });
}

// Clicks the lower part of a control: offline, the banner under the window's
// drag strip covers the middle of the rail's first entry.
async function clickLowerPart(role, name) {
  const el = await waitFor(() => find(app, role, name).then((e) => e ?? undefined), { what: `the ${role} "${name}"` });
  const height = await app.execute('return arguments[0].getBoundingClientRect().height', [{ [ELEMENT_KEY]: el }]);
  await app.driver.cmd('POST', '/actions', {
    actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
      actions: [
        { type: 'pointerMove', duration: 0, origin: { [ELEMENT_KEY]: el }, x: 0, y: Math.floor(height / 2) - 3 },
        { type: 'pointerDown', button: 0 },
        { type: 'pointerUp', button: 0 },
      ] }],
  });
  await app.driver.cmd('DELETE', '/actions');
}

async function playerStatus() {
  await app.switchToWindow('wallpaper');
  const status = await app.invoke('native_player_get_status');
  await app.switchToWindow('main');
  return status;
}

before(async () => {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  for (const f of fs.readdirSync(ARTIFACTS)) {
    if (f.startsWith('playlists-')) fs.rmSync(path.join(ARTIFACTS, f));
  }
  app = await startApp();
  await app.switchToWindow('main');
  await app.waitForBridge();
});
after(async () => { await app?.close(); });

describe('a playlist made in the window', () => {
  let playlistId;

  test('is created, named and filled with two catalog videos', async () => {
    await clickControl(app, waitFor, 'link', 'Playlists');
    await clickControl(app, waitFor, 'button', 'Create your first playlist');
    await type('input[aria-label="Playlist name"]', NAME);
    await clickControl(app, waitFor, 'button', 'Add videos to this playlist');
    // The catalog may still be on its way when the picker opens.
    await clickControl(app, waitFor, 'button', FIRST.title, { within: '.video-picker' });
    await clickControl(app, waitFor, 'button', SECOND.title, { within: '.video-picker' });
    await until(async () => (await text('.video-picker__count')) === '2 selected', 'two videos chosen');
    await clickControl(app, waitFor, 'button', 'Done', { within: '.video-picker' });

    await until(async () => (await text('.playlist-editor__count')) === '2 videos', 'the two items listed');
    const rows = await app.execute(
      'return [...document.querySelectorAll(".playlist-row")].map((r) => r.getAttribute("data-video-id"));');
    assert.deepEqual(rows, [FIRST.id, SECOND.id]);
    const stored = await waitFor(() => storedSetting('nolu:playlists')?.playlists
      .find((p) => p.name === NAME && p.videoIds.length === 2), { what: 'the playlist in settings.json' });
    assert.deepEqual(stored.videoIds, [FIRST.id, SECOND.id]);
    playlistId = stored.id;
    await until(() => app.execute(`const imgs = [...document.querySelectorAll('.playlist-row img')];
      return imgs.length === 2 && imgs.every((i) => i.complete && i.naturalWidth > 0);`), 'the thumbnails shown');
    await screenshot('editor');
  });

  test('becomes the Base through Play as Base', async () => {
    await clickControl(app, waitFor, 'button', 'Play as Base');
    await until(() => find(app, 'button', 'Play', { within: '.dialog' }), 'the Play as Base dialog');
    await clickControl(app, waitFor, 'button', 'Play', { within: '.dialog' });
    const base = await waitFor(() => {
      const b = storedSetting('nolu:ambientConfig');
      return b?.mode === 'playlist' && b.playlistId === playlistId ? b : undefined;
    }, { what: 'the playlist stored as the Base' });
    assert.equal(base.playlistPlayMode, 'sequential');
    // The engine took it up: the editor says it plays as the Base.
    await until(() => find(app, 'button', 'Playing as Base'), 'Playing as Base');

    await clickControl(app, waitFor, 'button', 'Close', { within: '.playlist-modal' });
    await until(async () => (await app.execute(
      `return document.querySelector('.playlist-card[data-active]')?.getAttribute('aria-label') ?? null`))
      === `Open ${NAME}, 2 videos`, 'the card marked as the Base');
    await screenshot('page');
  });

  test('its first video is downloaded and plays as the wallpaper', async () => {
    // The Base chose its first video while the wallpaper was off.
    await until(async () => (await text('.now-playing .now-playing__title')) === FIRST.title,
      'the first video in the now-playing bar', 20000);
    assert.deepEqual(cachedFiles(FIRST.id), []);
    await clickControl(app, waitFor, 'button', 'Apply wallpaper', { within: '.now-playing' });

    await until(() => cachedFiles(FIRST.id).length === 1, 'the first video downloaded', 30000);
    await until(() => screenShows(FIRST), `${FIRST.id} on screen`, 20000);
    // It plays: the player's clock moves, and the picture stays.
    let last = -1;
    for (let i = 0; i < 3; i++) {
      last = await waitFor(async () => {
        const s = await playerStatus();
        return s.ok && s.value.has_item && !s.value.paused && s.value.current_time !== last
          ? s.value.current_time : undefined;
      }, { timeoutMs: 10000, what: 'the wallpaper clock moving' });
    }
    assert.ok(screenShows(FIRST));
    assert.deepEqual(cachedFiles(SECOND.id), []);
    await screenshot('wallpaper');

    // The editor marks the item that plays.
    const card = await waitFor(() => find(app, 'button', `Open ${NAME}, 2 videos`).then((el) => el ?? undefined),
      { what: 'the playlist card' });
    await click(app, card);
    await until(async () => (await text(`.playlist-row[data-playing] .playlist-row__title`)) === FIRST.title,
      'the first row marked as playing');
    assert.equal(await text('.playlist-row[data-playing] .sr-only'), 'Now playing');
    await clickControl(app, waitFor, 'button', 'Close', { within: '.playlist-modal' });
  });

  test('the home page shows the hero and the Base card naming the playlist', async () => {
    await clickLowerPart('link', 'Home');
    await until(async () => (await text('.hero__caption[data-active] .hero__title')) === FIRST.title,
      'the wallpaper video first in the hero');
    const dots = await app.execute('return document.querySelectorAll(".hero__dot").length');
    assert.equal(dots, 5);
    const card = await waitFor(() => find(app, 'button', 'Edit Base configuration').then((el) => el ?? undefined),
      { what: 'the Base card' });
    assert.ok(card);
    assert.equal(await text('.home-card--base .home-card__mode'), 'Playlist');
    assert.equal(await text('.home-card--base .home-card__line'), `${NAME} · Sequential · Every 3 hours`);
    assert.equal(await text('.home-card--schedule .home-card__line'), 'No schedules in 24h');
    // The thumbnails have come in before the picture is kept.
    await until(() => app.execute(`const img = document.querySelector('.hero__slide[data-active] img');
      return img && img.complete && img.naturalWidth > 0;`), 'the hero image shown');
    await screenshot('home');
  });
});
