// The system tray of the test display (trayer) and the app's icon in it,
// clicked with xdotool as a person clicks it.
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';

import { stopProcess } from './webdriver.mjs';
import { waitFor } from './app.mjs';

const run = promisify(execFile);

export async function x(cmd, args) {
  const { stdout } = await run(cmd, args, { env: process.env, timeout: 10000 });
  return stdout;
}

/** Titles of the windows the window manager shows (hidden ones are withdrawn). */
export async function shownTitles() {
  const out = await x('wmctrl', ['-l']);
  return out.split('\n').filter(Boolean).map((line) => line.split(/\s+/).slice(3).join(' '));
}

export function waitShown(title, shown, { timeoutMs = 15000 } = {}) {
  return waitFor(async () => (await shownTitles()).includes(title) === shown,
    { timeoutMs, what: `"${title}" ${shown ? 'shown' : 'hidden'}` });
}

/** {x, y, width, height} of the first window matching xdotool search args. */
export async function geometry(searchArgs) {
  const ids = (await x('xdotool', ['search', ...searchArgs]).catch(() => '')).split('\n').filter(Boolean);
  if (ids.length === 0) return undefined;
  const out = await x('xdotool', ['getwindowgeometry', '--shell', ids[0]]);
  const v = Object.fromEntries(out.split('\n').filter(Boolean).map((l) => l.split('=')));
  return { x: Number(v.X), y: Number(v.Y), width: Number(v.WIDTH), height: Number(v.HEIGHT) };
}

/** True once the tray icon's menu is on screen. */
export async function trayMenuOpen() {
  const ids = (await x('xdotool', ['search', '--onlyvisible', '--name', '^nolu$']).catch(() => ''))
    .split('\n').filter(Boolean);
  for (const id of ids) {
    if ((await x('xprop', ['-id', id, '_NET_WM_WINDOW_TYPE'])).includes('_NET_WM_WINDOW_TYPE_POPUP_MENU')) return true;
  }
  return undefined;
}

/** Starts a system tray along the top edge; stop() ends it. */
export async function startTray() {
  const found = (await x('sh', ['-c', 'command -v trayer || true'])).trim();
  if (!found) throw new Error('trayer (Debian package "trayer") must be installed: it gives the X server a system tray');
  const trayer = spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'request',
    '--height', '24', '--expand', 'false', '--SetDockType', 'true'], { env: process.env, stdio: 'ignore' });
  return { stop: () => stopProcess(trayer) };
}

/** The app's icon in the tray, once it is there. */
export function trayIcon({ timeoutMs = 20000 } = {}) {
  return waitFor(() => geometry(['--onlyvisible', '--classname', '^nolu-main$']),
    { timeoutMs, what: 'the tray icon in the tray' });
}

/** Clicks the icon with a mouse button (1 left, 3 right). */
export function clickTrayIcon(icon, button) {
  const [cx, cy] = [icon.x + Math.floor(icon.width / 2), icon.y + Math.floor(icon.height / 2)];
  return x('xdotool', ['mousemove', String(cx), String(cy), 'click', String(button)]);
}

/** Opens the icon's menu and picks an item with the keyboard keys given. */
export async function chooseFromTrayMenu(icon, ...keys) {
  await clickTrayIcon(icon, 3);
  await waitFor(trayMenuOpen, { what: 'the tray menu' });
  await x('xdotool', ['key', ...keys, 'Return']);
}
