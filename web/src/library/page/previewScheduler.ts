// Which cards may load their preview clip: a few near the top of the visible
// area, or only the hovered one while it is not buffered yet, so the clip the
// pointer rests on gets the whole bandwidth.
export type PreloadValue = "auto" | "none";

interface RegisteredCard {
  id: string;
  y: number;
  hovered: boolean;
  order: number;
  setPreload(value: PreloadValue): void;
  abort: (() => void) | null;
}

const BUSY_LIMIT = 3;
const FINISHED_KEPT = 200;

export class PreviewPreloadScheduler {
  private readonly cards = new Map<string, RegisteredCard>();
  private readonly finished = new Set<string>();
  private registrations = 0;

  register(
    id: string,
    y: number,
    setPreload: (value: PreloadValue) => void,
    abort?: () => void,
  ): void {
    if (this.finished.has(id)) return;
    this.cards.delete(id);
    this.cards.set(id, {
      id,
      y,
      hovered: false,
      order: this.registrations++,
      setPreload,
      abort: abort ?? null,
    });
    this.rebalance();
  }

  unregister(id: string): void {
    if (this.cards.delete(id)) this.rebalance();
  }

  setHovered(id: string, hovered: boolean): void {
    const card = this.cards.get(id);
    if (!card) return;
    card.hovered = hovered;
    this.rebalance();
  }

  /** The clip is buffered enough: remembered (the newest 200), never loaded again. */
  finish(id: string): void {
    this.finished.delete(id);
    this.finished.add(id);
    while (this.finished.size > FINISHED_KEPT)
      this.finished.delete(this.finished.values().next().value as string);
    this.cards.delete(id);
    this.rebalance();
  }

  isFinished(id: string): boolean {
    return this.finished.has(id);
  }

  private rebalance(): void {
    const ordered = [...this.cards.values()].sort(
      (a, b) => Number(b.hovered) - Number(a.hovered) || a.y - b.y || a.order - b.order,
    );
    const first = ordered[0];
    const limit = first && first.hovered && !this.finished.has(first.id) ? 1 : BUSY_LIMIT;
    ordered.forEach((card, i) => {
      if (i < limit) {
        card.setPreload("auto");
        return;
      }
      card.setPreload("none");
      if (limit === 1) card.abort?.();
    });
  }
}
