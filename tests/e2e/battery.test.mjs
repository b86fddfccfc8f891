// The wallpaper on battery: a change in the power-supply folder hides or
// mutes it as the setting says, and plugging in brings it back.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { startApp, waitFor } from './lib/app.mjs';
import { fakePowerSupply } from './lib/power.mjs';
import { cacheClip, playCachedClip } from './helpers/wallpaper.mjs';

test('unplugging hides and mutes the wallpaper; with "Keep playing" it only mutes', async () => {
  const power = fakePowerSupply();
  cacheClip();
  const app = await startApp({ env: { ...process.env, ...power.env } });
  try {
    // What the wallpaper page hears of its sound.
    await app.switchToWindow('wallpaper');
    await app.waitForBridge();
    assert.equal(await app.executeAsync(`
      const done = arguments[0];
      window.__audio = [];
      window.__NOLU_IPC__.listen('set-wallpaper-audio', (e) => window.__audio.push(e.payload)).then(() => done(true));`), true);
    const lastAudio = async () => {
      await app.switchToWindow('wallpaper');
      return app.execute('return window.__audio.at(-1) || null');
    };
    const visible = async () => {
      await app.switchToWindow('main');
      return (await app.invoke('plugin:window|is_visible', { label: 'wallpaper' })).value;
    };
    const waitVisible = (want, what) => waitFor(async () => ((await visible()) === want) || undefined, { what });
    const waitMuted = (want, what) => waitFor(async () => {
      const a = await lastAudio();
      return a && a.muted === want ? a : undefined;
    }, { what });

    await playCachedClip(app);
    await waitVisible(true, 'the wallpaper shown');

    power.unplug();
    await waitVisible(false, 'the wallpaper hidden on battery');
    await waitMuted(true, 'the wallpaper muted on battery');
    power.plugIn();
    await waitVisible(true, 'the wallpaper back on AC');
    await waitMuted(false, 'the sound back on AC');

    // The user picks "Keep playing" in the settings.
    await app.switchToWindow('main');
    await app.click('a[href="/settings"]');
    await app.click('button[aria-label="Battery behavior"]');
    await app.click('[role="listbox"] [role="option"]:nth-child(2)');
    await waitFor(async () => (await app.execute(
      'return document.querySelector(\'button[aria-label="Battery behavior"]\').textContent')) === 'Keep playing' || undefined,
    { what: 'the behaviour chosen' });

    power.unplug();
    await waitMuted(true, 'the wallpaper muted on battery again');
    assert.equal(await visible(), true, 'kept playing on battery');
  } finally {
    await app.close();
    power.remove();
  }
});
