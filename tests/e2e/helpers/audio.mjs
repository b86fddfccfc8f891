// What the app plays, recorded: a sound server of the test's own with one
// sink that goes nowhere, whose monitor is written to a file as it plays.
//
//   const audio = await startAudioCapture();
//   const app = await startApp({ env: audio.env });   // the app plays into it
//   const mark = audio.position();                      // samples so far
//   ...
//   audio.loudness(mark, audio.position());             // loudest 20 ms, 0..1
//   await audio.stop();
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { waitFor } from '../lib/app.mjs';

export const RATE = 16000;
const BYTES_PER_SAMPLE = 2;
const WINDOW = RATE / 50;

function stopChild(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  const exited = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  const forced = setTimeout(() => child.kill('SIGKILL'), 5000);
  return exited.finally(() => clearTimeout(forced));
}

export async function startAudioCapture() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'nolu-audio-'));
  const socket = path.join(dir, 'native');
  const server = `unix:${socket}`;
  const file = path.join(dir, 'capture.raw');
  // Its own runtime folder and no configuration files: nothing of the
  // machine's sound setup takes part.
  const daemonEnv = { ...process.env, PULSE_RUNTIME_PATH: dir, PULSE_STATE_PATH: dir, HOME: dir };
  const daemon = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1',
    '--use-pid-file=no', '--log-target=stderr',
    `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`,
    '--load=module-null-sink sink_name=capture'], { env: daemonEnv, stdio: ['ignore', 'ignore', 'pipe'] });
  const daemonLog = [];
  daemon.stderr.on('data', (d) => daemonLog.push(d.toString()));
  const clientEnv = { ...process.env, PULSE_SERVER: server };
  try {
    await waitFor(() => {
      if (daemon.exitCode !== null) throw new Error(`pulseaudio ended: ${daemonLog.join('')}`);
      return spawnSync('pactl', ['info'], { env: clientEnv, timeout: 5000 }).status === 0 || undefined;
    }, { timeoutMs: 15000, what: 'the sound server' });
  } catch (e) {
    await stopChild(daemon);
    throw e;
  }
  const out = fs.openSync(file, 'w');
  const recorder = spawn('parec', ['-d', 'capture.monitor', '--raw', '--format=s16le',
    `--rate=${RATE}`, '--channels=1', '--latency-msec=20'], { env: clientEnv, stdio: ['ignore', out, 'ignore'] });
  fs.closeSync(out);
  await waitFor(() => fs.statSync(file).size > 0 || undefined, { what: 'the recording under way' });

  // Root mean square of each 20 ms between two positions, as a share of full scale.
  const levels = (from, to) => {
    const bytes = fs.readFileSync(file);
    const end = Math.min(to ?? Infinity, Math.floor(bytes.length / BYTES_PER_SAMPLE));
    const start = Math.max(0, Math.min(from, end));
    const s = new Int16Array(bytes.buffer, bytes.byteOffset + start * BYTES_PER_SAMPLE, end - start);
    const out = [];
    for (let i = 0; i + WINDOW <= s.length; i += WINDOW) {
      let sum = 0;
      for (let j = i; j < i + WINDOW; j++) sum += s[j] * s[j];
      out.push(Math.sqrt(sum / WINDOW) / 32768);
    }
    return out;
  };

  return {
    // For the app: it plays into this server only.
    env: clientEnv,
    // Samples per second.
    rate: RATE,
    // Samples recorded so far.
    position: () => Math.floor(fs.statSync(file).size / BYTES_PER_SAMPLE),
    // The loudest 20 ms between two positions (0..1).
    loudness: (from, to) => Math.max(0, ...levels(from, to)),
    // Seconds of sound (20 ms windows above the level) between two positions.
    soundingSeconds: (from, to, level) => levels(from, to).filter((l) => l > level).length / 50,
    async stop() {
      await stopChild(recorder);
      await stopChild(daemon);
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}
