// The native player of the real app: a clip behind the transparent wallpaper
// page, looping without end, and a second clip crossfading in.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { appDataDir, startApp, waitFor } from './lib/app.mjs';
import { looksLike, makeClip, screenColour } from './lib/clips.mjs';

let app;
let videos;
const clips = {};

// Corners of the screen that no other window of the app covers.
const SPOTS = [[40, 1000], [1860, 1000], [1860, 400]];

async function call(cmd, args = {}) {
  await app.switchToWindow('wallpaper');
  return app.invoke(cmd, args);
}
async function ok(cmd, args = {}) {
  const r = await call(cmd, args);
  assert.ok(r.ok, `${cmd}: ${r.error}`);
  return r.value;
}
function screenShows(colour) {
  return SPOTS.every(([x, y]) => looksLike(screenColour(x, y), colour));
}

before(async () => {
  videos = path.join(appDataDir(), 'videos');
  fs.mkdirSync(videos, { recursive: true });
  clips.red = makeClip(path.join(videos, 'red.mp4'), { codec: 'h264', colour: 'red', seconds: 3 }).file;
  clips.blue = makeClip(path.join(videos, 'blue.mp4'), { codec: 'hevc', colour: 'blue', seconds: 3 }).file;
  app = await startApp();
  await app.switchToWindow('wallpaper');
  await app.waitForBridge();
  // Whatever the page draws, its own background stays clear.
  await app.execute(`document.documentElement.style.background = 'transparent';
    document.body.style.background = 'transparent'; return true;`);
});
after(async () => { await app?.close(); });

describe('errors', () => {
  const cases = [
    ['native_player_play', { windowLabel: 'bypass-hint' }, 'native player not set up for bypass-hint'],
    ['native_player_get_status', {}, 'native player not set up for wallpaper'],
    ['native_player_load', { path: '/etc/hostname' }, 'path outside of wallpaper cache'],
    ['native_player_load_url', { url: 'http://media.nolu.test/a.mp4' },
      'invalid fetch URL: http fetch not allowed'],
  ];
  for (const [cmd, args, error] of cases) {
    test(`${cmd} ${JSON.stringify(args)} answers "${error}"`, async () => {
      if (cmd === 'native_player_load' || cmd === 'native_player_load_url') await ok('native_player_setup');
      assert.deepEqual(await call(cmd, args), { ok: false, error });
      await ok('native_player_teardown');
    });
  }
});

describe('the wallpaper plays under its page', () => {
  test('made transparent, set up, then sized to the screen', async () => {
    assert.equal(await ok('make_wallpaper_transparent'), null);
    assert.equal(await ok('native_player_setup'), null);
    await ok('plugin:window|set_position', { x: 0, y: 0, logical: true });
    await ok('plugin:window|show');
    // After setup: the layers follow the window's new size.
    await ok('plugin:window|set_size', { width: 1920, height: 1080, logical: true });
    assert.equal(await ok('raise_wallpaper_level'), null);
    assert.equal(await ok('set_join_all_spaces', { join: true, restoreFocusToLabel: 'main' }), null);
  });

  test('a clip loads paused and shows at once', async () => {
    assert.equal(await ok('native_player_load', { path: clips.red }), null);
    const status = await ok('native_player_get_status');
    assert.equal(status.has_item, true);
    assert.equal(status.paused, true);
    await waitFor(() => screenShows('red'), { timeoutMs: 10000, what: 'the red clip on screen' });
  });

  test('it plays, its time advances, and it loops at least three times', async () => {
    assert.equal(await ok('native_player_play'), null);
    // A loop crossfades into the copy shortly before the end, so the time
    // steps back by less than the clip's length: sampled through the driver,
    // samples a busy machine spaces apart hide that step. In the page a
    // sample takes milliseconds, and only a loop steps back half a second.
    const seen = await app.executeAsync(`
      const done = arguments[arguments.length - 1];
      const deadline = Date.now() + 30000;
      const times = [];
      let last = -1, loops = 0, advanced = 0;
      (async () => {
        while (!(loops >= 3 && advanced >= 10) && Date.now() < deadline) {
          const s = await window.__NOLU_IPC__.invoke('native_player_get_status', {});
          if (!s.has_item) throw new Error('no item');
          if (s.current_time < last - 0.5) loops += 1;
          else if (s.current_time > last) advanced += 1;
          last = s.current_time;
          times.push(Math.round(s.current_time * 10) / 10);
          await new Promise((r) => setTimeout(r, 50));
        }
        return { loops, advanced, times: times.slice(-30) };
      })().then(done, (e) => done({ error: String(e) }));`, [], 40000);
    assert.ok(seen.loops >= 3 && seen.advanced >= 10, `three loops: ${JSON.stringify(seen)}`);
    const debug = await ok('native_player_get_debug_state');
    assert.equal(debug.current_source, clips.red);
    assert.equal(debug.slots[1 - debug.active_slot].source, clips.red);  // the reserve copy
    assert.ok(screenShows('red'));
  });

  test('a second clip crossfades in and play answers once it is on screen', async () => {
    assert.equal(await ok('native_player_load', { path: clips.blue }), null);
    const waiting = await ok('native_player_get_debug_state');
    assert.equal(waiting.pending_slot, 1 - waiting.active_slot);
    assert.ok(screenShows('red'));  // it waits, nearly transparent, for play

    assert.equal(await ok('native_player_play'), null);
    const after = await ok('native_player_get_debug_state');
    assert.equal(after.current_source, clips.blue);
    assert.equal(after.pending_slot, null);
    assert.equal(after.crossfading, false);
    assert.equal(after.active_slot, waiting.pending_slot);
    await waitFor(() => screenShows('blue'), { timeoutMs: 5000, what: 'the blue clip on screen' });
    await waitFor(async () => (await ok('native_player_get_status')).current_time > 0.5,
      { timeoutMs: 10000, what: 'the blue clip playing' });
  });

  test('a clip streamed from the deployment\'s own HTTPS server crossfades in', async () => {
    // Signed by the local server's private CA, which the local build trusts.
    const url = 'https://media.nolu.test:8443/videos/open-sky-h264.mp4';
    const gold = [216, 176, 32];
    const spots = [[30, 300], [1890, 300], [1890, 600]];
    assert.equal(await ok('native_player_load_url', { url }), null);
    assert.equal(await ok('native_player_play'), null);
    assert.equal((await ok('native_player_get_debug_state')).current_source, url);
    // It goes on by itself once enough of it has arrived.
    await waitFor(async () => (await ok('native_player_get_status')).current_time > 0.5,
      { timeoutMs: 15000, what: 'the streamed clip playing' });
    await waitFor(() => spots.every(([x, y]) => gold.every((v, i) => Math.abs(v - screenColour(x, y)[i]) <= 50)),
      { timeoutMs: 5000, what: 'the streamed clip on screen' });
  });

  test('teardown takes the video away', async () => {
    assert.equal(await ok('native_player_teardown'), null);
    await waitFor(() => SPOTS.every(([x, y]) => !looksLike(screenColour(x, y), 'blue')
      && screenColour(x, y).some((v, i) => Math.abs(v - [216, 176, 32][i]) > 50)),
      { timeoutMs: 5000, what: 'the video gone' });
    assert.deepEqual(await call('native_player_get_status'),
      { ok: false, error: 'native player not set up for wallpaper' });
  });
});
