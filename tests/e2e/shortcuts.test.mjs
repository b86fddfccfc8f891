// The global shortcuts as a person uses them: a chord toggles the wallpaper,
// and a chord recorded in the settings frames another program's window.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { startApp, waitFor } from './lib/app.mjs';
import { cacheClip, playCachedClip } from './helpers/wallpaper.mjs';
import { startClient, waitForWindow, workarea, xdotool } from './helpers/x11.mjs';

// 15 % of the usable screen off each side: the default paddings.
function paddedArea() {
  const s = workarea();
  const h = (s.width * 15) / 100;
  const v = (s.height * 15) / 100;
  return { x: s.x + h, y: s.y + v, width: s.width - 2 * h, height: s.height - 2 * v };
}
const inside = (w, a) => w.x >= a.x - 1 && w.y >= a.y - 1 && w.x + w.width <= a.x + a.width + 1
  && w.y + w.height <= a.y + a.height + 1;

test('a chord toggles the wallpaper; a recorded chord frames a window', async () => {
  cacheClip();
  const xterm = startClient('xterm', ['-name', 'frame-by-key', '-geometry', '250x70+0+0']);
  const app = await startApp();
  try {
    await playCachedClip(app);

    const registered = async (chord) => (await app.invoke('plugin:global_shortcut|is_registered', { shortcut: chord })).value;
    const active = () => app.execute('return window.__NOLU_TEST__.state().wallpaperActive');
    await waitFor(async () => (await registered('CmdOrCtrl+Alt+Shift+W')) || undefined, { what: 'the default chords held' });

    xdotool('key', 'ctrl+alt+shift+w');
    await waitFor(async () => (await active()) === false || undefined, { what: 'the wallpaper off by its chord' });
    xdotool('key', 'ctrl+alt+shift+w');
    await waitFor(async () => (await active()) === true || undefined, { what: 'the wallpaper on again by its chord' });

    // Record a chord for Frame Windows in the settings; the chords rest meanwhile.
    await app.click('a[href="/settings"]');
    await app.click('[data-action="frameWindows"]');
    await waitFor(async () => (await registered('CmdOrCtrl+Alt+Shift+W')) === false || undefined,
      { what: 'the chords let go while recording' });
    xdotool('search', '--onlyvisible', '--name', '^Nolu$', 'windowactivate', '--sync');
    xdotool('key', 'ctrl+alt+shift+f');
    const recorded = () => app.execute('return document.querySelector(\'[data-action="frameWindows"]\').textContent');
    await waitFor(async () => (await recorded()) === 'Ctrl+Alt+Shift+F' || undefined, { what: 'the chord recorded' });
    await waitFor(async () => (await registered('Ctrl+Alt+Shift+F')) || undefined, { what: 'the new chord held' });
    assert.equal(await registered('CmdOrCtrl+Alt+Shift+W'), true, 'the others held again');

    const area = paddedArea();
    assert.equal(inside(await waitForWindow('frame-by-key'), area), false, 'the xterm starts outside the frame');
    xdotool('key', 'ctrl+alt+shift+f');
    await waitForWindow('frame-by-key', (w) => inside(w, area), 'the xterm framed by the chord');
  } finally {
    xterm.kill();
    await app.close();
  }
});
