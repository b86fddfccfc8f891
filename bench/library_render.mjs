// Driven by bench/library_render.sh (an X screen and the catalog server are
// up). The page measures itself: performance.now() at the click, and again at
// the frame after the one that shows the result. NOLU_BENCH_SETTLE_MS waits
// that long after leaving the library before opening it again, so the open is
// timed without the previous page's teardown still running.
import { execFileSync } from "node:child_process";
import path from "node:path";

import { startApp, waitFor } from "../tests/e2e/lib/app.mjs";

const LARGE = Number(process.env.NOLU_BENCH_VIDEOS || 5000);
const TRIES = Number(process.env.NOLU_BENCH_TRIES || 7);
const TARGET_MS = 100;
const SETTLE_MS = Number(process.env.NOLU_BENCH_SETTLE_MS || 0);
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
// The median of each part of a list of timings.
const medians = (timings) =>
  Object.fromEntries(Object.keys(timings[0]).map((key) => [key, median(timings.map((t) => t[key]))]));

// Clicks a rail entry; answers the ms until the frame after the first card
// shows (for another page: after the library has gone, so the next opening
// starts from a page that has left it), with where the time went: until the
// click returned, until the page's tree showed the change, until that frame.
const TIMED = `
  const timed = (act, shown, done) => {
    const t0 = performance.now();
    let dom = null;
    const watch = new MutationObserver(() => {
      if (dom === null && shown()) dom = performance.now() - t0;
    });
    watch.observe(document.body, { childList: true, subtree: true, characterData: true });
    act();
    const sync = performance.now() - t0;
    if (dom === null && shown()) dom = sync;
    const check = () => {
      if (shown()) {
        requestAnimationFrame(() => {
          watch.disconnect();
          done({ total: performance.now() - t0, sync, dom: dom ?? sync });
        });
      } else {
        requestAnimationFrame(check);
      }
    };
    requestAnimationFrame(check);
  };`;

const OPEN = `${TIMED}
  const [label, done] = arguments;
  const link = [...document.querySelectorAll('nav[aria-label="Main"] a')].find((a) => a.textContent.trim() === label);
  timed(
    () => link.click(),
    () => (label === 'Library' ? document.querySelector('.video-card') : !document.querySelector('.library')),
    done,
  );`;

// Clicks a sidebar entry; answers the ms until the frame after the count changed.
const FILTER = `${TIMED}
  const [group, entry, done] = arguments;
  const box = document.querySelector('[role=group][aria-label="' + group + '"]');
  const button = [...box.querySelectorAll('button')].find((b) => b.textContent.trim() === entry);
  const count = () => document.querySelector('.library__count').textContent;
  const before = count();
  timed(() => button.click(), () => count() !== before, done);`;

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
      if (SETTLE_MS > 0) await new Promise((resolve) => setTimeout(resolve, SETTLE_MS));
    }
    await app.executeAsync(OPEN, ["Library"]);
    const filters = [];
    for (let i = 0; i < TRIES; i++) {
      for (const [group, entry] of FILTERS)
        filters.push(await app.executeAsync(FILTER, [group, entry]));
    }
    return { videos: expected, open: medians(opens), filter: medians(filters) };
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
const part = (t) => `click ${t.sync.toFixed(1)}, tree ${t.dom.toFixed(1)}`;
const line = (what, key) => {
  const [a, b] = [small[key], large[key]];
  say(
    `${what}: ${small.videos} videos ${a.total.toFixed(1)} ms, ${large.videos} videos ${b.total.toFixed(1)} ms` +
      ` (ratio ${(b.total / a.total).toFixed(2)}; target < ${TARGET_MS} ms: ${b.total < TARGET_MS ? "met" : "missed"})`,
  );
  say(`  of which, ms from the click: ${small.videos} videos ${part(a)}; ${large.videos} videos ${part(b)}`);
};
line("library open to first screen of cards", "open");
line("filter click to painted list", "filter");
