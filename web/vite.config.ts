import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { frontEndDefines } from "./build-defines.ts";

const root = decodeURIComponent(new URL(".", import.meta.url).pathname);

// Entry name -> html page. The entry name becomes the page script's chunk name;
// the html keeps its own file name at the root of dist.
const pages: Record<string, string> = {
  main: "index.html",
  wallpaper: "wallpaper.html",
  overlay: "overlay.html",
  "tray-panel": "tray-panel.html",
  "bypass-hint": "bypass-hint.html",
};

export default defineConfig({
  root,
  base: "/",
  plugins: [react()],
  define: frontEndDefines(process.env),
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // WebKitGTK 2.50 runs modern JS as is.
    target: "es2022",
    assetsDir: "_assets",
    // The polyfill would be an inline script, which the page policy refuses.
    modulePreload: { polyfill: false },
    // Media stay files (served by the app scheme), never data: URLs in scripts.
    assetsInlineLimit: 0,
    reportCompressedSize: false,
    rolldownOptions: {
      input: Object.fromEntries(Object.entries(pages).map(([name, file]) => [name, root + file])),
      output: {
        entryFileNames: "_assets/[name]-[hash].js",
        chunkFileNames: "_assets/[name]-[hash].js",
        assetFileNames: "_assets/[name]-[hash][extname]",
      },
    },
  },
});
