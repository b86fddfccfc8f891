// Cached media reach pages as http://asset.localhost/<encoded path>, served
// by the app's loopback proxy from inside the videos folder only.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';

import { appDataDir, assetUrl as mediaUrl, startApp, waitFor } from './lib/app.mjs';
import { makeClip } from './lib/media.mjs';

let app;
let clip;
const videos = path.join(appDataDir(), 'videos');
const inside = path.join(videos, 'sub', 'clip.mp4');
const beside = path.join(appDataDir(), 'beside.mp4');
const escaping = path.join(videos, '..', 'beside.mp4');

before(async () => {
  fs.mkdirSync(appDataDir(), { recursive: true });
  clip = makeClip(path.join(appDataDir(), 'clip-source.mp4'));
  for (const file of [inside, beside]) {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.copyFileSync(clip.file, file);
  }
  app = await startApp();
  await app.switchToWindow('main');
});
after(async () => { await app?.close(); });

test('a video in the videos folder plays and seeks to its end', async () => {
  // The clip's index sits at its end, so playing it takes range requests.
  const played = await app.loadMedia(mediaUrl(inside), { seekTo: clip.seconds - 0.2 });
  assert.deepEqual(played, { ok: true, width: clip.width, height: clip.height, duration: clip.seconds, seeked: true });
});

test('files outside the videos folder are refused', async () => {
  for (const file of [beside, escaping, path.join(videos, 'missing.mp4'), '/etc/passwd']) {
    const refused = await app.loadMedia(mediaUrl(file));
    assert.equal(refused.ok, false, file);
  }
});

// A page may frame http://localhost:* and http://127.0.0.1:*; only the
// loopback address goes around the proxy, so the name must stop there.
test('plain http to another host never leaves the proxy', async () => {
  const seen = [];
  const server = http.createServer((req, res) => { seen.push(req.url); res.end('<title>reached</title>'); });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  try {
    const frame = (url) => app.executeAsync(`
      const [url, done] = arguments;
      const f = document.createElement('iframe');
      f.onload = () => { f.remove(); done('loaded'); };
      f.src = url;
      document.body.appendChild(f);`, [url], 15000);
    await frame(`http://localhost:${port}/through-proxy`);
    await frame(`http://127.0.0.1:${port}/direct`);
    await waitFor(() => seen.includes('/direct'), { what: 'the direct request' });
    assert.deepEqual(seen, ['/direct']);
  } finally {
    server.close();
  }
});

// The proxy's port, found the way any local process could find it.
function proxyPorts() {
  const out = execFileSync('ss', ['-ltnpH'], { encoding: 'utf8' });
  return out.split('\n').filter((l) => l.includes('"nolu"'))
    .map((l) => /127\.0\.0\.1:(\d+)/.exec(l)?.[1]).filter(Boolean).map(Number);
}

function rawRequest(port, text) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => socket.end(text));
    const chunks = [];
    socket.on('data', (d) => chunks.push(d));
    socket.on('end', () => {
      const all = Buffer.concat(chunks);
      const split = all.indexOf('\r\n\r\n');
      const head = all.subarray(0, split).toString('latin1').split('\r\n');
      resolve({ status: head[0], headers: head.slice(1), body: all.subarray(split + 4) });
    });
    socket.on('error', reject);
    socket.setTimeout(10000, () => socket.destroy(new Error('no answer')));
  });
}

const get = (target, extra = '') => `GET ${target} HTTP/1.1\r\nHost: x\r\n${extra}\r\n`;
const rangeRequest = get(mediaUrl(inside), 'Range: bytes=100-109\r\n');

async function findProxy() {
  for (const port of proxyPorts()) {
    const r = await rawRequest(port, rangeRequest).catch(() => null);
    if (r?.status === 'HTTP/1.1 206 Partial Content') return { port, range: r };
  }
  throw new Error('no proxy among the app\'s listening ports');
}

test('the proxy streams ranges of assets and refuses everything else', async () => {
  const { port, range } = await findProxy();
  assert.ok(range.headers.includes(`Content-Range: bytes 100-109/${fs.statSync(inside).size}`), range.headers.join('|'));
  assert.deepEqual(range.body, fs.readFileSync(inside).subarray(100, 110));

  const wrongSecret = `Proxy-Authorization: Basic ${Buffer.from('nolu:guess').toString('base64')}\r\n`;
  const cases = [
    [get(mediaUrl(inside), wrongSecret), 'HTTP/1.1 407 Proxy Authentication Required'],
    [get(mediaUrl(beside)), 'HTTP/1.1 403 Forbidden'],
    [get('http://example.com/'), 'HTTP/1.1 403 Forbidden'],
    [get(`http://127.0.0.1:${port}/`), 'HTTP/1.1 403 Forbidden'],
    [get('http://asset.localhost.example.com/%2Fetc%2Fpasswd'), 'HTTP/1.1 403 Forbidden'],
    [get('/%2Fetc%2Fpasswd'), 'HTTP/1.1 403 Forbidden'],
    ['CONNECT example.com:443 HTTP/1.1\r\nHost: example.com:443\r\n\r\n', 'HTTP/1.1 403 Forbidden'],
    [`POST ${mediaUrl(inside)} HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n`, 'HTTP/1.1 405 Method Not Allowed'],
    [`HEAD ${mediaUrl(inside)} HTTP/1.1\r\nHost: x\r\n\r\n`, 'HTTP/1.1 200 OK'],
    ['garbage\r\n\r\n', 'HTTP/1.1 400 Bad Request'],
  ];
  for (const [request, status] of cases)
    assert.equal((await rawRequest(port, request)).status, status, request.split('\r\n')[0]);

  // Answers to HEAD carry no body, refusals included.
  const head = (target, extra = '') => `HEAD ${target} HTTP/1.1\r\nHost: x\r\n${extra}\r\n`;
  const headCases = [
    [head(mediaUrl(inside)), 'HTTP/1.1 200 OK'],
    [head(mediaUrl(inside), wrongSecret), 'HTTP/1.1 407 Proxy Authentication Required'],
    [head(mediaUrl(beside)), 'HTTP/1.1 403 Forbidden'],
    [head(mediaUrl(path.join(videos, 'missing.mp4'))), 'HTTP/1.1 404 Not Found'],
  ];
  for (const [request, status] of headCases) {
    const answer = await rawRequest(port, request);
    assert.equal(answer.status, status, request.split('\r\n')[0]);
    assert.equal(answer.body.length, 0, `${status}: ${answer.body.toString('latin1')}`);
  }

  // Another local user reaches the port but not the files.
  const code = execFileSync('setpriv', ['--reuid=65534', '--regid=65534', '--clear-groups', 'curl', '-s',
    '-o', '/dev/null', '-w', '%{http_code}', '-x', `http://127.0.0.1:${port}`, mediaUrl(inside)],
  { encoding: 'utf8', timeout: 10000 });
  assert.equal(code, '407');
});
