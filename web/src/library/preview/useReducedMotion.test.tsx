import { act, renderHook } from "@testing-library/react";
import { expect, it, vi } from "vitest";
import { useReducedMotion } from "./useReducedMotion";

it("follows the system's reduced-motion request as it changes", () => {
  let matches = false;
  const listeners = new Set<() => void>();
  vi.stubGlobal("matchMedia", (query: string) => ({
    get matches() {
      return query === "(prefers-reduced-motion: reduce)" && matches;
    },
    addEventListener: (_: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
  }));
  const { result, unmount } = renderHook(() => useReducedMotion());
  expect(result.current).toBe(false);
  act(() => {
    matches = true;
    listeners.forEach((listener) => listener());
  });
  expect(result.current).toBe(true);
  unmount();
  expect(listeners.size).toBe(0);
});

it("is false where the query cannot be asked", () => {
  vi.stubGlobal("matchMedia", undefined);
  const { result } = renderHook(() => useReducedMotion());
  expect(result.current).toBe(false);
});
