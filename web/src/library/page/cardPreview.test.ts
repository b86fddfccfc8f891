import { describe, expect, it, vi } from "vitest";
import { stubMediaElements } from "../testing/media";
import { CardPreview, type CardView } from "./cardPreview";
import { PreviewPreloadScheduler } from "./previewScheduler";

function setup() {
  const { load } = stubMediaElements();
  const jobs: (() => void)[] = [];
  const views: CardView[] = [];
  const preview = new CardPreview("v1", "https://media.test/v1.mp4", "", {
    scheduler: new PreviewPreloadScheduler(),
    downloadPreviewClip: vi.fn(),
    onView: (view) => views.push(view),
    afterPaint: (job) => {
      jobs.push(job);
      return () => jobs.splice(jobs.indexOf(job), 1);
    },
  });
  const paint = () => jobs.splice(0).forEach((job) => job());
  return { preview, views, paint, load };
}

describe("a card's media work waits for the painted frame", () => {
  it("makes the element for loading ahead only after the frame, and not at all once gone", () => {
    const { preview, views, paint } = setup();
    preview.enterZone(0);
    expect(views.at(-1)?.withElement ?? false).toBe(false);
    paint();
    expect(views.at(-1)?.withElement).toBe(true);

    const other = setup();
    other.preview.enterZone(0);
    other.preview.leaveZone();
    other.paint();
    expect(other.views.some((view) => view.withElement)).toBe(false);
  });

  it("lets a loading clip go after its element left the page", () => {
    const { preview, paint, load } = setup();
    preview.enterZone(0);
    paint();
    const video = document.createElement("video");
    preview.attach(video);
    expect(video.getAttribute("src")).toBe("https://media.test/v1.mp4");
    preview.attach(null);
    expect(video.getAttribute("src")).not.toBeNull();
    load.mockClear();
    paint();
    expect(video.getAttribute("src")).toBeNull();
    expect(load).toHaveBeenCalledTimes(1);
  });
});
