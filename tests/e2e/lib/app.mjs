// The app under WebDriver: start it, find its windows, call the bridge.
//
//   const app = await startApp();             // one app per test file
//   await app.switchToWindow('tray-panel');   // by label, through the page title
//   const r = await app.invoke('plugin:os|platform');  // {ok, value} | {ok: false, error}
//   await app.close();
//
// scripts/e2e.sh gives every run its own X display, HOME and XDG folders;
// each test file (a process of its own) then gets its own data and cache
// folders inside them, so what one file leaves behind (a cached video, the
// wallpaper's last state, which the playback engine resumes) never starts
// another file's app.
import { after, before } from 'node:test';
import fs from 'node:fs';
import path from 'node:path';

import { WebDriver, waitFor } from './webdriver.mjs';

export { waitFor };

for (const name of ['XDG_DATA_HOME', 'XDG_CACHE_HOME']) {
  const parent = process.env[name];
  if (parent && !process.env.NOLU_E2E_FILE_DIRS) process.env[name] = fs.mkdtempSync(path.join(parent, 'file-'));
}
process.env.NOLU_E2E_FILE_DIRS = '1';

export const WINDOW_TITLES = {
  main: 'Nolu',
  wallpaper: 'Nolu Wallpaper',
  overlay: 'Nolu Overlay',
  'tray-panel': 'Nolu Panel',
  'bypass-hint': 'Nolu Bypass Hint',
};

export function appBinary() {
  const bin = process.env.NOLU_BIN;
  if (!bin) throw new Error('NOLU_BIN is not set (run through scripts/e2e.sh)');
  return bin;
}

// The app as the driver started it: the newest process running our binary.
export function appPid() {
  const binary = fs.realpathSync(appBinary());
  const pids = fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d)).map(Number).sort((a, b) => b - a);
  for (const pid of pids) {
    try {
      if (fs.realpathSync(`/proc/${pid}/exe`) === binary) return pid;
    } catch {
      // gone, or not ours to look at
    }
  }
  throw new Error(`no process runs ${binary}`);
}

// The private folders scripts/e2e.sh made for this run.
export function appDataDir() {
  return `${process.env.XDG_DATA_HOME}/com.nolu.app`;
}
export function appCacheDir() {
  return `${process.env.XDG_CACHE_HOME}/com.nolu.app`;
}

// The URL a page uses to play a cached file (served by the app's asset proxy).
export function assetUrl(file) {
  return `http://asset.localhost/${encodeURIComponent(file)}`;
}

/**
 * The app of one test file: started on its main window with the bridge up
 * before the file's tests, closed after them. `keep` receives it.
 */
export function startAppForFile(keep) {
  let app;
  before(async () => {
    fs.mkdirSync(path.resolve('tests/e2e/artifacts'), { recursive: true });
    app = await startApp();
    await app.switchToWindow('main');
    await app.waitForBridge();
    keep(app);
  });
  after(async () => { await app?.close(); });
}

export async function startApp({ binary = appBinary(), args = [], env = process.env } = {}) {
  const driver = await WebDriver.start({ binary, args: ['--automation', ...args], env });
  return new App(driver);
}

export class App {
  constructor(driver) {
    this.driver = driver;
    this.handlesByTitle = new Map();
  }

  windowHandles() {
    return this.driver.windowHandles();
  }

  // Makes the window whose page has this title current; waits for its page.
  async switchToWindowTitled(title, { timeoutMs = 20000 } = {}) {
    const known = this.handlesByTitle.get(title);
    if (known) {
      await this.driver.switchToWindow(known);
      return known;
    }
    return waitFor(async () => {
      for (const handle of await this.driver.windowHandles()) {
        await this.driver.switchToWindow(handle);
        const t = await this.driver.title();
        if (t) this.handlesByTitle.set(t, handle);
        if (t === title) return handle;
      }
      return undefined;
    }, { timeoutMs, what: `a window titled "${title}"` });
  }

  switchToWindow(label) {
    return this.switchToWindowTitled(WINDOW_TITLES[label]);
  }

  execute(script, args) {
    return this.driver.execute(script, args);
  }

  // Clicks the element once it is there (pages render after their data, and
  // the first page load may be replaced by the router's).
  click(selector, { timeoutMs = 10000 } = {}) {
    return waitFor(() => this.driver.clickCss(selector).then(() => true, (e) => {
      if (e.error === 'no such element' || e.error === 'stale element reference') return undefined;
      throw e;
    }), { timeoutMs, what: `a click on ${selector}` });
  }

  executeAsync(script, args, timeoutMs) {
    return this.driver.executeAsync(script, args, timeoutMs);
  }

  waitForBridge() {
    return waitFor(() => this.execute('return typeof window.__NOLU_IPC__ === "object" || undefined'),
      { what: 'the bridge in the current page' });
  }

  // {ok: true, value} or {ok: false, error} from the current window's page.
  async invoke(cmd, args = {}) {
    await this.waitForBridge();
    return this.executeAsync(`
      const [cmd, args, done] = arguments;
      window.__NOLU_IPC__.invoke(cmd, args).then(
        (value) => done({ ok: true, value: value === undefined ? null : value }),
        (error) => done({ ok: false, error: typeof error === 'string' ? error : String(error) }));`,
    [cmd, args]);
  }

  async invokeIn(label, cmd, args) {
    await this.switchToWindow(label);
    return this.invoke(cmd, args);
  }

  // fetch() from the current page: status, headers and the body as text or bytes.
  fetch(url, { headers = {}, bytes = false } = {}) {
    return this.executeAsync(`
      const [url, headers, bytes, done] = arguments;
      fetch(url, { headers }).then(async (res) => {
        const body = bytes ? Array.from(new Uint8Array(await res.arrayBuffer())) : await res.text();
        done({ ok: true, status: res.status, headers: Object.fromEntries(res.headers), body });
      }, (error) => done({ ok: false, error: String(error) }));`,
    [url, headers, bytes]);
  }

  // Loads url into a muted video element of the current page (and seeks when
  // asked): {ok, width, height, duration, seeked} or {ok: false, error}.
  loadMedia(url, { seekTo = null, timeoutMs = 8000 } = {}) {
    return this.executeAsync(`
      const [url, seekTo, timeoutMs, done] = arguments;
      const v = document.createElement('video');
      v.muted = true;
      const finish = (result) => { v.removeAttribute('src'); v.load(); done(result); };
      const timer = setTimeout(() => finish({ ok: false, error: 'timeout' }), timeoutMs);
      const ok = (seeked) => {
        clearTimeout(timer);
        finish({ ok: true, width: v.videoWidth, height: v.videoHeight,
          duration: Math.round(v.duration * 10) / 10, seeked });
      };
      v.onerror = () => { clearTimeout(timer); finish({ ok: false, error: 'media error ' + v.error?.code }); };
      v.onloadedmetadata = () => {
        if (seekTo === null) return ok(false);
        v.onseeked = () => ok(Math.abs(v.currentTime - seekTo) < 0.5);
        v.currentTime = seekTo;
      };
      v.src = url;`, [url, seekTo, timeoutMs], timeoutMs + 2000);
  }

  screenshot() {
    return this.driver.screenshot();
  }

  close() {
    return this.driver.quit();
  }
}
