// Handles on the app's native windows. Every operation is the shell command
// "plugin:window|<op>" with the window's label. The shell answers geometry in
// physical pixels; set_position and set_size take physical pixels, or logical
// points when sent with "logical": true.
import { currentLabel, invoke, invokePlugin, type InvokeArgs } from "./core";
import {
  LogicalPosition,
  LogicalSize,
  PhysicalPosition,
  PhysicalSize,
  type AnyPosition,
  type AnySize,
} from "./dpi";
import type { WindowLabel } from "../windowLabels";

export type { WindowLabel } from "../windowLabels";

interface WirePoint {
  x: number;
  y: number;
}
interface WireSize {
  width: number;
  height: number;
}
export interface WireMonitor {
  name: string | null;
  position: WirePoint;
  size: WireSize;
  workArea?: { position: WirePoint; size: WireSize };
  scaleFactor: number;
}

/** A screen, in physical pixels. */
export interface Monitor {
  name: string | null;
  position: PhysicalPosition;
  size: PhysicalSize;
  /** The screen without panels and docks. */
  workArea: { position: PhysicalPosition; size: PhysicalSize };
  scaleFactor: number;
}

function toMonitor(m: WireMonitor): Monitor {
  const position = new PhysicalPosition(m.position.x, m.position.y);
  const size = new PhysicalSize(m.size.width, m.size.height);
  const area = m.workArea;
  return {
    name: m.name ?? null,
    position,
    size,
    workArea: area
      ? {
          position: new PhysicalPosition(area.position.x, area.position.y),
          size: new PhysicalSize(area.size.width, area.size.height),
        }
      : { position, size },
    scaleFactor: m.scaleFactor,
  };
}

function unitArgs(value: AnyPosition | AnySize): InvokeArgs {
  return value instanceof LogicalPosition || value instanceof LogicalSize ? { logical: true } : {};
}

export class AppWindow {
  constructor(readonly label: string) {}

  private call<T>(op: string, args: InvokeArgs = {}): Promise<T> {
    return invoke<T>(`plugin:window|${op}`, { ...args, label: this.label });
  }

  show(): Promise<void> {
    return this.call("show");
  }
  hide(): Promise<void> {
    return this.call("hide");
  }
  focus(): Promise<void> {
    return this.call("focus");
  }
  close(): Promise<void> {
    return this.call("close");
  }
  minimize(): Promise<void> {
    return this.call("minimize");
  }
  setFullscreen(value: boolean): Promise<void> {
    return this.call("set_fullscreen", { value });
  }
  setAlwaysOnTop(value: boolean): Promise<void> {
    return this.call("set_always_on_top", { value });
  }
  /** True lets mouse events pass through the window to the ones below. */
  setIgnoreCursorEvents(value: boolean): Promise<void> {
    return this.call("set_ignore_cursor_events", { value });
  }

  setPosition(position: AnyPosition): Promise<void> {
    return this.call("set_position", { x: position.x, y: position.y, ...unitArgs(position) });
  }

  setSize(size: AnySize): Promise<void> {
    return this.call("set_size", { width: size.width, height: size.height, ...unitArgs(size) });
  }

  isVisible(): Promise<boolean> {
    return this.call("is_visible");
  }
  isFocused(): Promise<boolean> {
    return this.call("is_focused");
  }
  title(): Promise<string> {
    return this.call("title");
  }
  scaleFactor(): Promise<number> {
    return this.call("scale_factor");
  }

  async innerSize(): Promise<PhysicalSize> {
    const s = await this.call<WireSize>("inner_size");
    return new PhysicalSize(s.width, s.height);
  }
  async outerSize(): Promise<PhysicalSize> {
    const s = await this.call<WireSize>("outer_size");
    return new PhysicalSize(s.width, s.height);
  }
  async innerPosition(): Promise<PhysicalPosition> {
    const p = await this.call<WirePoint>("inner_position");
    return new PhysicalPosition(p.x, p.y);
  }
  async outerPosition(): Promise<PhysicalPosition> {
    const p = await this.call<WirePoint>("outer_position");
    return new PhysicalPosition(p.x, p.y);
  }

  /** The monitor this window is on, or null. */
  async currentMonitor(): Promise<Monitor | null> {
    const m = await this.call<WireMonitor | null>("current_monitor");
    return m ? toMonitor(m) : null;
  }
}

/** The window running this page. */
export function getCurrentWindow(): AppWindow {
  return new AppWindow(currentLabel());
}

/**
 * A handle on another window by label. No native call is made here: an
 * unknown label fails on the first operation with the shell's error.
 */
export function getWindow(label: WindowLabel | (string & {})): AppWindow {
  return new AppWindow(label);
}

/**
 * The labelled window when the shell knows it, else null. Asks the shell once
 * (whether it is visible) to find out.
 */
export async function findWindow(label: WindowLabel | (string & {})): Promise<AppWindow | null> {
  const win = getWindow(label);
  try {
    await win.isVisible();
    return win;
  } catch {
    return null;
  }
}

/** The monitor of the window running this page, or null. */
export function currentMonitor(): Promise<Monitor | null> {
  return getCurrentWindow().currentMonitor();
}

export async function primaryMonitor(): Promise<Monitor | null> {
  const m = await invokePlugin("plugin:window|primary_monitor");
  return m ? toMonitor(m) : null;
}

export async function availableMonitors(): Promise<Monitor[]> {
  const list = await invokePlugin("plugin:window|available_monitors");
  return list.map(toMonitor);
}

/** Starts moving the window running this page with the pointer. */
export function startDragging(): Promise<null> {
  return invokePlugin("plugin:window|start_dragging");
}
