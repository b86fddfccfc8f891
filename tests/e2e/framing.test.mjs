// Framing other programs' windows under a real window manager (openbox).
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { startApp, waitFor } from './lib/app.mjs';
import {
  maximize, startClient, waitForWindow, windowNamed, windows, workarea, xdotool,
} from './helpers/x11.mjs';

// 15 % of the usable screen off each side (on the bare 1920 x 1080 screen of
// scripts/e2e.sh: 1344 x 756 at 288, 162).
function paddedArea() {
  const s = workarea();
  const h = (s.width * 15) / 100;
  const v = (s.height * 15) / 100;
  return { x: s.x + h, y: s.y + v, width: s.width - 2 * h, height: s.height - 2 * v };
}

function inside(w, a) {
  return w.x >= a.x && w.y >= a.y && w.x + w.width <= a.x + a.width && w.y + w.height <= a.y + a.height;
}

function geometry(w) {
  return { x: w.x, y: w.y, width: w.width, height: w.height };
}

test('frame_active_space_windows fits the eligible windows into the padded frame', async () => {
  const clients = [];
  let app;
  try {
    const start = (cmd, name, geo) => clients.push(startClient(cmd, ['-name', name, '-geometry', geo]));
    start('xterm', 'frame-big', '250x70+0+0');        // larger than the frame
    start('xclock', 'frame-corner', '300x300+1700+850'); // sticks out of the screen
    start('xeyes', 'frame-inside', '200x150+600+400');  // fits already
    start('xterm', 'frame-max', '80x24+100+100');       // will be maximized
    start('xclock', 'frame-min', '200x200+0+0');        // will be minimized
    start('xeyes', 'frame-away', '300x300+0+0');        // will be on another desktop
    for (const name of ['frame-big', 'frame-corner', 'frame-inside', 'frame-max', 'frame-min', 'frame-away'])
      await waitForWindow(name);

    maximize(windowNamed('frame-max').id);
    await waitForWindow('frame-max', (w) => w.maximized, 'frame-max maximized');
    xdotool('windowminimize', windowNamed('frame-min').id);
    await waitForWindow('frame-min', (w) => w.hidden, 'frame-min minimized');
    xdotool('set_desktop_for_window', windowNamed('frame-away').id, 1);
    await waitForWindow('frame-away', (w) => w.desktop === 1, 'frame-away on desktop 1');

    app = await startApp();
    await app.switchToWindow('main');
    await app.waitForBridge();
    const main = () => windows().find((w) => w.class === 'Nolu');
    await waitFor(main, { what: 'the main window managed' });
    const untouched = ['frame-inside', 'frame-min', 'frame-away'];
    const before = Object.fromEntries(untouched.map((n) => [n, geometry(windowNamed(n))]));

    // Three others and our main window (820 high, taller than the frame) change;
    // the fitting, minimized and other-desktop windows are left alone.
    const first = await app.invoke('frame_active_space_windows', { paddingHPct: 15, paddingVPct: 15 });
    assert.deepEqual(first, { ok: true, value: { reshaped: 4, skipped: 3 } });

    const framed = () => [...['frame-big', 'frame-corner', 'frame-max'].map(windowNamed), main()];
    const area = paddedArea();
    await waitFor(() => framed().every((w) => inside(w, area)), { what: 'the framed windows inside the padded frame' })
      .catch((e) => assert.fail(`${e.message}: ${JSON.stringify(framed())}`));
    assert.equal(windowNamed('frame-max').maximized, false);
    for (const n of untouched) assert.deepEqual(geometry(windowNamed(n)), before[n], n);
    assert.equal(windowNamed('frame-min').hidden, true);
    assert.equal(windowNamed('frame-away').desktop, 1);

    // Everything fits now, terminals with their character-cell sizes too.
    const second = await app.invoke('frame_active_space_windows', { paddingHPct: 15, paddingVPct: 15 });
    assert.deepEqual(second, { ok: true, value: { reshaped: 0, skipped: 6 } });
  } finally {
    if (app) await app.close();
    for (const c of clients) c.kill();
  }
});

test('the accessibility permission is always there on X11', async () => {
  const app = await startApp();
  try {
    await app.switchToWindow('main');
    assert.deepEqual(await app.invoke('check_accessibility_permission'), { ok: true, value: true });
    assert.deepEqual(await app.invoke('request_accessibility_permission'), { ok: true, value: true });
  } finally {
    await app.close();
  }
});
