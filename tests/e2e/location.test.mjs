// get_location against a stand-in GeoClue2 on a private bus (python3-dbusmock).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

import { startApp, waitFor } from './lib/app.mjs';
import { stopProcess } from './lib/webdriver.mjs';

const template = path.join(path.dirname(fileURLToPath(import.meta.url)), 'helpers', 'geoclue2_template.py');

// A bus of our own in place of the system bus; resolves with its address.
async function privateBus() {
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: daemon.stdout });
  const address = await new Promise((resolve, reject) => {
    lines.once('line', resolve);
    daemon.once('exit', (code) => reject(new Error(`dbus-daemon ended with ${code}`)));
  });
  return { address: address.trim(), stop: () => stopProcess(daemon) };
}

async function standIn(address, parameters) {
  const env = { ...process.env, DBUS_SYSTEM_BUS_ADDRESS: address };
  // Debian's python, which python3-dbusmock is installed for.
  const mock = spawn('/usr/bin/python3', ['-m', 'dbusmock', '--system', '--template', template,
    '--parameters', JSON.stringify(parameters)], { env, stdio: ['ignore', 'ignore', 'inherit'] });
  // Up once the name answers on the bus.
  await waitFor(() => new Promise((resolve) => {
    const probe = spawn('gdbus', ['call', '--system', '--dest', 'org.freedesktop.GeoClue2',
      '--object-path', '/org/freedesktop/GeoClue2/Manager', '--method', 'org.freedesktop.DBus.Peer.Ping'],
    { env, stdio: 'ignore' });
    probe.on('exit', (code) => resolve(code === 0 || undefined));
  }), { what: 'the GeoClue2 stand-in on the bus' });
  return { stop: () => stopProcess(mock) };
}

test('get_location answers the position, a refusal, and the absent service', async () => {
  const bus = await privateBus();
  const app = await startApp({ env: { ...process.env, DBUS_SYSTEM_BUS_ADDRESS: bus.address } });
  try {
    await app.switchToWindow('main');
    await app.waitForBridge();
    const cases = [
      { what: 'a position', parameters: { latitude: 47.375, longitude: 8.5 },
        answer: { ok: true, value: { latitude: 47.375, longitude: 8.5 } } },
      { what: 'refused', parameters: { deny: true },
        answer: { ok: false, error: 'location permission not granted' } },
      { what: 'a position of 0/0', parameters: { latitude: 0, longitude: 0 },
        answer: { ok: false, error: 'no cached location available' } },
    ];
    for (const c of cases) {
      const mock = await standIn(bus.address, c.parameters);
      try {
        assert.deepEqual(await app.invoke('get_location'), c.answer, c.what);
      } finally {
        await mock.stop();
      }
    }
    // Nobody owns the name now: the bus says so, and that is the reason given.
    const absent = await app.invoke('get_location');
    assert.equal(absent.ok, false);
    assert.match(absent.error, /^location internal error: .*org\.freedesktop\.GeoClue2/);
  } finally {
    await app.close();
    await bus.stop();
  }
});
