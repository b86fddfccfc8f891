// The wallpaper on the desktop scripts/e2e.sh put around the app
// (NOLU_E2E_DESKTOP): a desktop-type window from its first map, over the
// whole screen, never in the way of the desktop program's icons or of the
// panels, and alive after many shows and hides.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';

import { appDataDir, startApp, waitFor } from './lib/app.mjs';
import { looksLike, makeClip, screenColour } from './lib/clips.mjs';
import { probeBinary, startClient } from './helpers/x11.mjs';

const DESKTOP = process.env.NOLU_E2E_DESKTOP ?? 'openbox';
// The program that draws the desktop's icons, and the panel, per desktop.
const ICONS = { xfce: 'xfdesktop', lxde: 'pcmanfm' }[DESKTOP];
const PANEL = {
  xfce: ['--class', '^xfce4-panel$'],
  lxde: ['--class', '^tint2$'],
  icewm: ['--class', '^TaskBar$'],
}[DESKTOP];
const NOTICE = "The desktop program's icons are covered while the wallpaper plays";
const ARTIFACTS = path.resolve('tests/e2e/artifacts');
// A spot of the desktop that neither the main window, the icons nor a panel covers.
const EMPTY_SPOT = [1800, 900];

const x = (cmd, args) => execFileSync(cmd, args, { encoding: 'utf8', timeout: 10000 });

// Our X windows titled name (hex ids as xprop takes them).
function ourWindows(name) {
  const r = spawnSync('xdotool', ['search', '--name', `^${name}$`], { encoding: 'utf8' });
  return r.stdout.split('\n').filter(Boolean).map((id) => `0x${Number(id).toString(16)}`);
}
function prop(id, name) {
  return x('xprop', ['-id', id, name]);
}
function stacking() {
  const line = x('xprop', ['-root', '_NET_CLIENT_LIST_STACKING']);
  return (line.split('#')[1] ?? '').split(',').map((s) => parseInt(s, 16)).filter(Number.isFinite);
}
function classWindows(cls, onlyVisible = true) {
  const r = spawnSync('xdotool', ['search', ...(onlyVisible ? ['--onlyvisible'] : []), '--class', cls],
    { encoding: 'utf8' });
  return r.stdout.split('\n').filter(Boolean).map(Number);
}
function desktopWindowOf(cls) {
  return classWindows(cls).find((id) => prop(String(id), '_NET_WM_WINDOW_TYPE').includes('_NET_WM_WINDOW_TYPE_DESKTOP'));
}
function geometry(id) {
  const info = x('xwininfo', ['-id', id]);
  const num = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'),
    height: num('Height'), mapped: info.includes('IsViewable') };
}
function screenshot(name) {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  x('import', ['-window', 'root', path.join(ARTIFACTS, `desktop-${DESKTOP}-${name}.png`)]);
}

// Every pixel [r, g, b] of a rectangle of the X screen.
function pixels(left, top, width, height) {
  const out = x('import', ['-silent', '-window', 'root', '-crop', `${width}x${height}+${left}+${top}`,
    '+repage', '-depth', '8', 'txt:-']);
  return [...out.matchAll(/\((\d+),(\d+),(\d+)/g)].map((m) => m.slice(1, 4).map(Number));
}
function searchWindows(args) {
  const r = spawnSync('xdotool', ['search', '--onlyvisible', ...args], { encoding: 'utf8' });
  return r.stdout.split('\n').filter(Boolean);
}
function windowGeometryOf(id) {
  const v = Object.fromEntries(x('xdotool', ['getwindowgeometry', '--shell', id]).split('\n')
    .filter(Boolean).map((l) => l.split('=')));
  return { x: Number(v.X), y: Number(v.Y), width: Number(v.WIDTH), height: Number(v.HEIGHT) };
}
function windowGeometry(searchArgs) {
  const [id] = searchWindows(searchArgs);
  return id ? windowGeometryOf(id) : undefined;
}

let app;
let wallpaperId;
let red;
let firstMap;  // the wallpaper's window type when it was first mapped

async function inWallpaper(cmd, args = {}) {
  await app.switchToWindow('wallpaper');
  const r = await app.invoke(cmd, args);
  assert.ok(r.ok, `${cmd}: ${r.error}`);
  return r.value;
}

before(async () => {
  const videos = path.join(appDataDir(), 'videos');
  fs.mkdirSync(videos, { recursive: true });
  red = makeClip(path.join(videos, 'desk-red.mp4'), { codec: 'h264', colour: 'red', seconds: 3 }).file;
  const probe = spawn(probeBinary(), ['first-map', 'Nolu Wallpaper'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: probe.stdout })[Symbol.asyncIterator]();
  assert.equal((await lines.next()).value, 'watching');
  firstMap = lines.next().then((r) => JSON.parse(r.value));
  app = await startApp();
  await app.switchToWindow('main');
  await app.waitForBridge();
  // Toasts go after a few seconds: the page keeps what it showed.
  await app.execute(`window.__seenTexts = [];
    new MutationObserver(() => window.__seenTexts.push(document.body.innerText))
      .observe(document.body, { childList: true, subtree: true, characterData: true });
    return true;`);
});
after(async () => { await app?.close(); });

test('shown as the wallpaper control does it, the window is of the desktop type from its first map and plays over the whole screen', async () => {
  await inWallpaper('make_wallpaper_transparent');
  await inWallpaper('native_player_setup');
  await app.execute(`document.documentElement.style.background = 'transparent';
    document.body.style.background = 'transparent'; return true;`);
  await inWallpaper('plugin:window|set_position', { x: 0, y: 0, logical: true });
  await inWallpaper('plugin:window|set_size', { width: 1920, height: 1080, logical: true });
  await inWallpaper('plugin:window|show');
  await inWallpaper('raise_wallpaper_level');
  await inWallpaper('set_join_all_spaces', { join: true, restoreFocusToLabel: 'main' });
  await inWallpaper('native_player_load', { path: red });
  await inWallpaper('native_player_play');

  assert.deepEqual(await Promise.race([firstMap, new Promise((resolve) => setTimeout(() => resolve('no map seen'), 15000))]),
    ['_NET_WM_WINDOW_TYPE_DESKTOP']);
  [wallpaperId] = ourWindows('Nolu Wallpaper');
  assert.ok(wallpaperId, 'the wallpaper window');
  let now;
  const g = await waitFor(() => {
    now = geometry(wallpaperId);
    return now.mapped && now.width === 1920 && now.height === 1080 ? now : undefined;
  }, { what: 'the wallpaper mapped over the whole screen' }).catch((error) => {
    throw new Error(`${error.message} (${JSON.stringify(now)})`);
  });
  assert.deepEqual([g.x, g.y], [0, 0]);
  assert.match(prop(wallpaperId, '_NET_WM_WINDOW_TYPE'), /_NET_WM_WINDOW_TYPE_DESKTOP/);
  const state = prop(wallpaperId, '_NET_WM_STATE');
  for (const s of ['_NET_WM_STATE_SKIP_TASKBAR', '_NET_WM_STATE_SKIP_PAGER'])
    assert.ok(state.includes(s), `${s} in ${state}`);
  await waitFor(() => looksLike(screenColour(...EMPTY_SPOT), 'red') || undefined,
    { what: 'the video on the desktop' });
  screenshot('playing');
});

test('over an opaque desktop window: just above it, clicks reach it, and the user is told', { skip: !ICONS }, async () => {
  const desktop = desktopWindowOf(ICONS);
  assert.ok(desktop, `${ICONS} has a desktop window`);
  const wallpaper = parseInt(wallpaperId, 16);
  await waitFor(() => {
    const order = stacking();
    return order.indexOf(wallpaper) === order.indexOf(desktop) + 1 || undefined;
  }, { what: `the wallpaper right above ${ICONS}'s window in ${stacking()}` });

  await app.switchToWindow('main');
  await waitFor(() => app.execute(`return window.__seenTexts.some((t) => t.includes(${JSON.stringify(NOTICE)})) || undefined`),
    { what: 'the notice in the main window' });

  // A right-click on the desktop opens the desktop program's menu.
  const before = classWindows(ICONS).length;
  x('xdotool', ['mousemove', ...EMPTY_SPOT.map(String), 'click', '3']);
  await waitFor(() => classWindows(ICONS).length > before || undefined, { what: `${ICONS}'s menu` });
  screenshot('desktop-menu');
  x('xdotool', ['key', 'Escape']);
  await waitFor(() => classWindows(ICONS).length === before || undefined, { what: 'the menu closed' });
});

test('a desktop program started again finds the wallpaper right above its new window', { skip: DESKTOP !== 'lxde' }, async () => {
  assert.ok(desktopWindowOf(ICONS));
  x('pcmanfm', ['--desktop-off']);
  await waitFor(() => !desktopWindowOf(ICONS) || undefined, { what: 'the desktop off' });
  const again = spawn('pcmanfm', ['--desktop'], { stdio: 'ignore', detached: true });
  again.unref();
  // The X server may hand the new client the old one's ids, so the new
  // window can carry the old number: that it went away is what counts.
  const fresh = await waitFor(() => desktopWindowOf(ICONS), { what: 'the desktop on again' });
  const wallpaper = parseInt(wallpaperId, 16);
  await waitFor(() => {
    const order = stacking();
    return order.indexOf(wallpaper) === order.indexOf(fresh) + 1 || undefined;
  }, { what: 'the wallpaper right above the new desktop window' });
});

test('a see-through desktop window on a composited screen keeps its icons over the video', { skip: DESKTOP !== 'openbox' }, async () => {
  const compositor = startClient('xcompmgr', ['-n']);
  const desktop = spawn(probeBinary(), ['seethrough-desktop'], { stdio: ['pipe', 'pipe', 'inherit'] });
  try {
    const lines = readline.createInterface({ input: desktop.stdout });
    await new Promise((resolve, reject) => {
      lines.once('line', resolve);
      desktop.once('exit', (code) => reject(new Error(`probe ended with ${code}`)));
    });
    const [desktopId] = x('xwininfo', ['-root', '-tree']).split('\n')
      .filter((line) => line.includes('"seethrough-desktop"')).map((line) => parseInt(line.trim(), 16));
    const wallpaper = parseInt(wallpaperId, 16);
    await waitFor(() => {
      const order = stacking();
      return order.indexOf(wallpaper) === order.indexOf(desktopId) - 1 || undefined;
    }, { what: 'the wallpaper right below the see-through desktop window' });
    await waitFor(() => (screenColour(116, 116, 32, 32).every((v) => v > 200) &&
      looksLike(screenColour(...EMPTY_SPOT), 'red')) || undefined,
    { what: 'the icon over the video' });
    screenshot('seethrough-icons');
  } finally {
    desktop.stdin.end();
    compositor.kill();
  }
});

test('without a compositor the tray icon is legible and the tray panel opaque', { skip: DESKTOP !== 'lxde' }, async () => {
  const icon = await waitFor(() => windowGeometry(['--classname', '^nolu-main$']),
    { what: 'the tray icon in tint2' });
  const grey = pixels(icon.x, icon.y, icon.width, icon.height).map(([r, g, b]) => (r + g + b) / 3);
  assert.ok(grey.some((v) => v > 200) && grey.some((v) => v < 60),
    `a light glyph with a dark ring in ${icon.width}x${icon.height} pixels`);
  const click = () => x('xdotool', ['mousemove', String(icon.x + (icon.width >> 1)),
    String(icon.y + (icon.height >> 1)), 'click', '1']);
  click();
  const panel = await waitFor(() => windowGeometry(['--name', '^Nolu Panel$']),
    { what: 'the tray panel' });
  await waitFor(() => {
    const [r, g, b] = screenColour(panel.x + 40, panel.y + 200, 32, 32);
    return r > 150 && g > 150 && b > 150 || undefined;
  }, { what: 'the panel drawn in the theme\'s window colour, not black' });
  screenshot('tray-panel');
  click();
  await waitFor(() => !windowGeometry(['--name', '^Nolu Panel$']) || undefined,
    { what: 'the panel hidden again' });
});

test('the overlay stacks above the panel while presented', { skip: !PANEL }, async () => {
  const panels = searchWindows(PANEL).map(windowGeometryOf).filter((g) => g.width >= 20 && g.height >= 10);
  assert.ok(panels.length > 0, `a panel window (${PANEL.join(' ')})`);
  await app.switchToWindow('overlay');
  const call = async (cmd, args = {}) => {
    const r = await app.invoke(cmd, args);
    assert.ok(r.ok, `${cmd}: ${r.error}`);
  };
  // A colour to find on the screen where the panels are.
  await app.execute(`document.documentElement.style.background = 'rgb(0, 255, 0)'; return true;`);
  // As the overlay control does it: the screen's size, shown, then presented.
  await call('plugin:window|set_position', { x: 0, y: 0, logical: true });
  await call('plugin:window|set_size', { width: 1920, height: 1080, logical: true });
  await call('plugin:window|show');
  await call('enter_overlay_presentation');
  const [overlayId] = ourWindows('Nolu Overlay');
  let seen = '';
  await waitFor(() => {
    const state = prop(overlayId, '_NET_WM_STATE');
    const colours = panels.map((g) => screenColour(g.x + (g.width >> 1) - 4, g.y + (g.height >> 1) - 4, 8, 8));
    seen = `${state.trim()}; at the panels ${JSON.stringify(colours)}`;
    // xfwm4 names only one of the two, full screen winning.
    return (state.includes('_NET_WM_STATE_ABOVE') || state.includes('_NET_WM_STATE_FULLSCREEN')) &&
      colours.every((c) => looksLike(c, 'green')) || undefined;
  }, { what: 'the overlay over every panel' }).catch(async (error) => {
    screenshot('overlay-failed');
    await call('plugin:window|hide');
    throw new Error(`${error.message} (${seen})`);
  });
  const g = geometry(overlayId);
  assert.deepEqual([g.x, g.y, g.width, g.height], [0, 0, 1920, 1080]);
  screenshot('overlay');
  await call('exit_overlay_presentation');
  await call('plugin:window|hide');
});

test('alt-tab never reaches the wallpaper', { skip: DESKTOP !== 'icewm' }, async () => {
  const wallpaper = parseInt(wallpaperId, 16);
  const active = () => parseInt((x('xprop', ['-root', '_NET_ACTIVE_WINDOW']).split('#')[1] ?? '0').trim(), 16);
  const term = startClient('xterm', ['-title', 'alt-tab-peer']);
  try {
    await waitFor(() => searchWindows(['--name', '^alt-tab-peer$']).length > 0 || undefined,
      { what: 'the terminal' });
    // Three windows could take part (main, the terminal, the wallpaper): three
    // switches would reach each of them once.
    const seen = [];
    for (let i = 0; i < 3; i++) {
      const was = active();
      x('xdotool', ['key', 'alt+Tab']);
      await waitFor(() => active() !== was || undefined, { what: 'alt-tab switched' });
      seen.push(active());
    }
    assert.ok(!seen.includes(wallpaper), `alt-tab went to ${seen.map((id) => id.toString(16))}`);
  } finally {
    term.kill();
  }
});

test('fifty shows and hides of the wallpaper leave the app running', async () => {
  await app.switchToWindow('main');
  // As fast as a page can ask: a show often comes before the window manager
  // has finished taking the window off the screen.
  const result = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    const ipc = window.__NOLU_IPC__;
    (async () => {
      for (let i = 0; i < 50; i++) {
        await ipc.invoke('plugin:window|hide', { label: 'wallpaper' });
        await ipc.invoke('plugin:window|show', { label: 'wallpaper' });
      }
    })().then(() => done('ok'), (e) => done(String(e)));`, [], 120000);
  assert.equal(result, 'ok');
  await waitFor(() => geometry(wallpaperId).mapped || undefined, { what: 'the wallpaper mapped again' })
    .catch(async (error) => {
      const tree = spawnSync('xwininfo', ['-id', wallpaperId, '-tree', '-stats'], { encoding: 'utf8' }).stdout;
      const props = spawnSync('xprop', ['-id', wallpaperId], { encoding: 'utf8' }).stdout;
      const visible = await inWallpaper('plugin:window|is_visible').catch((e) => String(e));
      throw new Error(`${error.message} (visible ${visible}; clients ${stacking().map((id) => id.toString(16))})\n${tree}\n${props}`);
    });
  // Still answering, still a desktop window out of the taskbar, and still
  // playing on the desktop.
  assert.equal(await inWallpaper('plugin:window|is_visible'), true);
  await waitFor(() => prop(wallpaperId, '_NET_WM_STATE').includes('_NET_WM_STATE_SKIP_TASKBAR') || undefined,
    { what: `the wallpaper's states kept (${prop(wallpaperId, '_NET_WM_STATE').trim()})` });
  await waitFor(() => looksLike(screenColour(...EMPTY_SPOT), 'red') || undefined,
    { what: 'the video on the desktop after the cycles' }).catch((error) => {
    screenshot('cycles-failed');
    throw new Error(`${error.message} (wallpaper ${wallpaperId} at ${stacking().indexOf(parseInt(wallpaperId, 16))} of ${stacking().map((id) => id.toString(16))}, ${JSON.stringify(geometry(wallpaperId))})`);
  });
  screenshot('after-cycles');
});
