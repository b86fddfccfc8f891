// Desktop-level placement of a shown window through the underlay plugin.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';

import { startApp, waitFor } from './lib/app.mjs';

const x = (cmd, args) => execFileSync(cmd, args, { encoding: 'utf8', timeout: 10000 });
const STATES = ['_NET_WM_STATE_BELOW', '_NET_WM_STATE_SKIP_TASKBAR', '_NET_WM_STATE_SKIP_PAGER'];
const PLACED = [...STATES, 'every desktop'];

let app;
before(async () => { app = await startApp(); });
after(async () => { await app?.close(); });

function states() {
  const id = x('xdotool', ['search', '--onlyvisible', '--name', '^Nolu$']).trim().split('\n')[0];
  const line = x('xprop', ['-id', id, '_NET_WM_STATE']);
  // The window manager tells "sticky" as the all-desktops number.
  const everywhere = x('xprop', ['-id', id, '_NET_WM_DESKTOP']).includes('4294967295');
  return [...STATES.filter((s) => line.includes(s)), ...(everywhere ? ['every desktop'] : [])];
}

test('placing the main window at desktop level and back', async () => {
  const call = (op, args) => app.invokeIn('main', `plugin:underlay|${op}`, { label: 'main', ...args });
  await waitFor(() => states().length === 0 || undefined, { what: 'a plain main window' });
  const steps = [
    ['set_underlay', { value: true }, null, PLACED],
    ['is_underlay', {}, true, PLACED],
    ['toggle_underlay', {}, false, []],
    ['is_underlay', {}, false, []],
  ];
  for (const [op, args, value, expected] of steps) {
    assert.deepEqual(await call(op, args), { ok: true, value }, op);
    await waitFor(() => JSON.stringify(states()) === JSON.stringify(expected) || undefined,
      { what: `${op}: ${expected.join(' ') || 'no desktop states'}` });
  }
});
