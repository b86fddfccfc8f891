// System-wide key chords: key grabs on the X root window.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import fs from 'node:fs';
import path from 'node:path';

import { appDataDir, startApp, waitFor } from './lib/app.mjs';
import { holdGrab, xdotool } from './helpers/x11.mjs';

// The app's own registration starts by dropping every grab: the user here has
// one chord of their own, and the test waits until the app holds it before
// it takes its own chords.
const APP_CHORD = 'Ctrl+Alt+Shift+F12';
function seedUserShortcuts() {
  fs.mkdirSync(appDataDir(), { recursive: true });
  const map = { playPause: '', prevTrack: '', nextTrack: '', toggleMute: '', volumeUp: '', volumeDown: '', toggleWallpaper: '',
    openOverlay: '', bypassOverlay: '', toggleMainWindow: APP_CHORD, frameWindows: '' };
  fs.writeFileSync(path.join(appDataDir(), 'settings.json'), JSON.stringify({ 'nolu:shortcuts:v2': JSON.stringify(map) }));
}

async function mainWindow() {
  seedUserShortcuts();
  const app = await startApp();
  await app.switchToWindow('main');
  await app.waitForBridge();
  await app.executeAsync(`
    const done = arguments[0];
    window.__shortcuts = [];
    window.__NOLU_IPC__.listen('global-shortcut', (e) => window.__shortcuts.push(e.payload))
      .then(() => done(true));`);
  await waitFor(async () => {
    const held = await app.invoke('plugin:global_shortcut|is_registered', { shortcut: APP_CHORD });
    return held.value === true || undefined;
  }, { what: "the app's own shortcuts registered" });
  return app;
}

const events = (app) => app.execute('return window.__shortcuts.map((p) => p.shortcut + " " + p.state)');

test('a registered chord fires once per press, held or with NumLock on, and stops when unregistered', async () => {
  const app = await mainWindow();
  try {
    const call = (op, args) => app.invoke(`plugin:global_shortcut|${op}`, args);
    assert.deepEqual(await call('register', { shortcuts: ['CommandOrControl+Shift+K', 'CmdOrCtrl+Alt+Shift+Space'] }),
      { ok: true, value: null });
    assert.deepEqual(await call('is_registered', { shortcut: 'Ctrl+Shift+K' }), { ok: true, value: true });

    xdotool('key', 'ctrl+shift+k');
    xdotool('key', 'Num_Lock');
    xdotool('key', 'ctrl+shift+k');
    xdotool('key', 'Num_Lock');
    xdotool('key', 'ctrl+alt+shift+space');
    const expected = [
      'CommandOrControl+Shift+K Pressed', 'CommandOrControl+Shift+K Released',
      'CommandOrControl+Shift+K Pressed', 'CommandOrControl+Shift+K Released',
      'CmdOrCtrl+Alt+Shift+Space Pressed', 'CmdOrCtrl+Alt+Shift+Space Released',
    ];
    // The last chord comes last, so once it is in every earlier press is too.
    const got = await waitFor(async () => {
      const e = await events(app);
      return e.length >= expected.length ? e : undefined;
    }, { what: 'six shortcut events' }).catch(async (e) => {
      throw new Error(`${e.message}; got ${JSON.stringify(await events(app))}, registered: ${JSON.stringify(await call('is_registered', { shortcut: 'Ctrl+Shift+K' }))}`);
    });
    assert.deepEqual(got, expected);


    const eventsOnceThere = (count, what) => waitFor(async () => {
      const e = await events(app);
      return e.length >= count ? e : undefined;
    }, { what });

    // The same chord again, spelt otherwise: it replaces the first; held
    // down long enough to repeat, it is still one press.
    assert.deepEqual(await call('register', { shortcuts: ['Control+Shift+k'] }), { ok: true, value: null });
    xdotool('keydown', 'ctrl+shift+k', 'sleep', '1.5', 'keyup', 'ctrl+shift+k');
    const held = await eventsOnceThere(expected.length + 2, 'the held chord');
    assert.deepEqual(held.slice(expected.length), ['Control+Shift+k Pressed', 'Control+Shift+k Released']);

    // Unregistered (in either spelling): its press goes nowhere, while the
    // next chord still arrives.
    assert.deepEqual(await call('unregister', { shortcuts: ['CommandOrControl+Shift+K'] }), { ok: true, value: null });
    assert.deepEqual(await call('is_registered', { shortcut: 'Ctrl+Shift+K' }), { ok: true, value: false });
    xdotool('key', 'ctrl+shift+k');
    xdotool('key', 'ctrl+alt+shift+space');
    const after = await eventsOnceThere(held.length + 2, 'the events of the last chord');
    assert.deepEqual(after.slice(held.length),
      ['CmdOrCtrl+Alt+Shift+Space Pressed', 'CmdOrCtrl+Alt+Shift+Space Released']);
    assert.deepEqual(await call('unregister_all'), { ok: true, value: null });
  } finally {
    await app.close();
  }
});

test('a chord another program holds is refused until it lets go', async () => {
  const other = await holdGrab('j', 'ctrl+alt');
  assert.equal(other.state, 'grabbed');
  const app = await mainWindow();
  try {
    const call = (op, args) => app.invoke(`plugin:global_shortcut|${op}`, args);
    assert.deepEqual(await call('register', { shortcuts: ['Ctrl+Alt+J'] }), {
      ok: false, error: 'the shortcut Ctrl+Alt+J is already taken by another program',
    });
    assert.deepEqual(await call('is_registered', { shortcut: 'Ctrl+Alt+J' }), { ok: true, value: false });

    await other.release();
    // The server drops the grabs when the other program's connection closes.
    await waitFor(async () => (await call('register', { shortcuts: ['Ctrl+Alt+J'] })).ok || undefined,
      { what: 'the chord to become free' });
    xdotool('key', 'ctrl+alt+j');
    await waitFor(async () => (await events(app)).includes('Ctrl+Alt+J Pressed') || undefined,
      { what: 'the Ctrl+Alt+J press' });
  } finally {
    await other.release().catch(() => {});
    await app.close();
  }
});
