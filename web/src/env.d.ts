// Build-time values (see build-defines.ts).

/** The catalog service's https origin, without a trailing slash. */
declare const __NOLU_CATALOG_ORIGIN__: string;
/** The video service's web origin (watch and embed pages), without a trailing slash. */
declare const __NOLU_YOUTUBE_WEB_ORIGIN__: string;
/** The video service's short-link origin (links people paste). */
declare const __NOLU_YOUTUBE_SHORT_ORIGIN__: string;
/** True only in the end-to-end test build; the hooks are compiled out otherwise. */
declare const __NOLU_TEST_HOOKS__: boolean;
/** True in a diagnostic build (NOLU_DEBUG_PANEL=1) and the test build. */
declare const __NOLU_DEBUG_PANEL__: boolean;
/** Build information of the debug panel; empty unless the build sets them. */
declare const __NOLU_BUILD_WORKTREE__: string;
declare const __NOLU_BUILD_BRANCH__: string;
/** Origin of the video service's thumbnails; the shell's fetch scope admits the same host. */
declare const __NOLU_YOUTUBE_THUMBNAIL_ORIGIN__: string;
