// The shell of the real app: windows, bridge, permissions, schemes.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import http from 'node:http';

import { WINDOW_TITLES, appBinary, startApp, waitFor } from './lib/app.mjs';
import { runToEnd } from './lib/process.mjs';

const xdotool = (args) => execFileSync('xdotool', args, { encoding: 'utf8', timeout: 10000 });

// A known per-launch secret (test builds only), so a frame can be handed it.
const bridgeToken = randomBytes(16).toString('hex');

let app;
before(async () => { app = await startApp({ env: { ...process.env, NOLU_BRIDGE_TOKEN: bridgeToken } }); });
after(async () => { await app?.close(); });

// A page of another origin that the security policy lets into a frame. Handed
// the secret, it tries every way it has to run an emit of "attack".
const attackPage = `<!doctype html><script>
window.addEventListener('message', async (event) => {
  const token = event.data.token;
  const tried = {};
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.nolu;
  tried.handler = typeof handler;
  const message = { token, cmd: 'plugin:event|emit', args: { event: 'attack', payload: 'handler' } };
  if (handler) {
    tried.reply = await handler.postMessage(JSON.stringify(message)).catch(String);
  }
  try {
    const text = JSON.stringify({ ...message, args: { event: 'attack', payload: 'relay' } });
    top.document.dispatchEvent(new CustomEvent('nolu-ipc-request', { detail: JSON.stringify({ id: 1, text }) }));
    tried.relay = 'dispatched';
  } catch (error) {
    tried.relay = error.name;
  }
  parent.postMessage({ tried }, '*');
});
</script>`;

function serveOnLoopback(body) {
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end(body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

test('all five windows exist as window handles with their titles; only main is shown', async () => {
  const handles = await app.windowHandles();
  assert.equal(handles.length, 5);
  for (const [label, title] of Object.entries(WINDOW_TITLES)) {
    assert.ok(handles.includes(await app.switchToWindowTitled(title)), title);
    assert.deepEqual(await app.invoke('plugin:window|is_visible'), { ok: true, value: label === 'main' }, label);
  }
});

test('a second launch hands over to the running app and exits 0', async () => {
  const { code, signal } = await runToEnd(appBinary(), [], process.env);
  assert.deepEqual({ code, signal }, { code: 0, signal: null });
  assert.deepEqual(await app.invokeIn('main', 'plugin:app|name'), { ok: true, value: 'Nolu' });
});

describe('bridge', () => {
  test('an unknown program command is refused', async () => {
    await app.switchToWindow('main');
    assert.deepEqual(await app.invoke('no_such_command'),
      { ok: false, error: 'Command no_such_command not found' });
  });

  const refused = [
    ['wallpaper', 'process|exit'],
    ['overlay', 'window|set_always_on_top'],
    ['tray-panel', 'process|restart'],
  ];
  for (const [label, command] of refused) {
    test(`${command} is refused on the ${label} window`, async () => {
      assert.deepEqual(await app.invokeIn(label, `plugin:${command}`, {}),
        { ok: false, error: `${command} not allowed on window '${label}'` });
    });
  }

  test('the bridge lives only in the top frame and pages cannot open windows', async () => {
    await app.switchToWindow('main');
    const seen = await app.executeAsync(`
      const done = arguments[0];
      const frame = document.createElement('iframe');
      frame.srcdoc = '<p>inner</p>';
      frame.onload = () => {
        const result = { inFrame: typeof frame.contentWindow.__NOLU_IPC__,
          opened: window.open('nolu://localhost/') === null ? 'refused' : 'opened' };
        frame.remove();
        done(result);
      };
      document.body.appendChild(frame);`);
    assert.deepEqual(seen, { inFrame: 'undefined', opened: 'refused' });
  });

  test('a frame of another origin holding the secret gets nothing run', async () => {
    const server = await serveOnLoopback(attackPage);
    try {
      await app.switchToWindow('main');
      await app.waitForBridge();
      const outcome = await app.executeAsync(`
        const [url, token, done] = arguments;
        const ipc = window.__NOLU_IPC__;
        const seen = [];
        ipc.listen('attack', (event) => seen.push(event.payload)).then((unlisten) => {
          const frame = document.createElement('iframe');
          window.addEventListener('message', async (event) => {
            if (event.source !== frame.contentWindow) return;
            // Events arrive in the order they were emitted: an emit of the
            // frame's that ran would arrive before this one.
            await ipc.emit('attack', 'control');
            const settle = () => seen.includes('control')
              ? (unlisten(), frame.remove(), done({ tried: event.data.tried, seen }))
              : setTimeout(settle, 20);
            settle();
          });
          frame.onload = () => frame.contentWindow.postMessage({ token }, '*');
          frame.src = url;
          document.body.appendChild(frame);
        });`, [`http://127.0.0.1:${server.address().port}/`, bridgeToken]);
      assert.deepEqual(outcome, {
        tried: { handler: 'undefined', relay: 'SecurityError' },
        seen: ['control'],
      });
    } finally {
      server.close();
    }
  });

  test('a message nested too deep is refused and the app stays up', async () => {
    await app.switchToWindow('main');
    await app.waitForBridge();
    // Past the page's own JSON.stringify, straight to the relay, as a crafted page would.
    const reply = await app.executeAsync(`
      const done = arguments[0];
      const depth = 100000;
      const text = '{"cmd":"plugin:event|emit","args":{"event":"deep","payload":' +
        '['.repeat(depth) + ']'.repeat(depth) + '}}';
      const id = 1e9;
      document.addEventListener('nolu-ipc-reply', (event) => {
        const answer = JSON.parse(event.detail);
        if (answer.id === id) done(JSON.parse(answer.text));
      });
      document.dispatchEvent(new CustomEvent('nolu-ipc-request', { detail: JSON.stringify({ id, text }) }));`);
    assert.deepEqual(reply, { ok: false, error: 'invalid bridge message' });
    assert.deepEqual(await app.invoke('plugin:app|name'), { ok: true, value: 'Nolu' });
  });

  test('a main-frame navigation away from our pages is refused', async () => {
    await app.switchToWindow('bypass-hint');
    const page = await app.driver.url();
    // A refused navigation never loads, so the driver's wait for it ends in a timeout.
    await app.driver.setTimeouts({ pageLoad: 2000 });
    try {
      for (const url of ['data:text/html,<title>away</title>', 'file:///etc/hostname']) {
        await assert.rejects(app.driver.navigate(url), { error: 'timeout' });
        assert.equal(await app.driver.url(), page);
      }
    } finally {
      await app.driver.setTimeouts({ pageLoad: 300000 });
    }
  });

  test('a granted plugin command answers', async () => {
    assert.deepEqual(await app.invokeIn('tray-panel', 'plugin:os|platform'),
      { ok: true, value: 'linux' });
  });
});

describe('windows', () => {
  const call = async (label, cmd, args) => {
    const r = await app.invokeIn(label, `plugin:window|${cmd}`, args);
    assert.ok(r.ok, r.error);
    return r.value;
  };

  test('the primary monitor is the X screen', async () => {
    const monitor = await call('main', 'primary_monitor');
    assert.deepEqual([monitor.position, monitor.size, monitor.scaleFactor],
      [{ x: 0, y: 0 }, { width: 1920, height: 1080 }, 1]);
  });

  test('the main window resizes but not below its minimum size', async () => {
    for (const [asked, expected] of [[[1000, 760], [1000, 760]], [[500, 400], [960, 720]]]) {
      await call('main', 'set_size', { width: asked[0], height: asked[1], logical: true });
      await waitFor(async () => {
        const size = await call('main', 'inner_size');
        return size.width === expected[0] && size.height === expected[1];
      }, { what: `main at ${expected.join('x')}` });
    }
  });

  test('show and hide change visibility; a hidden page keeps running', async () => {
    assert.equal(await call('tray-panel', 'is_visible'), false);
    await call('main', 'show', { label: 'tray-panel' });
    assert.equal(await call('main', 'is_visible', { label: 'tray-panel' }), true);
    await call('tray-panel', 'hide');
    assert.equal(await call('main', 'is_visible', { label: 'tray-panel' }), false);
    assert.deepEqual(await app.invokeIn('tray-panel', 'plugin:os|platform'), { ok: true, value: 'linux' });
  });

  test('closing the main window from the window manager only hides it', async () => {
    await call('main', 'show');
    await waitFor(() => xdotool(['search', '--onlyvisible', '--name', '^Nolu$']).trim() || undefined,
      { what: 'the main window on screen' });
    const id = xdotool(['search', '--onlyvisible', '--name', '^Nolu$']).trim().split('\n')[0];
    xdotool(['windowactivate', '--sync', id, 'key', '--clearmodifiers', 'alt+F4']);
    await waitFor(async () => (await call('main', 'is_visible')) === false, { what: 'main hidden' });
    assert.deepEqual(await app.invokeIn('main', 'plugin:app|name'), { ok: true, value: 'Nolu' });
    await call('main', 'show');
  });

  test('full screen is entered and left on request', async () => {
    await call('main', 'show');
    const before = await call('main', 'inner_size');
    const sizeIs = (width, height) => async () => {
      const size = await call('main', 'inner_size');
      return size.width === width && size.height === height;
    };
    await call('main', 'set_fullscreen', { value: true });
    await waitFor(sizeIs(1920, 1080), { what: 'main over the whole screen' });
    await call('main', 'set_fullscreen', { label: 'main', value: false });
    await waitFor(sizeIs(before.width, before.height), { what: 'main back to its size' });
  });

  test('pressing on the drag strip and moving the pointer moves the main window', async () => {
    await call('main', 'show');
    await call('main', 'focus');
    const strip = await app.execute(`
      const r = document.querySelector('[data-nolu-drag-region]').getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`);
    const inner = await call('main', 'inner_position');
    const start = await call('main', 'outer_position');
    const x = Math.round(inner.x + strip.x), y = Math.round(inner.y + strip.y);
    xdotool(['mousemove', '--sync', String(x), String(y), 'mousedown', '1']);
    try {
      // The move begins once the page's request reaches the window manager;
      // every step moves the pointer a little further until the window follows.
      let step = 0;
      await waitFor(async () => {
        step += 1;
        xdotool(['mousemove', String(x + 100 + step), String(y + 60 + step)]);
        const at = await call('main', 'outer_position');
        return at.x > start.x + 50 && at.y > start.y + 30;
      }, { what: 'the main window following the pointer' });
    } finally {
      xdotool(['mouseup', '1']);
    }
    await call('main', 'set_position', { x: start.x, y: start.y });
  });
});

describe('app scheme', () => {
  const pages = [
    ['nolu://localhost/', 'Nolu'],
    ['nolu://localhost/library', 'Nolu'],
    ['nolu://localhost/wallpaper', 'Nolu Wallpaper'],
  ];
  for (const [url, title] of pages) {
    test(`${url} serves the page titled "${title}" with the security policy`, async () => {
      await app.switchToWindow('main');
      const res = await app.fetch(url);
      assert.equal(res.status, 200);
      assert.match(res.body, new RegExp(`<title>${title}</title>`));
      assert.match(res.headers['content-security-policy'], /script-src 'self'/);
    });
  }

  test('an inline script added to a page does not run', async () => {
    await app.switchToWindow('main');
    const outcome = await app.executeAsync(`
      const done = arguments[0];
      document.addEventListener('securitypolicyviolation',
        (e) => done({ ran: window.__inlineRan === true, blocked: e.effectiveDirective }), { once: true });
      const s = document.createElement('script');
      s.textContent = 'window.__inlineRan = true';
      document.head.appendChild(s);`);
    assert.deepEqual(outcome, { ran: false, blocked: 'script-src-elem' });
  });
});
