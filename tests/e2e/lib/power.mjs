// A power-supply folder shaped like the kernel's, which the app reads in
// place of /sys/class/power_supply (NOLU_POWER_SUPPLY_DIR): the tests plug the
// machine in and out by writing it.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export function fakePowerSupply() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'nolu-power-'));
  const write = (supply, file, text) => {
    fs.mkdirSync(path.join(dir, supply), { recursive: true });
    fs.writeFileSync(path.join(dir, supply, file), `${text}\n`);
  };
  write('AC', 'type', 'Mains');
  write('BAT0', 'type', 'Battery');
  const supply = {
    dir,
    /** What the app's environment needs to read this folder, polled every 100 ms. */
    env: { NOLU_POWER_SUPPLY_DIR: dir, NOLU_POWER_POLL_MS: '100' },
    unplug() {
      write('AC', 'online', '0');
      write('BAT0', 'status', 'Discharging');
    },
    plugIn() {
      write('AC', 'online', '1');
      write('BAT0', 'status', 'Charging');
    },
    remove() {
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
  supply.plugIn();
  return supply;
}
