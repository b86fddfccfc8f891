import { useAtomValue, useStore } from "jotai";
import { useEffect } from "react";
import { downloadedVideosAtom, downloadsFor } from "./downloads";

export function useDownload() {
  const downloads = downloadsFor(useStore());
  const downloadedVideos = useAtomValue(downloadedVideosAtom);
  return {
    downloadedVideos,
    downloadVideo: downloads.downloadVideo,
    getLocalVideoSrc: downloads.getLocalVideoSrc,
    markDownloaded: downloads.markDownloaded,
    deleteDownload: downloads.deleteDownload,
  };
}

/** The start-up pass over the download records, once per page. */
export function useDownloadReconcile(): void {
  const downloads = downloadsFor(useStore());
  const downloadedVideos = useAtomValue(downloadedVideosAtom);
  useEffect(() => downloads.reconcileOnce(), [downloads, downloadedVideos]);
}
