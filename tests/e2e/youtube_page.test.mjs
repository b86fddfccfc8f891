// The YouTube page as a person uses it, against the stand-in video service:
// paste a link, which is looked up, saved and set as the wallpaper at once;
// stop and restart it and set the volume from the now-playing bar; stop and
// set it again from its detail; remove it; a video the service will
// not embed is saved but says so under the field.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { appDataDir, startAppForFile, waitFor } from './lib/app.mjs';
import { screenColour } from './lib/clips.mjs';
import { clickControl, find, KEYS, press } from './lib/person.mjs';

const ARTIFACTS = path.resolve('tests/e2e/artifacts');
// Stand-in ids (tests/fixtures/server/youtube.mjs), their oEmbed titles and the flat colours of their clips.
const BLUE = { id: 'blueLake001', title: 'Blue lake', rgb: [30, 80, 180] };
const NOT_EMBEDDABLE = { id: 'error150abc', title: 'Not embeddable' };
const NOT_EMBEDDABLE_TEXT = 'この動画は埋め込み再生が制限されているため壁紙として使用できません。';
const CHANNEL = 'Nolu stand-in channel';
const link = (id) => `https://youtube.nolu.test:8443/watch?v=${id}`;
// Screen spots the main window leaves free.
const SPOTS = [[30, 300], [1890, 300], [1890, 600]];
const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

let app;

const near = (rgb, target, tolerance = 50) => target.every((v, i) => Math.abs(v - rgb[i]) <= tolerance);
const screenShows = (clip) => SPOTS.every(([x, y]) => near(screenColour(x, y), clip.rgb));

async function screenshot(name) {
  fs.writeFileSync(path.join(ARTIFACTS, `youtube-page-${name}-page.png`), await app.screenshot());
  execFileSync('import', ['-silent', '-window', 'root', path.join(ARTIFACTS, `youtube-page-${name}-screen.png`)],
    { timeout: 15000 });
}

const text = (selector) => app.execute(
  'const el = document.querySelector(arguments[0]); return el ? el.textContent.replace(/\\s+/g, " ").trim() : null;',
  [selector]);
const dialogName = () => app.execute(
  'const d = document.querySelector("[role=dialog]"); return d ? d.getAttribute("aria-label") : null;');
// A value of the settings file, which keeps each one as JSON text.
function storedSetting(key) {
  const file = path.join(appDataDir(), 'settings.json');
  const stored = fs.existsSync(file) && JSON.parse(fs.readFileSync(file, 'utf8'))[key];
  return stored ? JSON.parse(stored) : undefined;
}
const saved = () => storedSetting('nolu:youtubeVideos') ?? [];
// A failed wait says what the page showed.
async function until(what, check, timeoutMs = 10000) {
  try {
    await waitFor(async () => ((await check()) ? true : undefined), { timeoutMs, what });
  } catch (error) {
    const page = await app.execute(`const p = document.querySelector('.youtube-page');
      return { page: p ? p.innerText : null, dialog: document.querySelector('[role=dialog]')?.innerText ?? null,
        toasts: [...document.querySelectorAll('.toast')].map((t) => t.innerText) };`);
    throw new Error(`${error.message}; the page showed ${JSON.stringify(page)}`, { cause: error });
  }
}
const control = (role, name, within) =>
  waitFor(() => find(app, role, name, { within }).then((el) => el ?? undefined), { what: `the ${role} "${name}"` });

// Types into the link field as a person does, key by key.
async function paste(url) {
  const field = await app.driver.cmd('POST', '/element', { using: 'css selector', value: 'input[aria-label="YouTube URL"]' });
  await app.driver.cmd('POST', `/element/${field[ELEMENT_KEY]}/value`, { text: url });
}

startAppForFile((started) => { app = started; });

describe('the YouTube page', () => {
  test('a pasted link is looked up, saved and plays behind the page at once', async () => {
    await clickControl(app, waitFor, 'link', 'YouTube');
    await until('the empty page', async () => (await text('.youtube-page .library__empty')) === 'Paste a YouTube URL above to get started');

    await paste(`  ${link(BLUE.id)}`);
    await clickControl(app, waitFor, 'button', 'Add & Set Wallpaper');
    // The detail opens on the new item, titled by the look-up.
    await until('the detail of the new item', async () => (await dialogName()) === BLUE.title, 30000);
    assert.ok(await find(app, 'link', CHANNEL, { within: '[role=dialog]' }), 'the channel link');
    await until('the picture behind the page', () => screenShows(BLUE), 30000);
    await control('button', 'Remove Wallpaper', '[role=dialog]');
    assert.equal(await text('.yt-detail__playing'), 'Playing as Wallpaper');
    await screenshot('detail');

    await until('the item saved', () => saved().length === 1);
    const [item] = saved();
    assert.equal(item.id, `yt:${BLUE.id}`);
    assert.equal(item.url, link(BLUE.id), 'the link as the page keeps it, without the blanks');
    assert.equal(item.channelName, CHANNEL);
    assert.ok(!Number.isNaN(Date.parse(item.addedAt)), item.addedAt);

    await press(app, KEYS.Escape);
    await until('the detail closed', async () => (await dialogName()) === null);
    assert.ok(await find(app, 'button', `${BLUE.title} (active wallpaper)`, { within: '.video-grid' }));
    await screenshot('list');
  });

  test('the now-playing bar stops and restarts it, and its slider sets the volume', async () => {
    await clickControl(app, waitFor, 'button', 'Stop wallpaper', { within: '.now-playing' });
    await until('the wallpaper stopped', () => !screenShows(BLUE), 15000);
    await clickControl(app, waitFor, 'button', 'Apply wallpaper', { within: '.now-playing' });
    await until('the picture back behind the page', () => screenShows(BLUE), 30000);

    // A click a quarter of the way along the slider.
    const SLIDER = '.now-playing input[aria-label="Volume"]';
    const slider = await app.driver.cmd('POST', '/element', { using: 'css selector', value: SLIDER });
    const width = await app.execute('return document.querySelector(arguments[0]).getBoundingClientRect().width', [SLIDER]);
    await app.driver.cmd('POST', '/actions', {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
        { type: 'pointerMove', duration: 0, origin: slider, x: -Math.round(width / 4), y: 0 },
        { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] }],
    });
    const chosen = Number(await app.execute('return document.querySelector(arguments[0]).value', [SLIDER]));
    assert.ok(chosen > 5 && chosen < 45, `the slider at ${chosen}`);
    await until(`the volume ${chosen / 100} stored`, () => storedSetting('nolu:volume') === chosen / 100);
    await screenshot('bar');
  });

  test('its detail stops the wallpaper and sets it again', async () => {
    await clickControl(app, waitFor, 'button', `${BLUE.title} (active wallpaper)`, { within: '.video-grid' });
    await clickControl(app, waitFor, 'button', 'Remove Wallpaper', { within: '[role=dialog]' });
    await until('the wallpaper stopped', () => !screenShows(BLUE), 15000);
    await clickControl(app, waitFor, 'button', 'Set as Wallpaper', { within: '[role=dialog]' });
    await control('button', 'Remove Wallpaper', '[role=dialog]');
    await until('the picture back behind the page', () => screenShows(BLUE), 30000);
  });

  test('Remove video asks first, then stops the wallpaper and empties the list', async () => {
    await clickControl(app, waitFor, 'button', 'Remove video', { within: '[role=dialog]' });
    await control('alertdialog', /^Remove video\?/);
    await clickControl(app, waitFor, 'button', 'Remove', { within: '.yt-detail__confirm' });
    await until('the detail closed', async () => (await dialogName()) === null);
    await until('the wallpaper stopped', () => !screenShows(BLUE), 15000);
    await until('the list empty', async () => (await text('.youtube-page .library__empty')) !== null);
    await until('the item gone from the settings', () => saved().length === 0);
  });

  test('a video the service will not embed is saved, and the page says so with a way to the browser', async () => {
    await paste(link(NOT_EMBEDDABLE.id));
    await press(app, '\uE007'); // Enter
    await until('the not-embeddable text', async () => (await text('.youtube-page__error')) === NOT_EMBEDDABLE_TEXT, 40000);
    assert.ok(await find(app, 'button', 'YouTube で開く'));
    assert.equal(await dialogName(), null);
    await until('the item saved', () => saved().map((i) => i.id).join() === `yt:${NOT_EMBEDDABLE.id}`);
    await screenshot('not-embeddable');
  });
});
