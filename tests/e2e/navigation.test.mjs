// The main window's rail moves between its pages, in the real app.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { startApp, waitFor } from './lib/app.mjs';

let app;
before(async () => {
  app = await startApp();
  await app.switchToWindow('main');
  await app.waitForBridge();
});
after(async () => app?.close());

// Clicks the rail entry named label and reports where the page went.
function go(label) {
  return app.execute(`
    const link = [...document.querySelectorAll('nav[aria-label="Main"] a')]
      .find((a) => a.textContent.trim() === arguments[0]);
    if (!link) return { missing: true };
    link.click();
    return { clicked: true };`, [label]);
}

function here() {
  return app.execute(`
    const current = document.querySelector('nav[aria-label="Main"] a[aria-current="page"]');
    return { path: location.pathname, current: current ? current.textContent.trim() : null };`);
}

test('the rail moves between the pages and marks the current one', async () => {
  const pages = [
    ['Library', '/library'],
    ['Playlists', '/playlists'],
    ['Settings', '/settings'],
    ['Home', '/'],
  ];
  for (const [label, path] of pages) {
    assert.deepEqual(await go(label), { clicked: true }, label);
    await waitFor(async () => {
      const at = await here();
      return at.path === path && at.current === label;
    }, { what: `the ${label} page, marked in the rail` });
  }
});
