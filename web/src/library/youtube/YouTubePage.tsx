// Any embeddable YouTube video as wallpaper: a pasted link is looked up,
// saved and set at once; the saved list opens in the detail.
import { useAtom, useAtomValue, useStore } from "jotai";
import { Link2 } from "lucide-react";
import { useMemo, useState, type FormEvent } from "react";
import { youtubeItemsAtom } from "../../engine/state";
import { activeYouTubeVideoAtom, wallpaperActiveAtom } from "../../main/wallpaper/state";
import { wallpaperControllerFor } from "../../main/wallpaper/useWallpaper";
import { openUrl } from "../../shared/ipc/opener";
import { youtubeWatchUrl } from "../../shared/youtube/hosts";
import { VideoGrid } from "../page/VideoGrid";
import { usePrefetchThumbnailTints } from "../preview/useThumbnailTint";
import { setUserWallpaper } from "../setUserWallpaper";
import { YouTubeRestrictedError } from "./errors";
import { normalisedYouTubeUrl, parseYouTubeUrl, youtubeThumbnailFallback } from "./links";
import { fetchYouTubeMetadata, type YouTubeMetadata } from "./metadata";
import {
  isActiveYouTubeItem,
  MAX_URL_LENGTH,
  removeYouTubeItem,
  withItemFirst,
  youtubeItem,
} from "./saved";
import type { YouTubeVideoItem } from "./types";
import { YouTubeItemDetail } from "./YouTubeItemDetail";
import "./youtube.css";

const NOT_EMBEDDABLE = "この動画は埋め込み再生が制限されているため壁紙として使用できません。";
const SET_FAILED = "壁紙の設定に失敗しました。";

/** What the page calls out to; tests give their own. */
export interface YouTubePagePorts {
  fetchMetadata(videoId: string): Promise<YouTubeMetadata>;
  setWallpaper(item: YouTubeVideoItem): Promise<void>;
  stopWallpaper(): Promise<void>;
  openUrl(url: string): Promise<unknown>;
  now(): Date;
}

function useDefaultPorts(): YouTubePagePorts {
  const store = useStore();
  return useMemo(() => {
    const controller = wallpaperControllerFor(store);
    return {
      fetchMetadata: (videoId) => fetchYouTubeMetadata(videoId),
      setWallpaper: (item) => setUserWallpaper(store, item),
      stopWallpaper: () => controller.stopWallpaper(),
      openUrl,
      now: () => new Date(),
    };
  }, [store]);
}

function SavedItem({
  item,
  active,
  onOpen,
}: {
  item: YouTubeVideoItem;
  active: boolean;
  onOpen(): void;
}) {
  return (
    <button
      type="button"
      className="yt-item"
      data-active={active || undefined}
      data-video-id={item.id}
      aria-label={active ? `${item.title} (active wallpaper)` : item.title}
      onClick={onOpen}
    >
      <img
        className="yt-item__thumb"
        src={item.thumbnailUrl}
        alt=""
        loading="lazy"
        onLoad={youtubeThumbnailFallback}
        onError={youtubeThumbnailFallback}
      />
      <span className="yt-item__info">
        {active ? <span className="yt-dot" aria-hidden /> : null}
        <span className="yt-item__title">{item.title}</span>
      </span>
    </button>
  );
}

export function YouTubePage({ ports }: { ports?: YouTubePagePorts }) {
  const store = useStore();
  const defaults = useDefaultPorts();
  const use = ports ?? defaults;
  const [items, setItems] = useAtom(youtubeItemsAtom);
  const wallpaperActive = useAtomValue(wallpaperActiveAtom);
  const activeItem = useAtomValue(activeYouTubeVideoAtom);
  const [text, setText] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [blockedId, setBlockedId] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [openIndex, setOpenIndex] = useState<number | null>(null);

  usePrefetchThumbnailTints(useMemo(() => items.map((item) => item.thumbnailUrl), [items]));

  const isActive = (item: YouTubeVideoItem) => wallpaperActive && activeItem?.id === item.id;

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (busy) return;
    const videoId = parseYouTubeUrl(text);
    const url = normalisedYouTubeUrl(text);
    if (videoId === null || url === null) {
      setError("Invalid YouTube URL");
      return;
    }
    setBusy(true);
    setError(null);
    setBlockedId(null);
    try {
      const metadata = await use.fetchMetadata(videoId);
      const item = youtubeItem(videoId, url, metadata, use.now());
      setItems((list) => withItemFirst(list, item));
      await use.setWallpaper(item);
      setText("");
      setOpenIndex(0);
    } catch (failure) {
      if (failure instanceof YouTubeRestrictedError) {
        setError(NOT_EMBEDDABLE);
        setBlockedId(videoId);
      } else {
        console.error("[YouTube] handleSubmit error:", failure);
        setError(SET_FAILED);
      }
    } finally {
      setBusy(false);
    }
  };

  const setOrStop = async (item: YouTubeVideoItem) => {
    if (isActiveYouTubeItem(store, item)) await use.stopWallpaper();
    else await use.setWallpaper(item);
  };

  return (
    <section className="youtube-page" aria-labelledby="youtube-title">
      <h1 id="youtube-title" className="library__title">
        YouTube
      </h1>
      <form className="youtube-page__form" onSubmit={(event) => void submit(event)}>
        <div className="youtube-page__field-row">
          <label className="youtube-page__field">
            <Link2 size={16} aria-hidden />
            <input
              type="text"
              aria-label="YouTube URL"
              placeholder="Paste a YouTube URL..."
              maxLength={MAX_URL_LENGTH}
              value={text}
              disabled={busy}
              onKeyDown={(event) => {
                // Enter submits even while the button is disabled for a blank field.
                if (event.key !== "Enter") return;
                event.preventDefault();
                void submit();
              }}
              onChange={(event) => {
                setText(event.target.value);
                setError(null);
                setBlockedId(null);
              }}
            />
          </label>
          <button type="submit" className="btn btn--primary" disabled={busy || text.trim() === ""}>
            {busy ? "Loading..." : "Add & Set Wallpaper"}
          </button>
        </div>
        {error !== null ? (
          <p className="youtube-page__error" role="alert">
            {error}
          </p>
        ) : null}
        {blockedId !== null ? (
          <button
            type="button"
            className="youtube-page__open"
            onClick={() => {
              use.openUrl(youtubeWatchUrl(blockedId)).catch((failure: unknown) => {
                console.warn("[YouTube] opening the watch page failed:", failure);
              });
            }}
          >
            YouTube で開く
          </button>
        ) : null}
      </form>
      <div className="youtube-page__list">
        {items.length === 0 ? (
          <p className="library__empty">Paste a YouTube URL above to get started</p>
        ) : (
          <VideoGrid>
            {items.map((item, index) => (
              <SavedItem
                key={item.id}
                item={item}
                active={isActive(item)}
                onOpen={() => setOpenIndex(index)}
              />
            ))}
          </VideoGrid>
        )}
      </div>
      <YouTubeItemDetail
        videos={items}
        currentIndex={openIndex ?? 0}
        isOpen={openIndex !== null}
        isActive={
          openIndex !== null && items[openIndex] !== undefined && isActive(items[openIndex])
        }
        onClose={() => setOpenIndex(null)}
        onIndexChange={setOpenIndex}
        onSetWallpaper={setOrStop}
        onDelete={(item) => removeYouTubeItem(store, item, use.stopWallpaper, use.now)}
      />
    </section>
  );
}
