import { afterEach, describe, expect, it, vi } from "vitest";
import { installGlobalErrorHandlers } from "./bootstrap";

let remove: () => void = () => {};
afterEach(() => remove());

function rejection(reason: unknown): Event {
  return Object.assign(new Event("unhandledrejection", { cancelable: true }), { reason });
}

describe("page-wide error reporting", () => {
  const stale = "Cannot read properties of undefined (reading 'listeners[3]'), handlerId 12";
  it.each([
    ["an Error", new Error("boom"), true],
    ["a string", "nope", true],
    ["an object", { code: 1 }, true],
    ["a stale listener Error", new Error(stale), false],
    ["a stale listener string", stale, false],
    ["only one of the two marks", "listeners[3] gone", true],
  ])("an unhandled rejection with %s", (_n, reason, logged) => {
    const log = { error: vi.fn() };
    remove = installGlobalErrorHandlers(window, log);
    const event = rejection(reason);
    window.dispatchEvent(event);
    expect(log.error.mock.calls).toEqual(logged ? [["[global] Unhandled rejection:", reason]] : []);
    expect(event.defaultPrevented).toBe(!logged);
  });

  it.each([
    ["the error object", new Error("bad"), "bad", (e: unknown) => e],
    ["the message when there is no error", undefined, "Script error.", () => "Script error."],
  ])("an uncaught error logs %s", (_n, error, message, expected) => {
    const log = { error: vi.fn() };
    remove = installGlobalErrorHandlers(window, log);
    window.dispatchEvent(new ErrorEvent("error", { error, message }));
    expect(log.error.mock.calls).toEqual([["[global]", expected(error)]]);
  });
});
