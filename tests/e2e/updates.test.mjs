// Updates end to end: the fixture server offers a release signed with the
// local update key, whose public half the local build carries; the app
// verifies it, installs it into a folder of the test's own and relaunches
// into it. A tampered package installs nothing.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import dns from 'node:dns/promises';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { appBinary, startApp, waitFor } from './lib/app.mjs';
import { startFixtureServer } from '../fixtures/server/server.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const makeUpdate = path.join(root, 'tests/fixtures/updates/make-update.sh');
// The local deployment's update endpoint names this port.
const PORT = 8443;

// The build's own key, not one given at run time.
const { NOLU_UPDATE_PUBLIC_KEY: _unused, ...baseEnv } = process.env;

const sha256 = (file) => crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');

function publish(args) {
  const out = execFileSync('bash', [makeUpdate, ...args],
    { encoding: 'utf8', env: { ...process.env, NOLU_FIXTURE_PORT: String(PORT) } });
  return JSON.parse(out.trim().split('\n').pop());
}

let server = null;
let work;

before(async () => {
  execFileSync('bash', [path.join(root, 'tests/fixtures/server/make-ca.sh')], { stdio: 'ignore' });
  const { address } = await dns.lookup('updates.nolu.test', { family: 4 }).catch(() => ({}));
  if (address !== '127.0.0.1') {
    execFileSync('bash', [path.join(root, 'scripts/hosts.sh')], { stdio: 'inherit' });
  }
  try {
    server = await startFixtureServer({ port: PORT });
  } catch (e) {
    // A server started by scripts/fixture-server.sh serves the same folder.
    if (e.code !== 'EADDRINUSE') throw e;
  }
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'nolu-updates-'));
});

after(async () => {
  execFileSync('bash', [makeUpdate, '--clear']);
  await server?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// The package the tests publish: a script that notes how it was started.
function makePackage(name) {
  const file = path.join(work, name);
  fs.writeFileSync(file, '#!/bin/sh\nprintf "%s\\n" "$0" "$@" >"$NOLU_E2E_RELAUNCHED"\n');
  return file;
}

describe('a refused update installs nothing', () => {
  let app;
  let installDir;
  const binaryBefore = sha256(appBinary());

  before(async () => {
    installDir = fs.mkdtempSync(path.join(work, 'install-'));
    execFileSync('bash', [makeUpdate, '--clear']);
    app = await startApp({ env: { ...baseEnv, NOLU_UPDATE_INSTALL_DIR: installDir } });
    await app.switchToWindow('main');
  });
  after(async () => { await app?.close(); });

  test('with nothing published the check finds no release, and no key is missing', async () => {
    // The page counts a missing manifest as "up to date"; a missing key was an error.
    const check = await app.invoke('plugin:updater|check');
    assert.equal(check.ok, false);
    assert.match(check.error, /^could not fetch a valid release manifest from updates\.nolu\.test \(status 404\)$/);
  });

  test('a tampered package is refused with a clear message', async () => {
    publish(['--package', makePackage('tampered.sh'), '--version', '99.0.0', '--tamper']);
    const check = await app.invoke('plugin:updater|check');
    assert.ok(check.ok, check.error);
    assert.equal(check.value.version, '99.0.0');
    assert.equal(check.value.currentVersion, '0.1.5');

    const result = await app.invoke('plugin:updater|download_and_install', { rid: check.value.rid });
    assert.deepEqual(result, {
      ok: false,
      error: 'the update was refused: signature verification failed: the signature does not match the package',
    });
    assert.deepEqual(fs.readdirSync(installDir), []);
    assert.equal(sha256(appBinary()), binaryBefore);
  });

  test('an older signed release replayed under a newer version is refused', async () => {
    publish(['--package', makePackage('old.sh'), '--version', '98.0.0']);
    // The manifest is not signed: anyone on the way can raise its version.
    const manifestFile = path.join(root, 'tests/fixtures/state/updates/latest.json');
    const manifest = JSON.parse(fs.readFileSync(manifestFile, 'utf8'));
    fs.writeFileSync(manifestFile, JSON.stringify({ ...manifest, version: '99.0.0' }));
    assert.deepEqual(await app.invoke('plugin:updater|check'), {
      ok: false,
      error: 'signature verification failed: the package is signed as version 98.0.0, not 99.0.0',
    });
    assert.deepEqual(fs.readdirSync(installDir), []);
  });

  test('a release that is not newer is not offered', async () => {
    publish(['--package', makePackage('same.sh'), '--version', '0.1.5']);
    assert.deepEqual(await app.invoke('plugin:updater|check'), { ok: true, value: null });
  });
});

test('a signed update is verified, installed into the install folder and relaunched', async () => {
  // The app runs from the folder it installs into, as an installed copy would.
  const installDir = fs.mkdtempSync(path.join(work, 'install-'));
  const installed = path.join(installDir, path.basename(appBinary()));
  fs.copyFileSync(appBinary(), installed);
  fs.chmodSync(installed, 0o755);
  const marker = path.join(work, 'relaunched.txt');

  const pkg = makePackage('good.sh');
  publish(['--package', pkg, '--version', '99.0.0', '--notes', 'Better.']);
  const app = await startApp({
    binary: installed,
    env: {
      ...baseEnv,
      NOLU_UPDATE_INSTALL_DIR: installDir,
      NOLU_E2E_RELAUNCHED: marker,
    },
  });
  try {
    await app.switchToWindow('main');
    const check = await app.invoke('plugin:updater|check');
    assert.ok(check.ok, check.error);
    assert.equal(check.value.version, '99.0.0');
    assert.equal(check.value.notes, 'Better.');

    assert.deepEqual(await app.invoke('plugin:updater|download_and_install', { rid: check.value.rid }),
      { ok: true, value: null });
    assert.equal(sha256(installed), sha256(pkg));
    assert.ok(fs.statSync(installed).mode & 0o100, 'executable');
    assert.deepEqual(fs.readdirSync(installDir), [path.basename(installed)], 'no temporary file left');

    // The old process may be gone before the answer reaches the driver.
    await app.execute("window.__NOLU_IPC__.invoke('plugin:process|restart', {}).catch(() => {}); return true;")
      .catch(() => {});
    const lines = await waitFor(() => {
      const text = fs.existsSync(marker) && fs.readFileSync(marker, 'utf8');
      return text ? text.trim().split('\n') : undefined;
    }, { timeoutMs: 20000, what: 'the installed executable to be started' });
    assert.equal(lines[0], installed);
    assert.ok(lines.includes('--automation'), lines.join(' '));
  } finally {
    await app.close();
  }
});
