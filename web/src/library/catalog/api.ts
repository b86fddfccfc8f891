// The catalog service's two requests, sent with the page's own fetch (the
// page policy allows the catalog origin).
import type { CatalogApiSound, CatalogApiVideo } from "./types";

/** The catalog service of this build, without trailing slashes. */
export const catalogServiceOrigin: string = __NOLU_CATALOG_ORIGIN__.replace(/\/+$/, "");

export class CatalogApiError extends Error {
  override readonly name = "CatalogApiError";
  constructor(
    readonly status: number,
    readonly body: string,
  ) {
    super(`CatalogAPI ${status}: ${body}`);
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
