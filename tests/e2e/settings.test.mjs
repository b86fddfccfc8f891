// The settings store of the real app: settings.json in the data folder,
// kept across a restart; a damaged file is kept aside, not overwritten.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { appDataDir, startApp, waitFor } from './lib/app.mjs';

const settingsFile = () => path.join(appDataDir(), 'settings.json');

// Loads the store from the main window; resolves with {rid, recovered} where
// recovered is the "store-recovered" payload, if one came.
async function loadStore(app) {
  await app.switchToWindow('main');
  await app.waitForBridge();
  return app.executeAsync(`
    const done = arguments[0];
    const ipc = window.__NOLU_IPC__;
    let recovered = null;
    (async () => {
      const unlisten = await ipc.listen('store-recovered', (e) => { recovered = e.payload; });
      const rid = await ipc.invoke('plugin:store|load', { path: 'settings.json' });
      // The event follows the answer; give it a few turns of the loop.
      for (let i = 0; i < 50 && !recovered; i++) await new Promise((r) => setTimeout(r, 20));
      await unlisten();
      done({ ok: true, rid, recovered });
    })().catch((error) => done({ ok: false, error: String(error) }));`);
}

async function withApp(fn) {
  const app = await startApp();
  try {
    return await fn(app);
  } finally {
    await app.close();
  }
}

test('a setting written in the main window is in settings.json and read back after a restart', async () => {
  fs.rmSync(settingsFile(), { force: true });
  const value = JSON.stringify({ id: 'e2e', at: 1 });

  await withApp(async (app) => {
    const { ok, rid, error } = await loadStore(app);
    assert.ok(ok, error);
    assert.deepEqual(await app.invoke('plugin:store|set', { rid, key: 'nolu:e2eSetting', value }),
      { ok: true, value: null });
    assert.deepEqual(await app.invoke('plugin:store|save', { rid }), { ok: true, value: null });
  });

  const text = fs.readFileSync(settingsFile(), 'utf8');
  assert.equal(JSON.parse(text)['nolu:e2eSetting'], value);
  assert.match(text, /^{\n {2}"/, 'two-space indentation');

  await withApp(async (app) => {
    const { ok, rid, recovered, error } = await loadStore(app);
    assert.ok(ok, error);
    assert.equal(recovered, null);
    assert.deepEqual(await app.invoke('plugin:store|get', { rid, key: 'nolu:e2eSetting' }),
      { ok: true, value });
  });
});

test('a damaged settings.json is moved aside, the page is told, and saving starts a new file', async () => {
  fs.mkdirSync(appDataDir(), { recursive: true });
  const damaged = '{"nolu:volume": "0.';
  fs.writeFileSync(settingsFile(), damaged);

  await withApp(async (app) => {
    const { ok, rid, recovered, error } = await loadStore(app);
    assert.ok(ok, error);
    // The main window read its settings at start and tells the user.
    await waitFor(() => app.execute('return document.body.innerText.includes(arguments[0]) || undefined',
      ['Failed to load settings. Starting with defaults.']), { what: 'the settings toast in the main window' });
    assert.ok(recovered, 'a store-recovered event');
    assert.equal(recovered.path, 'settings.json');
    assert.match(recovered.movedTo, /^settings\.json\.corrupt-\d{8}T\d{6}Z(-\d+)?$/);
    assert.equal(fs.readFileSync(path.join(appDataDir(), recovered.movedTo), 'utf8'), damaged);

    // Nothing of the damaged file was loaded (the pages may already have
    // written records of their own into the new one).
    assert.deepEqual(await app.invoke('plugin:store|get', { rid, key: 'nolu:volume' }), { ok: true, value: null });
    await app.invoke('plugin:store|set', { rid, key: 'nolu:volume', value: '0.7' });
    assert.deepEqual(await app.invoke('plugin:store|save', { rid }), { ok: true, value: null });
    assert.equal(JSON.parse(fs.readFileSync(settingsFile(), 'utf8'))['nolu:volume'], '0.7');
    assert.equal(fs.readFileSync(path.join(appDataDir(), recovered.movedTo), 'utf8'), damaged);
  });
});
