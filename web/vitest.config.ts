import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { frontEndDefines } from "./build-defines.ts";

export default defineConfig({
  plugins: [react()],
  // Tests see the local deployment and no test hooks, whatever the shell says.
  define: frontEndDefines({}),
  test: {
    // Files with no DOM to test say "// @vitest-environment node" at the top
    // and start without one.
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/test/setup.ts"],
    restoreMocks: true,
    // A component file's first test also pays for its imports; on a loaded
    // two-core machine that alone can pass Vitest's 5 s default.
    testTimeout: 20_000,
  },
});
