// The app's life on a real desktop: the main window hidden by a close request
// and brought back by a second launch, a start at login, the tray icon with
// its panel and menu (trayer gives the X server a system tray), and power
// source changes read from a folder shaped like the kernel's.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { appBinary, startApp, waitFor } from './lib/app.mjs';
import { fakePowerSupply } from './lib/power.mjs';
import { appPids, runToEnd } from './lib/process.mjs';
import {
  chooseFromTrayMenu, clickTrayIcon, geometry, shownTitles, startTray, trayIcon, waitShown, x,
} from './lib/tray.mjs';

// Runs fn with the app started (through a wrapper that records its exit
// status and its standard error when asked), then makes sure the app has
// ended, so that the next launch is a first one again and not a reopen.
async function withApp({ args = [], env = {}, recordStatus = false } = {}, fn) {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'nolu-life-'));
  let binary = appBinary();
  if (recordStatus) {
    binary = path.join(out, 'nolu-wrapper.sh');
    fs.writeFileSync(binary,
      '#!/bin/sh\n"$NOLU_BIN" "$@" 2>>"$NOLU_E2E_OUT/stderr"\necho $? >"$NOLU_E2E_OUT/status"\n');
    fs.chmodSync(binary, 0o755);
  }
  const status = () => {
    const file = path.join(out, 'status');
    return fs.existsSync(file) ? fs.readFileSync(file, 'utf8').trim() || undefined : undefined;
  };
  const stderr = () => {
    const file = path.join(out, 'stderr');
    return fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '';
  };
  const app = await startApp({ binary, args, env: { ...process.env, NOLU_E2E_OUT: out, ...env } });
  try {
    await fn(app, status, stderr);
  } finally {
    await app.close();
    // The driver stops what it started; an app behind the wrapper may outlive it.
    const ended = () => appPids().length === 0 || undefined;
    await waitFor(ended, { timeoutMs: 10000, what: 'the app to end' }).catch(() => {
      for (const pid of appPids()) process.kill(pid, 'SIGTERM');
      return waitFor(ended, { timeoutMs: 10000, what: 'the app to end after SIGTERM' });
    });
    fs.rmSync(out, { recursive: true, force: true });
  }
}

// Collects every payload of event in the current page into window[store].
function collect(app, event, store) {
  return app.executeAsync(`
    const [event, store, done] = arguments;
    window[store] = [];
    window.__NOLU_IPC__.listen(event, (e) => window[store].push(e.payload))
      .then(() => done(true), (error) => done(String(error)));`, [event, store]);
}

function collected(app, store) {
  return app.execute(`return window[${JSON.stringify(store)}] || null`);
}

test('main is shown at start, hidden by a close request and shown again by a second launch', async () => {
  await withApp({}, async (app) => {
    await app.switchToWindow('main');
    await app.waitForBridge();
    await waitShown('Nolu', true);
    await app.execute('window.__lifeMarker = "kept"; return true;');

    await x('wmctrl', ['-c', 'Nolu', '-F']);
    await waitShown('Nolu', false);

    const second = await runToEnd(appBinary(), [], process.env);
    assert.equal(second.code, 0, second.stderr);
    await waitShown('Nolu', true);
    assert.equal(await app.execute('return window.__lifeMarker'), 'kept', 'the same page, not a new one');
  });
});

test('without a tray host setup says so once, and a second launch shows main even over the wallpaper', async () => {
  await withApp({ recordStatus: true }, async (app, status, stderr) => {
    await app.switchToWindow('wallpaper');
    assert.equal((await app.invoke('plugin:window|show')).ok, true);
    await waitFor(async () => (await x('xdotool', ['search', '--onlyvisible', '--name', '^Nolu Wallpaper$'])
      .catch(() => '')).trim() !== '' || undefined, { what: 'the wallpaper shown' });
    await x('wmctrl', ['-c', 'Nolu', '-F']);
    await waitShown('Nolu', false);

    const second = await runToEnd(appBinary(), [], process.env);
    assert.equal(second.code, 0, second.stderr);
    await waitShown('Nolu', true);
    const said = stderr().split('\n').filter((l) => l === '[nolu] tray icon not shown: no status-icon host on this screen');
    assert.equal(said.length, 1, stderr());
  });
});

test('an X error about a window that is not there leaves the app running', async () => {
  // The test build maps a window that does not exist as soon as it starts:
  // GDK's own handling would end the process there.
  await withApp({ recordStatus: true, env: { NOLU_TEST_X_ERROR: '1' } }, async (app, status, stderr) => {
    await app.switchToWindow('main');
    assert.equal((await app.invoke('get_power_source')).ok, true);
    assert.equal(status(), undefined, 'still running');
    assert.doesNotMatch(stderr(), /received an X Window System error/);
  });
});

test('started with --auto-launch the main window stays hidden until a reopen', async () => {
  await withApp({ args: ['--auto-launch'] }, async (app) => {
    await app.switchToWindow('main');
    // The page answers only once the setup step has run.
    assert.equal((await app.invoke('get_power_source')).ok, true);
    assert.equal((await shownTitles()).includes('Nolu'), false);

    const second = await runToEnd(appBinary(), [], process.env);
    assert.equal(second.code, 0, second.stderr);
    await waitShown('Nolu', true);
  });
});

test('the tray icon toggles the panel below it, and its menu shows, reloads and quits', async () => {
  const tray = await startTray();
  try {
    await withApp({ recordStatus: true }, async (app, status) => {
      await app.switchToWindow('main');
      await app.waitForBridge();
      const icon = await trayIcon();
      const click = (button) => clickTrayIcon(icon, button);
      const choose = (...keys) => chooseFromTrayMenu(icon, ...keys);

      // Left click: the panel hangs 6 pixels under the icon, inside the screen.
      await click(1);
      await waitShown('Nolu Panel', true);
      const panel = await geometry(['--onlyvisible', '--name', '^Nolu Panel$']);
      const screenWidth = Number((await x('xdotool', ['getdisplaygeometry'])).split(' ')[0]);
      const want = Math.min(Math.max(icon.x + icon.width / 2 - panel.width / 2, 8),
        Math.max(screenWidth - panel.width - 8, 8));
      assert.equal(panel.y, icon.y + icon.height + 6);
      assert.equal(panel.x, Math.trunc(want));
      await click(1);
      await waitShown('Nolu Panel', false);

      // Menu ids the menu does not hold reach the pages as "tray-menu-action".
      await app.switchToWindow('main');
      assert.equal(await collect(app, 'tray-menu-action', '__trayActions'), true);
      assert.deepEqual(await app.invoke('__test_tray_menu_event', { id: 'open_base' }), { ok: true, value: null });
      assert.deepEqual(await waitFor(async () => {
        const got = await collected(app, '__trayActions');
        return got && got.length > 0 ? got : undefined;
      }, { what: 'the tray-menu-action event' }), ['open_base']);

      // "Show Nolu" brings a closed main window back.
      await x('wmctrl', ['-c', 'Nolu', '-F']);
      await waitShown('Nolu', false);
      await choose('Down');
      await waitShown('Nolu', true);

      // "Reload Main Window" loads the page again.
      await app.execute('window.__lifeMarker = "before reload"; return true;');
      await choose('Down', 'Down');
      await waitFor(async () => (await app.execute('return window.__lifeMarker === undefined')) || undefined,
        { what: 'the main page to reload' });

      // "Quit" ends the program with code 0.
      await choose('Up');
      assert.equal(await waitFor(status, { timeoutMs: 20000, what: 'the app to end' }), '0');
    });
  } finally {
    await tray.stop();
  }
});

test('a change of power source reaches the pages as "power-source-changed"', async () => {
  const power = fakePowerSupply();
  try {
    await withApp({ env: power.env }, async (app) => {
      await app.switchToWindow('main');
      await app.waitForBridge();
      assert.deepEqual(await app.invoke('get_power_source'), { ok: true, value: 'ac' });
      assert.equal(await collect(app, 'power-source-changed', '__power'), true);

      power.unplug();
      await waitFor(async () => (await collected(app, '__power')).includes('battery') || undefined,
        { what: 'power-source-changed "battery"' });
      assert.deepEqual(await app.invoke('get_power_source'), { ok: true, value: 'battery' });

      power.plugIn();
      await waitFor(async () => (await collected(app, '__power')).includes('ac') || undefined,
        { what: 'power-source-changed "ac"' });
      assert.deepEqual(await collected(app, '__power'), ['battery', 'ac'], 'each change once');
    });
  } finally {
    power.remove();
  }
});
