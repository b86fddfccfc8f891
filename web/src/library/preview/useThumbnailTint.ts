import { useEffect, useState } from "react";
import { thumbnailTints, TintSettings, type ThumbnailTint, type ThumbnailTints } from "./tint";

/** The thumbnail's tint; null while pending, without a URL, or when it failed. */
export function useThumbnailTint(
  url: string | null | undefined,
  { maxL = TintSettings.maxL, maxC = TintSettings.maxC }: { maxL?: number; maxC?: number } = {},
  tints: ThumbnailTints = thumbnailTints,
): ThumbnailTint | null {
  const key = url ? `${maxL}|${maxC}|${url}` : null;
  const [result, setResult] = useState<{ key: string; tint: ThumbnailTint | null } | null>(null);

  useEffect(() => {
    if (!url) return;
    let wanted = true;
    void tints.getThumbnailTint(url, { maxL, maxC }).then((tint) => {
      if (wanted) setResult({ key: `${maxL}|${maxC}|${url}`, tint });
    });
    return () => {
      wanted = false;
    };
  }, [url, maxL, maxC, tints]);

  // A value for older inputs is dropped at once.
  return result !== null && result.key === key ? result.tint : null;
}

/**
 * Computes the tints of a list in advance; again whenever the list changes.
 * The list is compared by identity (callers memoise it): a long list is not
 * copied or joined on every render.
 */
export function usePrefetchThumbnailTints(
  urls: readonly string[],
  tints: ThumbnailTints = thumbnailTints,
): void {
  useEffect(() => {
    tints.prefetchThumbnailTints(urls);
  }, [urls, tints]);
}
