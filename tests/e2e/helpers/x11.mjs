// Other X programs for the end-to-end tests: start them, read their windows
// through the probe, and press keys with xdotool.
import { spawn, spawnSync } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';

import { appBinary, waitFor } from '../lib/app.mjs';

// Built beside the app by CMake (target nolu_x11_probe).
export function probeBinary() {
  return path.join(path.dirname(appBinary()), 'nolu_x11_probe');
}

function run(cmd, args) {
  const r = spawnSync(cmd, args, { encoding: 'utf8', timeout: 15000 });
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')} failed: ${r.stderr || r.error}`);
  return r.stdout;
}

// Managed windows: {id, name, class, pid, x, y, width, height (outer frame),
// desktop, hidden, maximized}.
export function windows() {
  return JSON.parse(run(probeBinary(), ['windows']));
}

// The usable part of the screen (without panels).
export function workarea() {
  return JSON.parse(run(probeBinary(), ['workarea']));
}

export function windowNamed(name) {
  return windows().find((w) => w.name === name);
}

export function waitForWindow(name, test = () => true, what = `window ${name}`) {
  return waitFor(() => {
    const w = windowNamed(name);
    return w && test(w) ? w : undefined;
  }, { what });
}

export function maximize(id) {
  run(probeBinary(), ['maximize', String(id)]);
}

export function xdotool(...args) {
  return run('xdotool', args.map(String));
}

// Starts an X program; kill() ends it.
export function startClient(cmd, args) {
  const child = spawn(cmd, args, { stdio: 'ignore' });
  return { child, kill: () => child.kill('SIGKILL') };
}

// Another program holding a key grab until release() is called. Resolves
// once the grab is in place ("grabbed") or was refused.
export async function holdGrab(keysym, mods) {
  const child = spawn(probeBinary(), ['grab', keysym, mods], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout });
  const first = await new Promise((resolve, reject) => {
    lines.once('line', resolve);
    child.once('exit', (code) => reject(new Error(`probe ended with ${code}`)));
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  return {
    state: first,
    release: async () => {
      child.stdin.end();
      await exited;
    },
  };
}
