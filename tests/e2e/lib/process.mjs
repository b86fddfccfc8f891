// The programs of the tests: one run to its end with a bound on the wait,
// and the app's processes on this display.
import { spawn } from 'node:child_process';
import fs from 'node:fs';

export function runToEnd(bin, args, env, timeoutMs = 30000) {
  return new Promise((resolve, reject) => {
    const child = spawn(bin, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d; });
    child.stdout.resume();
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    child.on('error', reject);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stderr });
    });
  });
}

// Pids of the processes running binary (by default the app) on this test's
// display whose environment holds every KEY=value of env.
export function appPids({ binary = process.env.NOLU_BIN, env = {} } = {}) {
  const exe = fs.realpathSync(binary);
  const wanted = [`DISPLAY=${process.env.DISPLAY}`, ...Object.entries(env).map(([k, v]) => `${k}=${v}`)];
  const pids = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (fs.readlinkSync(`/proc/${entry}/exe`) !== exe) continue;
      const environ = fs.readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0');
      if (wanted.every((line) => environ.includes(line))) pids.push(Number(entry));
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return pids;
}
