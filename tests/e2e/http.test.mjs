// Page fetches through the shell against the fixture server: inside the
// fetch scope only, redirects checked hop by hop, bodies capped.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import dns from 'node:dns/promises';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { startApp } from './lib/app.mjs';
import { mediaDir, startFixtureServer } from '../fixtures/server/server.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const PORT = 8443;
const media = `https://media.nolu.test:${PORT}`;
const bigFile = path.join(mediaDir, 'e2e-http-too-big.bin');

let server = null;
let app;

before(async () => {
  execFileSync('bash', [path.join(root, 'tests/fixtures/server/make-ca.sh')], { stdio: 'ignore' });
  execFileSync('bash', [path.join(root, 'tests/fixtures/media/make-media.sh')], { stdio: 'ignore' });
  const { address } = await dns.lookup('media.nolu.test', { family: 4 }).catch(() => ({}));
  if (address !== '127.0.0.1') execFileSync('bash', [path.join(root, 'scripts/hosts.sh')]);
  try {
    server = await startFixtureServer({ port: PORT });
  } catch (e) {
    if (e.code !== 'EADDRINUSE') throw e;  // scripts/fixture-server.sh serves the same files
  }
  fs.writeFileSync(bigFile, Buffer.alloc(20 * 1024 * 1024 + 1, 7));
  app = await startApp();
  await app.switchToWindow('main');
  await app.waitForBridge();
});

after(async () => {
  await app?.close();
  await server?.close();
  fs.rmSync(bigFile, { force: true });
});

// fetch, fetch_send and fetch_read_body from the main window's page.
function pageFetch(url) {
  return app.executeAsync(`
    const [url, done] = arguments;
    const invoke = window.__NOLU_IPC__.invoke;
    (async () => {
      let step = 'fetch';
      try {
        const rid = await invoke('plugin:http|fetch', { url });
        step = 'fetch_send';
        const head = await invoke('plugin:http|fetch_send', { rid });
        step = 'fetch_read_body';
        const body = await invoke('plugin:http|fetch_read_body', { rid: head.rid });
        done({ ok: true, head, body });
      } catch (error) {
        done({ ok: false, step, error: String(error) });
      }
    })();`, [url]);
}

const thumb = 'thumbs/ember-glow.jpg';
const thumbSha = () => crypto.createHash('sha256').update(fs.readFileSync(path.join(mediaDir, thumb))).digest('hex');
const sha = (base64) => crypto.createHash('sha256').update(Buffer.from(base64, 'base64')).digest('hex');

test('a thumbnail on the media host comes back whole, also after redirects on that host', async () => {
  for (const url of [`${media}/${thumb}`, `${media}/redirect/2/${thumb}`]) {
    const res = await pageFetch(url);
    assert.ok(res.ok, `${url}: ${res.error}`);
    assert.equal(res.head.status, 200);
    assert.equal(res.head.url, `${media}/${thumb}`);
    assert.deepEqual(res.head.headers.find(([k]) => k === 'content-type'), ['content-type', 'image/jpeg']);
    assert.equal(sha(res.body), thumbSha());
  }
});

test('an error status is an answer, not a failure', async () => {
  const res = await pageFetch(`${media}/fail/404`);
  assert.ok(res.ok, res.error);
  assert.equal(res.head.status, 404);
});

test('what leaves the fetch scope is refused, at the start or at a redirect', async () => {
  const cases = [
    [`https://catalog.nolu.test:${PORT}/v1/catalog/videos`, 'fetch', 'http|fetch not allowed for this URL'],
    [`http://media.nolu.test:${PORT}/${thumb}`, 'fetch', 'http|fetch not allowed for this URL'],
    [`${media}/redirect-to?url=${encodeURIComponent(`https://catalog.nolu.test:${PORT}/v1/catalog/videos?k=secret`)}`,
      'fetch_send', 'a redirect to catalog.nolu.test is outside the allowed fetch scope'],
    [`${media}/redirect-to?url=${encodeURIComponent(`http://media.nolu.test:${PORT}/${thumb}`)}`,
      'fetch_send', 'a redirect from media.nolu.test was refused: only https URLs can be fetched'],
    [`${media}/e2e-http-too-big.bin`, 'fetch_send', 'the response from media.nolu.test is larger than 20971520 bytes'],
  ];
  for (const [url, step, error] of cases) {
    assert.deepEqual(await pageFetch(url), { ok: false, step, error }, url);
  }
});
