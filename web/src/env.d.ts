// Build-time values (see build-defines.ts).

/** The catalog service's https origin, without a trailing slash. */
declare const __NOLU_CATALOG_ORIGIN__: string;
/** True only in the end-to-end test build; the hooks are compiled out otherwise. */
declare const __NOLU_TEST_HOOKS__: boolean;
/** Host of YouTube's thumbnail images; the shell's fetch scope admits the same host. */
declare const __NOLU_YOUTUBE_THUMBNAIL_HOST__: string;
