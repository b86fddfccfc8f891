// The process as a whole: how it ends on a panic and without a display.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { appBinary, appCacheDir, startApp, waitFor } from './lib/app.mjs';
import { runToEnd } from './lib/process.mjs';

test('without a display the app exits with code 1 and one "[nolu]" line', async () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const { code, signal, stderr } = await runToEnd(appBinary(), [], env);
  assert.equal(signal, null);
  assert.equal(code, 1);
  const lines = stderr.split('\n').filter((l) => l !== '');
  assert.equal(lines.length, 1, stderr);
  assert.match(lines[0], /^\[nolu\]/);
});

test('a panic writes the redacted report to stderr and the cache, then aborts', async () => {
  // The driver starts the app through this wrapper, which keeps what the
  // driver would hide: the app's stderr and how it ended.
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'nolu-panic-'));
  const wrapper = path.join(out, 'nolu-wrapper.sh');
  fs.writeFileSync(wrapper,
    '#!/bin/sh\n"$NOLU_BIN" "$@" 2>"$NOLU_E2E_OUT/stderr"\necho $? >"$NOLU_E2E_OUT/status"\n');
  fs.chmodSync(wrapper, 0o755);
  const logFile = path.join(appCacheDir(), 'last_panic.txt');
  fs.rmSync(logFile, { force: true });

  const app = await startApp({ binary: wrapper, env: { ...process.env, NOLU_E2E_OUT: out } });
  try {
    await app.switchToWindow('main');
    await app.waitForBridge();
    // The app may die before the driver gets the script's answer.
    await app.execute("window.__NOLU_IPC__.invoke('__test_panic', {}).catch(() => {}); return true;")
      .catch(() => {});
    const status = await waitFor(() => {
      const text = fs.existsSync(path.join(out, 'status')) && fs.readFileSync(path.join(out, 'status'), 'utf8');
      return text ? text.trim() : undefined;
    }, { timeoutMs: 20000, what: 'the app to end' });
    assert.equal(status, '134', 'ended by SIGABRT');

    const report = fs.readFileSync(logFile, 'utf8');
    assert.match(report, /^\[PANIC\] panicked at [^\n]+:\d+:\d+:\ntest panic requested: \[REDACTED\]\nLocation: Some\(Location \{ file: "[^"]+", line: \d+, col: \d+ \}\)\n$/);
    const stderr = fs.readFileSync(path.join(out, 'stderr'), 'utf8');
    assert.ok(stderr.includes(`${report}\n`), stderr);
    assert.doesNotMatch(stderr, /0f1e2d3c4b5a6978/);
  } finally {
    await app.close();
    fs.rmSync(out, { recursive: true, force: true });
  }
});
