import { defineConfig, mergeConfig } from "vitest/config";
import base from "./vitest.config.ts";

// Benchmarks under bench/: run one at a time by bench/*.sh, never by the test suite.
export default mergeConfig(base, defineConfig({ test: { include: ["bench/**/*.bench.ts"] } }));
