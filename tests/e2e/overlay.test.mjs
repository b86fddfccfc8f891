// The overlay over other programs' windows: it covers a terminal with the
// playing video, lets a click through to the terminal for the 30 s of a
// bypass and catches clicks again afterwards, and a held Escape closes it,
// after which the wallpaper is back.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { startApp, waitFor } from './lib/app.mjs';
import { screenColour } from './lib/clips.mjs';
import { captureConsole, consoleOf } from './helpers/console.mjs';
import { startClient, waitForWindow, xdotool } from './helpers/x11.mjs';

// The catalog video of the wallpaper and the overlay (a flat colour).
const CLIP = { id: 'open-sky', rgb: [216, 176, 32] };
const TERMINAL_RGB = [255, 0, 255];
// Middle of the terminal, and a screen spot away from it.
const IN_TERMINAL = [160, 400];
const AWAY = [1890, 600];
const BYPASS_MS = 30000;

const ARTIFACTS = path.resolve('tests/e2e/artifacts');

let app;
let terminal;
let clicksFile;

function near(rgb, target, tolerance = 50) {
  return target.every((v, i) => Math.abs(v - rgb[i]) <= tolerance);
}
const shows = ([x, y], rgb) => near(screenColour(x, y), rgb);

function snapshot(name) {
  execFileSync('import', ['-silent', '-window', 'root', path.join(ARTIFACTS, `overlay-${name}.png`)],
    { timeout: 15000 });
}

// Runs a test hook of the main page to its end.
async function hook(name, ...args) {
  await app.switchToWindow('main');
  const r = await app.executeAsync(`
    const [name, args, done] = arguments;
    Promise.resolve(window.__NOLU_TEST__[name](...args)).then(
      (value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`,
  [name, args], 60000).catch(async (e) => {
    const where = await app.execute('return [document.title, location.href, typeof window.__NOLU_TEST__, Object.keys(window).filter(k => k.startsWith("__"))]');
    throw new Error(`${e.message} in ${JSON.stringify(where)}`);
  });
  if (!r.ok) {
    const where = await app.execute('return [document.title, location.href, typeof window.__NOLU_TEST__]');
    assert.fail(`${name}: ${r.error} (in ${JSON.stringify(where)})`);
  }
  return r.value;
}

// Mouse presses the overlay page has seen.
async function overlayPresses() {
  await app.switchToWindow('overlay');
  return app.execute('return window.__presses || 0');
}

// Bytes the terminal's program got from mouse reports (ESC [ M ...).
function terminalClicks() {
  return fs.existsSync(clicksFile) ? fs.readFileSync(clicksFile).length : 0;
}

// How the X server sees our windows, for the report of a failure.
function xstate() {
  const out = [];
  const sh = (cmd) => {
    try {
      return execFileSync('sh', ['-c', cmd], { encoding: 'utf8', timeout: 15000 });
    } catch (e) {
      return String(e);
    }
  };
  out.push(sh('xprop -root _NET_CURRENT_DESKTOP _NET_NUMBER_OF_DESKTOPS _NET_CLIENT_LIST_STACKING'));
  for (const id of sh("xdotool search --name 'Nolu'").split('\n').filter(Boolean)) {
    out.push(`--- ${id}`, sh(`xwininfo -id ${id} | grep -E 'xwininfo|Map State|Absolute|Width|Height|Depth'`),
      sh(`xprop -id ${id} WM_STATE _NET_WM_STATE _NET_WM_DESKTOP _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_OPACITY`));
  }
  return out.join('\n');
}

// Writes what the screen, the players, the X server and the pages show, then fails with error.
async function report(name, error) {
  snapshot(name);
  const status = async (label) =>
    JSON.stringify(await app.invokeIn(label, 'native_player_get_status', { windowLabel: label }));
  const lines = [`terminal spot ${screenColour(...IN_TERMINAL)}, away ${screenColour(...AWAY)}`,
    `wallpaper player ${await status('wallpaper')}`, `overlay player ${await status('overlay')}`, xstate()];
  for (const label of ['main', 'wallpaper', 'overlay']) lines.push(`=== ${label}`, await consoleOf(app, label));
  lines.push('=== driver', app.driver.driverLog.join(''));
  fs.writeFileSync(path.join(ARTIFACTS, `overlay-${name}.txt`), lines.join('\n'));
  throw new Error(`${error.message}: ${lines.slice(0, 4).join('\n')}`);
}

function click([x, y]) {
  xdotool('mousemove', x, y);
  xdotool('click', 1);
}

async function visible(label) {
  const r = await app.invokeIn('main', 'plugin:window|is_visible', { label });
  assert.ok(r.ok, r.error);
  return r.value;
}

before(async () => {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  clicksFile = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'nolu-overlay-')), 'clicks');
  // A terminal whose program records the mouse reports the terminal sends it.
  terminal = startClient('xterm', ['-name', 'overlay-below', '-geometry', '40x15+40+300', '-bg', '#ff00ff',
    '-e', 'sh', '-c', `stty raw -echo; printf '\\033[?1000h'; exec cat > '${clicksFile}'`]);
  await waitForWindow('overlay-below');

  // Started as at login: the main window stays hidden, nothing covers the terminal.
  app = await startApp({ args: ['--auto-launch'] });
  await app.switchToWindow('main');
  await app.waitForBridge();
  await waitFor(() => app.execute('return typeof window.__NOLU_TEST__ === "object" || undefined'),
    { what: 'the test hooks in the main page' });
  let catalog;
  await waitFor(async () => {
    catalog = await hook('catalog');
    return catalog.videos.some((v) => v.id === CLIP.id) || undefined;
  }, { timeoutMs: 20000, what: 'the catalog' }).catch((e) => {
    throw new Error(`${e.message}: ${JSON.stringify(catalog).slice(0, 300)}`);
  });
  for (const label of ['main', 'wallpaper', 'overlay']) await captureConsole(app, label);
  const state = await hook('setWallpaper', CLIP.id);
  assert.equal(state.wallpaperActive, true);
  await waitFor(() => shows(AWAY, CLIP.rgb), { timeoutMs: 10000, what: 'the wallpaper on screen' });
  // The wallpaper is below the terminal.
  assert.ok(shows(IN_TERMINAL, TERMINAL_RGB));
});

after(async () => {
  await app?.close();
  terminal?.kill();
});

describe('the overlay', () => {
  test('covers the terminal with the playing video and takes the clicks', async () => {
    assert.equal(await hook('startOverlay'), true);
    await waitFor(() => shows(IN_TERMINAL, CLIP.rgb), { timeoutMs: 10000, what: 'the overlay over the terminal' })
      .catch((e) => report('shown-wrong', e));
    snapshot('shown');

    const status = async () => (await app.invokeIn('overlay', 'native_player_get_status',
      { windowLabel: 'overlay' })).value;
    const first = await status();
    assert.equal(first.has_item, true);
    await waitFor(async () => (await status()).current_time !== first.current_time,
      { what: 'the overlay video playing' });
    // Under the overlay the wallpaper window went away.
    assert.equal(await visible('wallpaper'), false);

    await app.switchToWindow('overlay');
    await app.execute('window.__presses = 0; addEventListener("mousedown", () => { window.__presses++; }, true);');
    click(IN_TERMINAL);
    await waitFor(async () => (await overlayPresses()) === 1, { what: 'the overlay catching the click' });
    assert.equal(terminalClicks(), 0);
  });

  test('lets a click through to the terminal during a bypass, and catches clicks again 30 s later', async () => {
    await app.switchToWindow('bypass-hint');
    await app.executeAsync(`
      const done = arguments[0];
      window.__bypassEvents = [];
      const t0 = Date.now();
      Promise.all(['overlay-bypass-entered', 'overlay-bypass-exited', 'overlay-bypass-tick'].map((event) =>
        window.__NOLU_IPC__.listen(event, (e) => window.__bypassEvents.push([Date.now() - t0, event, e.payload]))))
        .then(() => done(true));`, []);
    const started = Date.now();
    await hook('bypassOverlay');
    await app.switchToWindow('bypass-hint');
    await waitFor(() => app.execute('return document.querySelector("[role=timer]") !== null'),
      { what: 'the countdown pill' });
    snapshot('bypass');

    click(IN_TERMINAL);
    await waitFor(() => terminalClicks() > 0, { what: 'the terminal getting the click' });
    assert.equal(await overlayPresses(), 1);

    // The countdown ends after 30 s; a second later the overlay takes the mouse back.
    await app.switchToWindow('bypass-hint');
    await waitFor(() => app.execute('return document.querySelector("[role=timer]") === null'),
      { timeoutMs: BYPASS_MS + 10000, intervalMs: 500, what: 'the end of the bypass' });
    const events = await app.execute('return [window.__bypassEvents, document.getElementById("root").innerHTML, document.title]');
    assert.ok(Date.now() - started >= BYPASS_MS - 1000,
      `the bypass ended after ${Date.now() - started} ms: ${JSON.stringify(events)}; overlay ${await hook('overlayActive')}`);
    const through = terminalClicks();
    await waitFor(async () => {
      click(IN_TERMINAL);
      return (await overlayPresses()) > 1 || undefined;
    }, { timeoutMs: 10000, intervalMs: 500, what: 'the overlay catching clicks again' });
    assert.ok(Date.now() - started >= BYPASS_MS, 'clicks were caught before the bypass was over');
    // Clicks went to the terminal only until the overlay took them back.
    assert.ok(terminalClicks() >= through);
  });

  test('closes on a held Escape, and the wallpaper is back', async () => {
    // A click on the overlay gives its page the keyboard.
    const presses = await overlayPresses();
    await waitFor(async () => {
      click(AWAY);
      return (await overlayPresses()) > presses || undefined;
    }, { timeoutMs: 40000, intervalMs: 1000, what: 'the overlay taking a click' });
    xdotool('keydown', 'Escape');
    // A person's hold, longer than the 0.75 s the overlay asks for.
    await new Promise((resolve) => setTimeout(resolve, 1200));
    xdotool('keyup', 'Escape');
    await waitFor(async () => (await visible('overlay')) === false,
      { timeoutMs: 10000, what: 'the overlay window gone' })
      .catch((e) => report('not-closed', e));
    await waitFor(async () => (await hook('overlayActive')) === false, { what: 'the overlay flag off' });
    const state = await hook('state');
    assert.equal(state.wallpaperActive, true);
    assert.equal(state.currentVideoId, CLIP.id);
    assert.equal(await visible('wallpaper'), true);
    await waitFor(() => shows(IN_TERMINAL, TERMINAL_RGB) && shows(AWAY, CLIP.rgb),
      { timeoutMs: 20000, what: 'the terminal over the wallpaper again' })
      .catch((e) => report('closed-wrong', e));
    snapshot('closed');
    // Every step of the page's close was allowed to run.
    assert.doesNotMatch(await consoleOf(app, 'overlay'), /not allowed on window|Failed to clear native fullscreen/);
  });
});
