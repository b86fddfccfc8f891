// The five window pages as written: the shell serves them under a policy
// that runs script files only, so any script in the markup itself is dead.
import { describe, expect, it } from "vitest";

const sources = import.meta.glob<string>("/*.html", {
  query: "?raw",
  import: "default",
  eager: true,
});
const entries = Object.keys(import.meta.glob("/src/*/main.tsx"));

const pages = [
  // file, window title, page folder
  ["index.html", "Nolu", "main"],
  ["wallpaper.html", "Nolu Wallpaper", "wallpaper"],
  ["overlay.html", "Nolu Overlay", "overlay"],
  ["tray-panel.html", "Nolu Panel", "tray-panel"],
  ["bypass-hint.html", "Nolu Bypass Hint", "bypass-hint"],
] as const;

function parse(html: string): Document {
  return new DOMParser().parseFromString(html, "text/html");
}

/** Every piece of script written into the page instead of a file. */
function inlineScripts(html: string): string[] {
  const found: string[] = [];
  for (const el of parse(html).querySelectorAll("*")) {
    const tag = el.tagName.toLowerCase();
    if (tag === "script" && !el.hasAttribute("src")) found.push("<script> without src");
    for (const attr of el.attributes) {
      if (attr.name.startsWith("on")) found.push(`${tag} ${attr.name}`);
      if (/^\s*javascript:/i.test(attr.value)) found.push(`${tag} ${attr.name}=javascript:`);
    }
  }
  return found;
}

describe("inline script finder", () => {
  it.each([
    ['<script type="module" src="/a.js"></script><style>p{}</style>', []],
    ["<script>alert(1)</script>", ["<script> without src"]],
    ['<SCRIPT type="module">import "x"</SCRIPT>', ["<script> without src"]],
    ['<body onload="go()"><img src="x" onerror="y()"></body>', ["body onload", "img onerror"]],
    ['<a href=" JavaScript:void(0)">x</a>', ["a href=javascript:"]],
  ])("%s", (html, expected) => {
    expect(inlineScripts(html)).toEqual(expected);
  });
});

describe("window pages", () => {
  it("are exactly the five pages", () => {
    expect(Object.keys(sources).sort()).toEqual(pages.map(([file]) => `/${file}`).sort());
  });

  describe.each(pages)("%s", (file, title, folder) => {
    const doc = parse(sources[`/${file}`]);

    it("carries no inline script", () => {
      expect(inlineScripts(sources[`/${file}`])).toEqual([]);
    });

    it("loads its one module script, which exists", () => {
      const scripts = [...doc.querySelectorAll("script")];
      const entry = `/src/${folder}/main.tsx`;
      expect(scripts.map((s) => [s.type, s.getAttribute("src")])).toEqual([["module", entry]]);
      expect(entries).toContain(entry);
    });

    it("has the window's title and a root to mount into", () => {
      expect(doc.title).toBe(title);
      expect(doc.getElementById("root")).not.toBeNull();
    });
  });

  it.each(["wallpaper.html", "overlay.html"])("%s has a transparent body", (file) => {
    const style = parse(sources[`/${file}`]).body.getAttribute("style") ?? "";
    expect(style).toMatch(/(^|;)\s*background(-color)?\s*:\s*transparent\s*(;|$)/);
  });

  it("the main page is dark", () => {
    expect(parse(sources["/index.html"]).documentElement.classList).toContain("dark");
  });
});
