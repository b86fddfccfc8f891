import type { MouseEvent } from "react";
import { startDragging as startWindowDrag } from "../../shared/ipc/window";

/** Attribute that marks the strip by which the window can be moved. */
export const DRAG_REGION_ATTRIBUTE = "data-nolu-drag-region";

function startDragging(event: MouseEvent<HTMLDivElement>) {
  // Only a plain primary press on the strip itself; a double click is not a drag.
  if (event.button !== 0 || event.detail > 1 || event.target !== event.currentTarget) return;
  startWindowDrag().catch((error) => {
    console.warn("[DragRegion] could not move the window:", error);
  });
}

export function DragRegion() {
  return (
    <div className="drag-region" {...{ [DRAG_REGION_ATTRIBUTE]: "" }} onMouseDown={startDragging} />
  );
}
