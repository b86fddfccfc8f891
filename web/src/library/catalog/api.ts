// The catalog service's two requests, sent with the page's own fetch (the
// page policy allows the catalog origin).
import type { CatalogApiSound, CatalogApiVideo } from "./types";

/** The catalog service of this build, without trailing slashes. */
export const catalogServiceOrigin: string = __NOLU_CATALOG_ORIGIN__.replace(/\/+$/, "");

/** Longest part of an answer's body that the message (and so the page) shows. */
export const MAX_SHOWN_BODY = 200;

/** The body as the message shows it: at most MAX_SHOWN_BODY characters, an ellipsis marking a cut. */
export function shownBody(body: string): string {
  return body.length <= MAX_SHOWN_BODY ? body : `${body.slice(0, MAX_SHOWN_BODY)}…`;
}

export class CatalogApiError extends Error {
  override readonly name = "CatalogApiError";
  constructor(
    readonly status: number,
    readonly body: string,
  ) {
    // A proxy's error page can be megabytes of HTML; the message goes on screen.
    super(`CatalogAPI ${status}: ${shownBody(body)}`);
  }
}

export type FetchFn = (url: string) => Promise<Response>;

export interface CatalogApi {
  getVideos(): Promise<{ items: CatalogApiVideo[] }>;
  getSounds(): Promise<{ items: CatalogApiSound[] }>;
}

async function getJson<T>(fetchFn: FetchFn, url: string): Promise<T> {
  const response = await fetchFn(url);
  if (response.status < 200 || response.status > 299) {
    const body = await response.text().catch(() => "");
    throw new CatalogApiError(response.status, body);
  }
  return (await response.json()) as T;
}

export function createCatalogApi(
  origin: string = catalogServiceOrigin,
  fetchFn: FetchFn = (url) => fetch(url),
): CatalogApi {
  const base = origin.replace(/\/+$/, "");
  return {
    getVideos: () => getJson(fetchFn, `${base}/v1/catalog/videos`),
    getSounds: () => getJson(fetchFn, `${base}/v1/catalog/sounds`),
  };
}
