// YouTube wallpapers against the stand-in video service of the fixture server:
// a saved video becomes the wallpaper and its picture shows behind the
// transparent page, a second one crossfades without a black frame, a video
// YouTube will not embed leaves the wallpaper off with its toast, and a video
// that wants a signed-in person plays once the person has signed in, in the
// "youtube-auth" window.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';

import { startApp, waitFor } from './lib/app.mjs';
import { clearArtifacts, near, screenShows as shows, screenshotScreen, SPOTS } from './lib/screen.mjs';

// Stand-in ids (tests/fixtures/server/youtube.mjs) and the flat colours of their clips.
const BLUE = { id: 'blueLake001', rgb: [30, 80, 180] };
const ORANGE = { id: 'orangeEmber', rgb: [208, 72, 28] };
const GREEN = { id: 'needsSignIn', rgb: [46, 139, 58], page: 'Members only forest' };
const NOT_EMBEDDABLE = 'error150abc';
const EMBEDDING_TOAST = 'この動画は埋め込み再生が制限されているため壁紙として使用できません。';


let app;

const screenShows = (clip) => shows(clip.rgb);

const shot = (name) => screenshotScreen(`youtube-${name}`);

async function inMain(script, args = []) {
  await app.switchToWindow('main');
  return app.execute(script, args);
}

// Starts a YouTube wallpaper from the main page as a saved item's choice
// does; the outcome lands in window.__yt[videoId].
async function chooseYouTube(videoId) {
  await inMain(`
    const [id] = arguments;
    window.__yt = window.__yt || {};
    window.__yt[id] = null;
    window.__NOLU_TEST__.setYouTubeWallpaper(id).then(
      (state) => { window.__yt[id] = { ok: true, state }; },
      (error) => { window.__yt[id] = { ok: false, error: String(error) }; });`, [videoId]);
}

function outcome(videoId, timeoutMs = 30000) {
  // WebDriver hands back null for undefined.
  return waitFor(async () => (await inMain(`return (window.__yt || {})[arguments[0]]`, [videoId])) ?? undefined,
    { timeoutMs, what: `the end of the request for ${videoId}` });
}

async function wallpaperVisible() {
  await app.switchToWindow('main');
  const r = await app.invoke('plugin:window|is_visible', { label: 'wallpaper' });
  assert.ok(r.ok, r.error);
  return r.value;
}

// A person's click on the element the XPath finds in the current window.
async function click(xpath) {
  const el = await waitFor(async () => {
    try {
      return await app.driver.cmd('POST', '/element', { using: 'xpath', value: xpath });
    } catch {
      return undefined;
    }
  }, { what: `an element ${xpath}` });
  await app.driver.cmd('POST', `/element/${Object.values(el)[0]}/click`, {});
}

// Records a small square of the X screen as raw RGB frames until stop().
function recordSpot([x, y], size = 8, fps = 20) {
  const child = spawn('ffmpeg', ['-loglevel', 'error', '-f', 'x11grab', '-framerate', String(fps),
    '-video_size', `${size}x${size}`, '-i', `${process.env.DISPLAY}+${x},${y}`,
    '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const chunks = [];
  child.stdout.on('data', (d) => chunks.push(d));
  const ended = new Promise((resolve) => child.once('close', resolve));
  return {
    async stop() {
      child.kill('SIGINT');
      await ended;
      const data = Buffer.concat(chunks);
      const frame = size * size * 3;
      const means = [];
      for (let at = 0; at + frame <= data.length; at += frame) {
        const sum = [0, 0, 0];
        for (let i = at; i < at + frame; i += 3) for (let c = 0; c < 3; c++) sum[c] += data[i + c];
        means.push(sum.map((s) => Math.round(s / (size * size))));
      }
      return means;
    },
  };
}

before(async () => {
  clearArtifacts('youtube-');
  app = await startApp();
  await app.switchToWindow('main');
  await app.waitForBridge();
  await waitFor(() => app.execute('return typeof window.__NOLU_TEST__ === "object"'),
    { what: 'the test hooks in the main page' });
});
after(async () => { await app?.close(); });

describe('YouTube wallpapers', () => {
  test('a saved YouTube video becomes the wallpaper, its picture behind the transparent page', async () => {
    await chooseYouTube(BLUE.id);
    const r = await outcome(BLUE.id);
    assert.ok(r.ok, r.error);
    assert.equal(r.state.wallpaperActive, true);
    assert.equal(r.state.youTubeVideoId, BLUE.id);
    await waitFor(() => screenShows(BLUE), { timeoutMs: 10000, what: 'the blue clip on screen' });
    shot('first');
  });

  test('a second video crossfades in with no black frame between', async () => {
    const recording = recordSpot(SPOTS[0]);
    let frames;
    try {
      await chooseYouTube(ORANGE.id);
      const r = await outcome(ORANGE.id);
      assert.ok(r.ok, r.error);
      assert.equal(r.state.youTubeVideoId, ORANGE.id);
      await waitFor(() => screenShows(ORANGE), { timeoutMs: 10000, what: 'the orange clip on screen' });
    } finally {
      frames = await recording.stop();
    }
    shot('second');
    assert.ok(frames.length > 20, `only ${frames.length} frames recorded`);
    assert.ok(near(frames[0], BLUE.rgb), `first frame ${frames[0]}`);
    assert.ok(near(frames.at(-1), ORANGE.rgb), `last frame ${frames.at(-1)}`);
    const dark = frames.filter((rgb) => Math.max(...rgb) < 50);
    assert.deepEqual(dark, [], `dark frames among ${frames.length}: ${JSON.stringify(frames)}`);
  });

  test('a video YouTube will not embed leaves the wallpaper off with its toast', async () => {
    await chooseYouTube(NOT_EMBEDDABLE);
    const r = await outcome(NOT_EMBEDDABLE);
    assert.equal(r.ok, false);
    assert.match(r.error, /age-restricted or embedding is disabled/);
    const state = await inMain('return window.__NOLU_TEST__.state()');
    assert.equal(state.wallpaperActive, false);
    assert.equal(await wallpaperVisible(), false);
    const toasts = await inMain(
      'return [...document.querySelectorAll(".toast .toast__message")].map((e) => e.textContent)');
    assert.ok(toasts.includes(EMBEDDING_TOAST), `toasts: ${JSON.stringify(toasts)}`);
    shot('not-embeddable');
  });

  test('a video that wants a signed-in person plays once the person has signed in', async () => {
    await chooseYouTube(GREEN.id);
    // The question, answered "ログイン".
    await app.switchToWindow('main');
    await click('//button[normalize-space()="ログイン"]');
    // The sign-in window shows the video's watch page.
    await app.switchToWindowTitled(GREEN.page);
    await click('//button[@id="sign-in"]');
    await waitFor(() => app.execute(
      'return document.getElementById("status")?.textContent.includes("Signed in") === true'),
    { what: 'the stand-in saying the person is signed in' });
    shot('sign-in-window');
    // The person closes the window; the wallpaper is tried again.
    execFileSync('wmctrl', ['-F', '-c', 'YouTube ログイン'], { timeout: 10000 });
    const r = await outcome(GREEN.id, 40000);
    assert.ok(r.ok, r.error);
    assert.equal(r.state.wallpaperActive, true);
    assert.equal(r.state.youTubeVideoId, GREEN.id);
    await waitFor(() => screenShows(GREEN), { timeoutMs: 10000, what: 'the green clip on screen' });
    shot('signed-in');
  });
});
