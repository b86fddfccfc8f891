// Driven by bench/library_render.sh (an X screen and the catalog server are
// up). The page measures itself: performance.now() at the click, and again at
// the frame after the one that shows the result.
import { execFileSync } from "node:child_process";
import path from "node:path";

import { startApp, waitFor } from "../tests/e2e/lib/app.mjs";

const LARGE = Number(process.env.NOLU_BENCH_VIDEOS || 5000);
const TRIES = Number(process.env.NOLU_BENCH_TRIES || 7);
const TARGET_MS = 100;
const FIXTURE_CA = path.resolve("tests/fixtures/state/ca.pem");
const say = (...a) => console.log("[library]", ...a);

function setCatalogSize(videos) {
  execFileSync(
    "curl",
    [
      "-sf",
      "--cacert",
      FIXTURE_CA,
      "-o",
      "/dev/null",
      `https://catalog.nolu.test:8443/catalog-size?videos=${videos}`,
    ],
    { timeout: 10000 },
  );
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

// Clicks a rail entry; answers the ms until the frame after the first card
// shows (for another page: after the library has gone, so the next opening
// starts from a page that has left it).
const OPEN = `
  const [label, done] = arguments;
  const link = [...document.querySelectorAll('nav[aria-label="Main"] a')].find((a) => a.textContent.trim() === label);
  const t0 = performance.now();
  link.click();
  const check = () => {
    if (label === 'Library' ? document.querySelector('.video-card') : !document.querySelector('.library')) {
      requestAnimationFrame(() => done(performance.now() - t0));
    } else {
      requestAnimationFrame(check);
    }
  };
  requestAnimationFrame(check);`;

// Clicks a sidebar entry; answers the ms until the frame after the count changed.
const FILTER = `
  const [group, entry, done] = arguments;
  const box = document.querySelector('[role=group][aria-label="' + group + '"]');
  const button = [...box.querySelectorAll('button')].find((b) => b.textContent.trim() === entry);
  const count = () => document.querySelector('.library__count').textContent;
  const before = count();
  const t0 = performance.now();
  button.click();
  const check = () => {
    if (count() !== before) requestAnimationFrame(() => done(performance.now() - t0));
    else requestAnimationFrame(check);
  };
  requestAnimationFrame(check);`;

const FILTERS = [
  ["Place", "Water"],
  ["Place", "Water"],
  ["Time", "Night"],
  ["Time", "Night"],
  ["Mood", "Calm"],
  ["Mood", "Calm"],
  ["Audio", "Silent"],
  ["Audio", "Silent"],
];

async function measure(videos) {
  setCatalogSize(videos);
  const app = await startApp();
  try {
    await app.switchToWindow("main");
    await app.waitForBridge();
    const expected = await waitFor(
      async () => {
        const hooks = await app.execute(
          'return typeof window.__NOLU_TEST__ === "object"',
        );
        if (!hooks) return undefined;
        const n = await app.execute(
          "return window.__NOLU_TEST__.catalog().videos.length",
        );
        return n > 0 ? n : undefined;
      },
      { timeoutMs: 60000, what: "the catalog" },
    );
    await app.driver.setTimeouts({ script: 30000 });

    const opens = [];
    for (let i = 0; i < TRIES; i++) {
      opens.push(await app.executeAsync(OPEN, ["Library"]));
      // The whole list counted before leaving again.
      await waitFor(
        () =>
          app.execute(
            `return document.querySelector('.library__count')?.textContent === '${expected} videos' || undefined`,
          ),
        { timeoutMs: 60000, what: "the whole list" },
      );
      await app.executeAsync(OPEN, ["Home"]);
    }
    await app.executeAsync(OPEN, ["Library"]);
    const filters = [];
    for (let i = 0; i < TRIES; i++) {
      for (const [group, entry] of FILTERS)
        filters.push(await app.executeAsync(FILTER, [group, entry]));
    }
    return { videos: expected, open: median(opens), filter: median(filters) };
  } finally {
    await app.close();
  }
}

let small;
let large;
try {
  small = await measure(0);
  large = await measure(LARGE);
} finally {
  setCatalogSize(0);
}
const line = (what, key) =>
  say(
    `${what}: ${small.videos} videos ${small[key].toFixed(1)} ms, ${large.videos} videos ${large[key].toFixed(1)} ms` +
      ` (ratio ${(large[key] / small[key]).toFixed(2)}; target < ${TARGET_MS} ms: ${large[key] < TARGET_MS ? "met" : "missed"})`,
  );
line("library open to first screen of cards", "open");
line("filter click to painted list", "filter");
