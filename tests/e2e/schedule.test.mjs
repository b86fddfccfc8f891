// The schedule and the Base as a person sets them up in the real app: an entry
// made from a template is listed, stored and shown on the home page; the Base
// editor, opened from the Settings page, pins a video as the Base and the
// Settings page says so.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { appDataDir, startAppForFile, waitFor } from './lib/app.mjs';
import { clickControl, find } from './lib/person.mjs';

const ARTIFACTS = path.resolve('tests/e2e/artifacts');
const LAKE = { id: 'lake-dawn', title: 'Lake at Dawn' };
const EMBER = { id: 'ember-glow', title: 'Ember Glow' };

let app;

// Once the page's images are in and two frames have been drawn.
async function screenshot(name) {
  await waitFor(() => app.execute(
    'return [...document.images].every((i) => i.complete) || undefined'), { what: 'the images loaded' });
  await app.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));');
  fs.writeFileSync(path.join(ARTIFACTS, `schedule-${name}.png`), await app.screenshot());
}

// A stored record of settings.json (each value is kept there as JSON text).
function stored(key) {
  const file = path.join(appDataDir(), 'settings.json');
  if (!fs.existsSync(file)) return undefined;
  const text = JSON.parse(fs.readFileSync(file, 'utf8'))[key];
  return text === undefined ? undefined : JSON.parse(text);
}

const text = (selector) => app.execute(
  'const el = document.querySelector(arguments[0]); return el ? el.textContent.replace(/\\s+/g, " ").trim() : null;',
  [selector]);
const shown = (role, name, within) => waitFor(
  () => find(app, role, name, { within }).then((el) => el ?? undefined),
  { what: `the ${role} "${name}"` });
const heading = (name) => waitFor(() => app.execute(
  'return [...document.querySelectorAll("h1, h2")].some((h) => h.textContent.trim() === arguments[0]) || undefined',
  [name]), { what: `the heading "${name}"` });
const dialogTitle = () => app.execute(
  'const d = document.querySelector("[role=dialog] h2"); return d ? d.textContent.trim() : null;');
const dialogIs = (title) => waitFor(async () => ((await dialogTitle()) === title ? true : undefined),
  { what: `the dialog "${title}"` });

startAppForFile((started) => { app = started; });

describe('the schedule', () => {
  test('an entry made from a template appears in the list and is stored', async () => {
    await clickControl(app, waitFor, 'link', 'Schedule');
    await heading('Start from a template');
    await shown('button', /^Before bed/);
    await screenshot('page-templates');

    await clickControl(app, waitFor, 'button', /^Morning start/);
    await dialogIs('Edit schedule');
    await screenshot('editor');
    await clickControl(app, waitFor, 'button', 'Choose a video', { within: '[role=dialog]' });
    await dialogIs('Select a video');
    // The catalog may still be on its way.
    await clickControl(app, waitFor, 'button', LAKE.title, { within: '[role=dialog]' });
    await dialogIs('Edit schedule');
    await shown('button', new RegExp(`${LAKE.title}.*Click to change`), '[role=dialog]');
    await screenshot('editor-filled');
    await clickControl(app, waitFor, 'button', 'Save', { within: '[role=dialog]' });

    await waitFor(async () => ((await dialogTitle()) === null ? true : undefined), { what: 'the editor closed' });
    const row = await shown('button', /07:00.*Morning start.*Lake at Dawn/, '.schedule-list');
    assert.ok(row);
    assert.equal(await text('.schedule-row__duration'), '30 min');
    await screenshot('page-list');

    const entries = await waitFor(() => stored('nolu:scheduleConfig')?.entries, { what: 'the schedule stored' });
    assert.equal(entries.length, 1);
    assert.deepEqual(
      (({ time, durationMinutes, videoMode, singleVideoId, displayMode, weekdays, enabled, label }) =>
        ({ time, durationMinutes, videoMode, singleVideoId, displayMode, weekdays, enabled, label }))(entries[0]),
      { time: '07:00', durationMinutes: 30, videoMode: 'single', singleVideoId: LAKE.id, displayMode: 'wallpaper',
        weekdays: [0, 1, 2, 3, 4, 5, 6], enabled: true, label: 'Morning start' });
  });

  test('the entry is among the coming schedules on the home page, whose card leads back', async () => {
    await clickControl(app, waitFor, 'link', 'Home');
    await shown('link', /^Schedule.*07:00.*Morning start.*Lake at Dawn.*Wallpaper · 30 ?min/);
    await screenshot('home-card');
    await clickControl(app, waitFor, 'link', /^Schedule.*Morning start/);
    await shown('button', /07:00.*Morning start.*Lake at Dawn/, '.schedule-list');
  });

  test('the entry\'s switch turns it off in the store', async () => {
    await clickControl(app, waitFor, 'switch', 'Toggle Morning start');
    await waitFor(() => (stored('nolu:scheduleConfig')?.entries[0].enabled === false ? true : undefined),
      { what: 'the entry stored as off' });
    assert.equal(await dialogTitle(), null);
  });
});

describe('the Base', () => {
  test('the Base editor pins a video, and the Settings page\'s Base card shows it', async () => {
    await clickControl(app, waitFor, 'link', 'Settings');
    await heading('Base');
    await waitFor(async () => ((await text('.base-summary__mode')) === 'Circadian' ? true : undefined),
      { what: 'the card in mode Circadian' });
    await clickControl(app, waitFor, 'button', 'Edit', { within: '.base-summary' });
    await dialogIs('Edit Base');
    await screenshot('base-editor');

    await clickControl(app, waitFor, 'button', 'Base mode', { within: '[role=dialog]' });
    await clickControl(app, waitFor, 'option', /^Single/);
    await clickControl(app, waitFor, 'button', 'Choose a video', { within: '[role=dialog]' });
    await dialogIs('Select a Base video');
    await clickControl(app, waitFor, 'button', EMBER.title, { within: '[role=dialog]' });
    await dialogIs('Edit Base');
    await shown('button', new RegExp(`${EMBER.title}.*Click to change`), '[role=dialog]');
    await screenshot('base-editor-single');
    await clickControl(app, waitFor, 'button', 'Close', { within: '[role=dialog]' });

    await waitFor(async () => ((await text('.base-summary__mode')) === 'Single' ? true : undefined),
      { what: 'the card in mode Single' });
    assert.equal(await text('.base-summary__detail'), EMBER.title);
    await screenshot('settings-base-card');
    const base = await waitFor(() => (stored('nolu:ambientConfig')?.mode === 'single' ? stored('nolu:ambientConfig') : undefined),
      { what: 'the Base stored' });
    assert.equal(base.singleVideoId, EMBER.id);
    assert.equal(base.enabled, true);
    // The engine follows the stored Base: with the wallpaper off it only selects the video.
    await waitFor(async () => ((await text('.now-playing .now-playing__title')) === EMBER.title ? true : undefined),
      { what: 'the Base video selected' });
  });
});
