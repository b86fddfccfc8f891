// Values compiled into the front end: the catalog origin and the video
// service's web and thumbnail origins of the deployment the build names (NOLU_DEPLOYMENT, default "local", read from
// ../config/deployment-<name>.json) and whether the end-to-end test hooks are
// built in (NOLU_TEST_HOOKS=1). Nothing here can be changed at run time.
import { readFileSync } from "node:fs";

export interface BuildEnv {
  NOLU_DEPLOYMENT?: string;
  NOLU_TEST_HOOKS?: string;
  /** NOLU_DEBUG_PANEL=1 mounts the debug panel (the test build has it too). */
  NOLU_DEBUG_PANEL?: string;
  /** Shown by the debug panel; empty unless the build sets them. */
  NOLU_BUILD_WORKTREE?: string;
  NOLU_BUILD_BRANCH?: string;
}

/** The origin without trailing slashes; only a bare https origin passes. */
export function catalogOriginOf(value: unknown, source: string): string {
  const origin = typeof value === "string" ? value.replace(/\/+$/, "") : "";
  if (!/^https:\/\/[^/?#@\s]+$/.test(origin)) {
    throw new Error(
      `${source}: catalog_origin must be an https origin, got ${JSON.stringify(value)}`,
    );
  }
  return origin;
}

/** "https://" + a bare host (a port may follow); nothing else passes. */
export function httpsOriginOfHost(value: unknown, key: string, source: string): string {
  const host = typeof value === "string" ? value : "";
  if (!/^[A-Za-z0-9.-]+(:\d+)?$/.test(host)) {
    throw new Error(`${source}: ${key} must be a host name, got ${JSON.stringify(value)}`);
  }
  return `https://${host}`;
}

export function deploymentFile(name: string): URL {
  // A plain name only: the value picks a file, it must not walk the tree.
  if (!/^[a-z0-9][a-z0-9_-]*$/.test(name))
    throw new Error(`NOLU_DEPLOYMENT: invalid deployment name ${JSON.stringify(name)}`);
  return new URL(`../config/deployment-${name}.json`, import.meta.url);
}

/** The `define` table of the Vite build. */
export function frontEndDefines(env: BuildEnv): Record<string, string> {
  const name = env.NOLU_DEPLOYMENT || "local";
  const file = deploymentFile(name);
  let text: string;
  try {
    text = readFileSync(file, "utf8");
  } catch (error) {
    throw new Error(
      `NOLU_DEPLOYMENT=${name}: cannot read ${file.pathname}: ${(error as Error).message}`,
      {
        cause: error,
      },
    );
  }
  const deployment = JSON.parse(text) as Record<string, unknown>;
  const hostOrigin = (key: string) =>
    JSON.stringify(httpsOriginOfHost(deployment[key], key, file.pathname));
  return {
    __NOLU_CATALOG_ORIGIN__: JSON.stringify(
      catalogOriginOf(deployment.catalog_origin, file.pathname),
    ),
    __NOLU_YOUTUBE_WEB_ORIGIN__: hostOrigin("youtube_web_host"),
    // Only recognised in pasted links, never fetched.
    __NOLU_YOUTUBE_SHORT_ORIGIN__: hostOrigin("youtube_short_host"),
    // The thumbnail host the shell's fetch scope admits, so a thumbnail shown
    // anywhere can also be read for its tint.
    __NOLU_YOUTUBE_THUMBNAIL_ORIGIN__: hostOrigin("youtube_thumbnail_host"),
    __NOLU_TEST_HOOKS__: JSON.stringify(env.NOLU_TEST_HOOKS === "1"),
    __NOLU_DEBUG_PANEL__: JSON.stringify(
      env.NOLU_DEBUG_PANEL === "1" || env.NOLU_TEST_HOOKS === "1",
    ),
    __NOLU_BUILD_WORKTREE__: JSON.stringify(env.NOLU_BUILD_WORKTREE ?? ""),
    __NOLU_BUILD_BRANCH__: JSON.stringify(env.NOLU_BUILD_BRANCH ?? ""),
  };
}
