// The one rule for addressing a cached media file from a page. WebKitGTK plays
// media only from http(s) URLs, not from a custom scheme, so cached files go
// through the asset host: the whole absolute path percent-encoded as one
// segment (slashes included), which the native side decodes and checks
// against the asset scope.
export const ASSET_ORIGIN = "http://asset.localhost";

/** The URL under which pages may load the cached file at this absolute path. */
export function convertFileSrc(path: string): string {
  return `${ASSET_ORIGIN}/${encodeURIComponent(path)}`;
}
