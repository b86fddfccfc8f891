// The main window's rail moves between its pages, in the real app.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';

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
    // The rail renders once the settings are loaded, a moment after the bridge.
    await waitFor(async () => (await go(label)).clicked === true, { what: `the ${label} rail entry` });
    await waitFor(async () => {
      const at = await here();
      return at.path === path && at.current === label;
    }, { what: `the ${label} page, marked in the rail` });
  }
});

// True once the current page is one of ours with its bridge: the same
// document as before the navigation, or a new one.
function onOurPage({ sameDocument }) {
  return async () => {
    const at = await app.execute(`return { protocol: location.protocol,
      bridge: typeof window.__NOLU_IPC__, marked: window.__beforeNavigation === true }`).catch(() => null);
    return at && at.protocol === 'nolu:' && at.bridge === 'object' && at.marked === sameDocument;
  };
}

// A loopback port nothing listens on: a load from it fails before any response.
async function closedPort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

test('a main-frame load that fails before its response ends on our page, with its bridge', async () => {
  const port = await closedPort();
  const cases = [
    // Refused connection: the page that was there stays.
    [`http://127.0.0.1:${port}/`, true],
    [`https://catalog.nolu.test:${port}/`, true],
    // A port WebKit never loads from: it puts an empty page in, which goes.
    ['http://127.0.0.1:1/', false],
  ];
  // The driver's navigation returns once the load has failed.
  await app.driver.setTimeouts({ pageLoad: 5000 });
  try {
    for (const [url, sameDocument] of cases) {
      await app.execute('window.__beforeNavigation = true');
      await app.driver.navigate(url).catch(() => {});
      await waitFor(onOurPage({ sameDocument }), { what: `our page after ${url}` });
      assert.deepEqual(await app.invoke('plugin:app|name'), { ok: true, value: 'Nolu' }, url);
    }
  } finally {
    await app.driver.setTimeouts({ pageLoad: 300000 });
  }
});

for (const url of ['about:blank', 'about:srcdoc']) {
  test(`a main-frame navigation to ${url} ends back on our page`, async () => {
    await app.execute(`window.__beforeNavigation = true;
      setTimeout(() => { location.href = arguments[0]; }, 0);`, [url]);
    await waitFor(onOurPage({ sameDocument: false }), { what: `our page again after ${url}` });
    assert.deepEqual(await app.invoke('plugin:app|name'), { ok: true, value: 'Nolu' });
  });
}
