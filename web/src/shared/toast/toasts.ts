// The toasts of this page: a plain list that the Toaster draws.
export type ToastTone = "danger" | "warning" | "info" | "success";

export interface Toast {
  id: number;
  tone: ToastTone;
  message: string;
}

type Listener = () => void;

export class ToastList {
  private items: readonly Toast[] = [];
  private readonly listeners = new Set<Listener>();
  private nextId = 1;

  show(tone: ToastTone, message: string): number {
    const id = this.nextId++;
    this.items = [...this.items, { id, tone, message }];
    this.changed();
    return id;
  }

  dismiss(id: number): void {
    const next = this.items.filter((t) => t.id !== id);
    if (next.length === this.items.length) return;
    this.items = next;
    this.changed();
  }

  clear(): void {
    if (this.items.length === 0) return;
    this.items = [];
    this.changed();
  }

  /** The same array until the list changes. */
  snapshot = (): readonly Toast[] => this.items;

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  private changed(): void {
    for (const l of [...this.listeners]) l();
  }
}

/** The page's one list of toasts. */
export const toasts = new ToastList();
