// A small W3C WebDriver client over fetch, for WebKitWebDriver.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriverError extends Error {
  constructor(error, message) {
    super(`${error}: ${message}`);
    this.error = error;
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Polls fn until it returns a value other than undefined, or throws the last
// error once timeoutMs is over.
export async function waitFor(fn, { timeoutMs = 15000, intervalMs = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  for (;;) {
    try {
      const value = await fn();
      if (value !== undefined && value !== false) return value;
    } catch (e) {
      lastError = e;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ''}`);
    }
    await new Promise((r) => setTimeout(r, intervalMs));
  }
}

export class WebDriver {
  constructor(driverProcess, base, sessionId, stderr) {
    this.driverProcess = driverProcess;
    this.base = base;
    this.sessionId = sessionId;
    this.driverLog = stderr;
  }

  // Starts WebKitWebDriver and a session; the driver launches binary itself.
  static async start({ binary, args = [], env = process.env, driver = '/usr/bin/WebKitWebDriver' }) {
    const port = await freePort();
    const child = spawn(driver, [`--port=${port}`], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    const log = [];
    child.stdout.on('data', (d) => log.push(d.toString()));
    child.stderr.on('data', (d) => log.push(d.toString()));
    const base = `http://127.0.0.1:${port}`;
    try {
      await waitFor(async () => {
        if (child.exitCode !== null) throw new Error(`driver exited: ${log.join('')}`);
        const res = await fetch(`${base}/status`, { signal: AbortSignal.timeout(1000) });
        return (await res.json()).value?.ready === true;
      }, { what: 'WebKitWebDriver' });
      const capabilities = {
        alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } },
      };
      const res = await request(base, 'POST', '/session', { capabilities }, 60000);
      return new WebDriver(child, base, res.sessionId, log);
    } catch (e) {
      await stopTree(child);
      throw new Error(`${e.message}\n--- driver output ---\n${log.join('')}`, { cause: e });
    }
  }

  cmd(method, path, body, timeoutMs) {
    return request(this.base, method, `/session/${this.sessionId}${path}`, body, timeoutMs);
  }

  windowHandles() { return this.cmd('GET', '/window/handles'); }
  windowHandle() { return this.cmd('GET', '/window'); }
  switchToWindow(handle) { return this.cmd('POST', '/window', { handle }); }
  title() { return this.cmd('GET', '/title'); }
  url() { return this.cmd('GET', '/url'); }
  navigate(url) { return this.cmd('POST', '/url', { url }); }
  execute(script, args = []) { return this.cmd('POST', '/execute/sync', { script, args }); }
  executeAsync(script, args = [], timeoutMs = 30000) {
    return this.cmd('POST', '/execute/async', { script, args }, timeoutMs + 5000);
  }
  // {script, pageLoad, implicit} in milliseconds.
  setTimeouts(timeouts) { return this.cmd('POST', '/timeouts', timeouts); }
  async screenshot() {
    return Buffer.from(await this.cmd('GET', '/screenshot'), 'base64');
  }
  findCss(selector) {
    return this.cmd('POST', '/element', { using: 'css selector', value: selector })
      .then((el) => el[ELEMENT_KEY]);
  }
  // A real pointer click through the driver, as a person would make it.
  async clickCss(selector) {
    // Found by the page's own query: the driver's search misses elements of
    // pages whose script worlds differ from its own.
    const el = await this.execute('return document.querySelector(arguments[0])', [selector]);
    if (!el || !el[ELEMENT_KEY]) throw new WebDriverError('no such element', selector);
    return this.cmd('POST', `/element/${el[ELEMENT_KEY]}/click`, {});
  }

  // Ends the session (the driver stops the app), the driver, and whatever
  // the app left behind, so the next app finds the display to itself.
  async quit() {
    const left = descendants(this.driverProcess.pid);
    try {
      await this.cmd('DELETE', '', undefined, 10000);
    } catch {
      // the app may already be gone
    }
    await stopProcess(this.driverProcess);
    await killAll(left);
  }
}

// Pid -> state and parent, from /proc.
function processTable() {
  const table = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      table.set(Number(name), { state: fields[0], ppid: Number(fields[1]) });
    } catch {
      // gone meanwhile
    }
  }
  return table;
}

// Every live process below pid (the app the driver started and its helpers).
export function descendants(pid) {
  const table = processTable();
  const found = [];
  const walk = (parent) => {
    for (const [child, info] of table) {
      if (info.ppid === parent && !found.includes(child)) {
        found.push(child);
        walk(child);
      }
    }
  };
  walk(pid);
  return found;
}

function running(pid) {
  const info = processTable().get(pid);
  return info !== undefined && info.state !== 'Z';
}

async function killAll(pids) {
  for (const pid of pids) {
    try { process.kill(pid, 'SIGKILL'); } catch { /* already gone */ }
  }
  await waitFor(() => pids.every((pid) => !running(pid)), { timeoutMs: 10000, what: 'the app to end' });
}

async function stopTree(child) {
  const left = descendants(child.pid);
  await stopProcess(child, 0);
  await killAll(left);
}

export async function stopProcess(child, graceMs = 5000) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), graceMs);
  await exited;
  clearTimeout(timer);
}

async function request(base, method, path, body, timeoutMs = 30000) {
  const res = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const json = await res.json();
  if (!res.ok) {
    throw new WebDriverError(json.value?.error ?? res.status, json.value?.message ?? '');
  }
  return json.value;
}
