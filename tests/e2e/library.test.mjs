// The library as a person uses it, in the real app: browse and filter the
// catalog, rest the pointer on a card, open a video's detail and step
// through it with the keys, download it and set it as the wallpaper, remove
// the download again.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { appDataDir, startAppForFile, waitFor } from './lib/app.mjs';
import { clickControl, find, hover, KEYS, press } from './lib/person.mjs';
import { ARTIFACTS, screenShows as shows, screenshotScreen } from './lib/screen.mjs';

const FIXTURE_CA = path.resolve('tests/fixtures/state/ca.pem');
// The fixture's orange clip.
const EMBER = { id: 'ember-glow', title: 'Ember Glow', rgb: [208, 72, 28] };
// The download takes this long, so a person sees it run.
const DOWNLOAD_MS = 3000;

let app;

const screenShows = (clip) => shows(clip.rgb);
const videosDir = () => path.join(appDataDir(), 'videos');
function cachedFiles(id) {
  if (!fs.existsSync(videosDir())) return [];
  return fs.readdirSync(videosDir()).filter((f) => f.startsWith(`${id}__macos__hevc.`) && !f.includes('tmp'));
}

function throttleMedia(url, ms) {
  const { origin, pathname } = new URL(url);
  execFileSync('curl', ['-sf', '--cacert', FIXTURE_CA, '-o', '/dev/null',
    `${origin}/throttle?path=${encodeURIComponent(pathname.slice(1))}&ms=${ms}`], { timeout: 10000 });
}

// The page as it draws itself, and the whole screen (the wallpaper behind it;
// the screen may lag a frame behind the page).
async function screenshot(name) {
  fs.writeFileSync(path.join(ARTIFACTS, `library-${name}-page.png`), await app.screenshot());
  screenshotScreen(`library-${name}-screen`);
}

const text = (selector) => app.execute(
  'const el = document.querySelector(arguments[0]); return el ? el.textContent.replace(/\\s+/g, " ").trim() : null;',
  [selector]);
const cardTitles = () => app.execute(
  'return [...document.querySelectorAll(".video-card")].map((c) => c.getAttribute("aria-label"));');
const dialogName = () => app.execute(
  'const d = document.querySelector("[role=dialog]"); return d ? d.getAttribute("aria-label") : null;');
const CARD = (id) => `.video-detail__card[data-video-id="${id}"]`;

startAppForFile((started) => { app = started; });

describe('the library', () => {
  test('the rail opens the library, which shows the catalog and narrows it with a filter', async () => {
    await clickControl(app, waitFor, 'link', 'Library');
    await waitFor(async () => ((await text('.library__count')) === '5 videos' ? true : undefined),
      { timeoutMs: 20000, what: 'the catalog in the library' });
    assert.deepEqual(await cardTitles(), ['Lake at Dawn', 'Ember Glow', 'Forest Rain', 'Mountain Dusk', 'Open Sky']);
    await waitFor(() => app.execute(`const imgs = [...document.querySelectorAll('.video-card img')];
      return imgs.length === 5 && imgs.every((i) => i.complete && i.naturalWidth > 0) || undefined;`),
    { what: 'every thumbnail shown' });

    await clickControl(app, waitFor, 'button', 'Night');
    await waitFor(async () => ((await text('.library__count')) === '2 videos' ? true : undefined), { what: 'the night filter' });
    assert.deepEqual(await cardTitles(), ['Ember Glow', 'Open Sky']);
    await clickControl(app, waitFor, 'button', 'Night');
    await waitFor(async () => ((await text('.library__count')) === '5 videos' ? true : undefined), { what: 'the filter cleared' });
  });

  test('a card rested on plays its preview', async () => {
    const card = await find(app, 'button', EMBER.title);
    assert.ok(card);
    await hover(app, card);
    await waitFor(() => app.execute(`
      const v = document.querySelector('.video-card[data-video-id="${EMBER.id}"] video');
      return v && v.hasAttribute('data-visible') && v.currentTime > 0 ? true : undefined;`),
    { what: 'the card preview playing' });
    // By now the thumbnails have been painted too.
    await screenshot('grid');
  });

  test('a click opens the detail, which loops the preview; the arrow keys step through the list', async () => {
    await clickControl(app, waitFor, 'button', EMBER.title, { within: '.video-grid' });
    await waitFor(async () => ((await dialogName()) === EMBER.title ? true : undefined), { what: 'the detail' });
    await waitFor(() => app.execute(`
      const v = document.querySelector('${CARD(EMBER.id)} video[data-front]');
      return v && !v.paused && v.currentTime > 0.5 ? true : undefined;`), { what: 'the preview playing in the detail' });
    await screenshot('detail');

    await press(app, KEYS.ArrowRight);
    await waitFor(async () => ((await dialogName()) === 'Forest Rain' ? true : undefined), { what: 'the next video' });
    await press(app, KEYS.ArrowLeft);
    await waitFor(async () => ((await dialogName()) === EMBER.title ? true : undefined), { what: 'back to the first' });
  });

  test('Download & Set Wallpaper downloads with the download shown, then the video plays behind the page', async () => {
    assert.deepEqual(cachedFiles(EMBER.id), []);
    const progress = await app.executeAsync(`
      const done = arguments[0];
      window.__libraryProgress = [];
      window.__NOLU_IPC__.listen('download-progress', (e) => window.__libraryProgress.push(e.payload)).then(() => done(true));`);
    assert.equal(progress, true);

    throttleMedia(`https://media.nolu.test:8443/videos/${EMBER.id}-hevc.mp4`, DOWNLOAD_MS);
    try {
      await clickControl(app, waitFor, 'button', /^Download & Set Wallpaper \(\d+ KB\)$/, { within: CARD(EMBER.id) });
      await waitFor(() => find(app, 'button', 'Downloading...', { within: CARD(EMBER.id) }).then((el) => el ?? undefined),
        { what: 'the download running' });
      await screenshot('downloading');
      await waitFor(async () => ((await text(`${CARD(EMBER.id)} .video-detail__downloaded`))?.startsWith('Downloaded') ? true : undefined),
        { timeoutMs: 30000, what: 'the video downloaded' });
    } finally {
      throttleMedia(`https://media.nolu.test:8443/videos/${EMBER.id}-hevc.mp4`, 0);
    }
    // A small file may be reported only once, at its end.
    const events = await app.execute('return window.__libraryProgress');
    assert.ok(events.length >= 1, JSON.stringify(events));
    assert.ok(events.every((e) => e.video_id === `${EMBER.id}__macos__hevc`));
    const files = cachedFiles(EMBER.id);
    assert.equal(files.length, 1);
    assert.equal(events.at(-1).downloaded, fs.statSync(path.join(videosDir(), files[0])).size);

    await waitFor(() => (screenShows(EMBER) ? true : undefined), { timeoutMs: 15000, what: 'the video behind the page' });
    await waitFor(() => find(app, 'button', 'Remove Wallpaper', { within: CARD(EMBER.id) }).then((el) => el ?? undefined),
      { what: 'the video marked as the wallpaper' });
    await screenshot('set');
  });

  test('the set video is the Base; the now-playing bar names it and its button stops and restarts it', async () => {
    // The settings file keeps each value as JSON text.
    const base = () => {
      const file = path.join(appDataDir(), 'settings.json');
      const stored = fs.existsSync(file) && JSON.parse(fs.readFileSync(file, 'utf8'))['nolu:ambientConfig'];
      if (!stored) return undefined;
      const { enabled, mode, singleVideoId } = JSON.parse(stored);
      return enabled && mode === 'single' && singleVideoId === EMBER.id ? true : undefined;
    };
    await waitFor(base, { what: 'the video stored as the single Base' });
    await press(app, KEYS.Escape);
    await waitFor(async () => ((await dialogName()) === null ? true : undefined), { what: 'the detail closed' });
    assert.equal(await text('.now-playing .now-playing__title'), EMBER.title);

    await clickControl(app, waitFor, 'button', 'Stop wallpaper', { within: '.now-playing' });
    await waitFor(() => (screenShows(EMBER) ? undefined : true), { what: 'the wallpaper stopped' });
    await clickControl(app, waitFor, 'button', 'Apply wallpaper', { within: '.now-playing' });
    await waitFor(() => (screenShows(EMBER) ? true : undefined), { timeoutMs: 15000, what: 'the wallpaper back' });
    await screenshot('now-playing');

    await clickControl(app, waitFor, 'button', EMBER.title, { within: '.video-grid' });
    await waitFor(async () => ((await dialogName()) === EMBER.title ? true : undefined), { what: 'the detail again' });
  });

  test('Remove download asks first, then stops the wallpaper and deletes the file', async () => {
    await clickControl(app, waitFor, 'button', 'Remove download', { within: CARD(EMBER.id) });
    await waitFor(() => find(app, 'alertdialog', /^Remove download\?/).then((el) => el ?? undefined), { what: 'the confirmation' });
    await clickControl(app, waitFor, 'button', 'Remove', { within: '.video-detail__confirm' });

    await waitFor(() => find(app, 'button', /^Download & Set Wallpaper/, { within: CARD(EMBER.id) }).then((el) => el ?? undefined),
      { what: 'the video no longer downloaded' });
    await waitFor(() => (cachedFiles(EMBER.id).length === 0 ? true : undefined), { what: 'the file gone' });
    await waitFor(() => (screenShows(EMBER) ? undefined : true), { what: 'the wallpaper gone' });

    await press(app, KEYS.Escape);
    await waitFor(async () => ((await dialogName()) === null ? true : undefined), { what: 'the detail closed' });
  });
});
