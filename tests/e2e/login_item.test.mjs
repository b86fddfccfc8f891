// Start at login: the XDG autostart entry, read back by GLib's own launcher.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { appBinary, startApp, waitFor } from './lib/app.mjs';

// A link to the app from a folder whose name needs every kind of quoting.
function placeApp(dir) {
  const bin = path.join(dir, 'nolu');
  try {
    fs.linkSync(appBinary(), bin);
  } catch {
    fs.copyFileSync(appBinary(), bin);
    fs.chmodSync(bin, 0o755);
  }
  return bin;
}

test('the login item is enabled, read back and disabled; its Exec line starts the app', async () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'nolu-login-'));
  // (No "%": GLib looks for the program before it undoes the "%%" escape.)
  const dir = path.join(root, `it's "quoted" $HOME \\ (sure) & done`);
  fs.mkdirSync(dir);
  const bin = placeApp(dir);
  const entry = path.join(process.env.XDG_CONFIG_HOME, 'autostart', 'com.nolu.app.desktop');
  fs.rmSync(entry, { force: true });
  try {
    await useApp(bin, entry, root);
    await launchSavedEntry(bin, root);
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
});

async function useApp(bin, entry, root) {
  const app = await startApp({ binary: bin });
  try {
    await app.switchToWindow('main');
    const call = (op) => app.invoke(`plugin:autostart|${op}`);
    assert.deepEqual(await call('is_enabled'), { ok: true, value: false });
    assert.deepEqual(await call('enable'), { ok: true, value: null });
    assert.ok(fs.existsSync(entry));
    assert.deepEqual(await call('is_enabled'), { ok: true, value: true });
    fs.copyFileSync(entry, path.join(root, 'saved.desktop'));

    assert.deepEqual(await call('disable'), { ok: true, value: null });
    assert.equal(fs.existsSync(entry), false);
    assert.deepEqual(await call('is_enabled'), { ok: true, value: false });

    // Removed outside the app: it reads as disabled, and enabling again works.
    assert.deepEqual(await call('enable'), { ok: true, value: null });
    fs.rmSync(entry);
    assert.deepEqual(await call('is_enabled'), { ok: true, value: false });
  } finally {
    await app.close();
  }
}

// GLib parses the saved entry and starts what it names: a stand-in at the
// app's path records the arguments it got.
async function launchSavedEntry(bin, root) {
  fs.rmSync(bin);
  const out = path.join(root, 'argv');
  fs.writeFileSync(bin, '#!/bin/sh\nprintf \'%s\\0\' "$0" "$@" > "$NOLU_ARGV_OUT"\n', { mode: 0o755 });
  const launch = spawnSync('gio', ['launch', path.join(root, 'saved.desktop')], {
    env: { ...process.env, NOLU_ARGV_OUT: out }, encoding: 'utf8', timeout: 15000,
  });
  assert.equal(launch.status, 0, launch.stderr);
  const argv = await waitFor(() => (fs.existsSync(out) && fs.readFileSync(out, 'utf8')) || undefined,
    { what: 'the launched stand-in' });
  assert.deepEqual(argv.split('\0').slice(0, -1), [bin, '--auto-launch']);
}

test('the settings page switch writes the autostart entry and removes it', async () => {
  const entry = path.join(process.env.XDG_CONFIG_HOME, 'autostart', 'com.nolu.app.desktop');
  fs.rmSync(entry, { force: true });
  const app = await startApp();
  try {
    await app.switchToWindow('main');
    await app.click('nav a[href="/settings"]');
    // {checked} once the switch is there and no change is in progress.
    const state = async () => (await app.execute(
      'const s = document.querySelector(\'[role="switch"][aria-label="Launch at startup"]\'); return s && !s.disabled ? { checked: s.checked } : null')) ?? undefined;
    assert.deepEqual(await waitFor(state, { what: 'the switch' }), { checked: false });
    await app.click('[role="switch"][aria-label="Launch at startup"]');
    await waitFor(() => fs.existsSync(entry) || undefined, { what: 'the autostart entry' });
    assert.match(fs.readFileSync(entry, 'utf8'), /--auto-launch/);
    assert.deepEqual(await waitFor(state, { what: 'the switch settled' }), { checked: true });
    await app.click('[role="switch"][aria-label="Launch at startup"]');
    await waitFor(() => !fs.existsSync(entry) || undefined, { what: 'the entry removed' });
  } finally {
    await app.close();
  }
});
