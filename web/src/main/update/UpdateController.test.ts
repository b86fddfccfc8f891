import { createStore } from "jotai";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fail, installFakeBridge } from "../../shared/ipc/fakeBridge";
import { toasts } from "../../shared/toast/toasts";
import {
  updateErrorAtom,
  updateHandleAtom,
  updateNotesAtom,
  updateStatusAtom,
  updateVersionAtom,
} from "./state";
import { UpdateController } from "./UpdateController";

const offer = {
  rid: 3,
  available: true,
  version: "0.2.0",
  currentVersion: "0.1.5",
  notes: "Faster loops",
  date: null,
};

function setup() {
  const store = createStore();
  const ipc = installFakeBridge();
  return { store, ipc, controller: new UpdateController(store) };
}

function state(store: ReturnType<typeof createStore>) {
  return {
    status: store.get(updateStatusAtom),
    version: store.get(updateVersionAtom),
    notes: store.get(updateNotesAtom),
    rid: store.get(updateHandleAtom)?.rid ?? null,
    error: store.get(updateErrorAtom),
  };
}

beforeEach(() => {
  vi.spyOn(console, "debug").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("performCheck", () => {
  const none = { version: null, notes: null, rid: null, error: null };
  it.each([
    [
      "an offer",
      offer,
      false,
      "available",
      { version: "0.2.0", notes: "Faster loops", rid: 3, error: null },
    ],
    [
      "an offer without notes",
      { ...offer, notes: null },
      false,
      "available",
      { version: "0.2.0", notes: "", rid: 3, error: null },
    ],
    ["no update (null)", null, false, "up-to-date", none],
    ["no update (not available)", { ...offer, available: false }, true, "up-to-date", none],
    [
      "an unreadable manifest",
      fail("failed to parse manifest: JSON error"),
      true,
      "up-to-date",
      none,
    ],
    [
      "a network failure at start",
      fail("network error: connection refused"),
      false,
      "up-to-date",
      none,
    ],
    [
      "a network failure the user asked about",
      fail("network error: connection refused (https://u.test/latest.json?k=1)"),
      true,
      "error",
      { ...none, error: "network error: connection refused (https://u.test/latest.json)" },
    ],
    [
      "a bad signature",
      fail("signature mismatch"),
      false,
      "error",
      { ...none, error: "signature mismatch" },
    ],
    ["anything else", fail("disk full"), false, "error", { ...none, error: "disk full" }],
  ])("%s", async (_name, answer, manual, result, fields) => {
    const { store, ipc, controller } = setup();
    ipc.answer("plugin:updater|check", answer);
    const pending = controller.performCheck({ manual });
    expect(store.get(updateStatusAtom)).toBe("checking");
    await expect(pending).resolves.toBe(result);

    const status = { available: "available", "up-to-date": "idle", error: "error" }[result];
    expect(state(store)).toEqual({ status, ...fields });
    expect(ipc.argsOf("plugin:updater|check")).toEqual([{}]);
    expect(toasts.snapshot()).toEqual([]);
  });

  it("logs quiet failures at debug level and the others as errors", async () => {
    const { ipc, controller } = setup();
    ipc.answer("plugin:updater|check", fail("Could not fetch a valid release JSON"));
    await controller.performCheck();
    ipc.answer("plugin:updater|check", fail("dns failure"));
    await controller.performCheck();
    ipc.answer("plugin:updater|check", fail("bad signature"));
    await controller.performCheck();

    expect(vi.mocked(console.debug).mock.calls).toEqual([
      ["[UpdateCheck] No usable update metadata:", "Could not fetch a valid release JSON"],
      ["[UpdateCheck] Network error:", "dns failure"],
    ]);
    expect(vi.mocked(console.error).mock.calls).toEqual([
      ["[UpdateCheck] Check failed (signature):", "bad signature"],
    ]);
  });
});

describe("install", () => {
  async function offered() {
    const env = setup();
    env.ipc.answer("plugin:updater|check", offer);
    await env.controller.performCheck();
    return env;
  }

  it("downloads and installs the offered package, then relaunches", async () => {
    const { store, ipc, controller } = await offered();
    ipc.answer("plugin:updater|download_and_install", () => {
      expect(store.get(updateStatusAtom)).toBe("downloading");
      return null;
    });
    ipc.answer("plugin:process|restart", null);
    await controller.install();
    expect(ipc.commands().slice(1)).toEqual([
      "plugin:updater|download_and_install",
      "plugin:process|restart",
    ]);
    expect(ipc.argsOf("plugin:updater|download_and_install")).toEqual([{ rid: 3 }]);
  });

  it.each([
    ["the install", fail("signature verification failed"), null, []],
    ["the relaunch", null, fail("exec failed"), [["[updater] relaunch failed:", "exec failed"]]],
  ])(
    "when %s fails, toasts and offers the update again",
    async (_n, installAnswer, restartAnswer, logged) => {
      const { store, ipc, controller } = await offered();
      ipc.answer("plugin:updater|download_and_install", installAnswer);
      ipc.answer("plugin:process|restart", restartAnswer);
      await controller.install();

      expect(state(store)).toMatchObject({ status: "available", rid: 3 });
      expect(toasts.snapshot().map((t) => [t.tone, t.message])).toEqual([
        ["danger", "Failed to install update"],
      ]);
      const errors = vi.mocked(console.error).mock.calls;
      expect(errors.filter(([m]) => m === "[updater] relaunch failed:")).toEqual(logged);
      expect(errors).toContainEqual([
        "[notify] Failed to install update",
        installAnswer ? "signature verification failed" : "exec failed",
      ]);
    },
  );

  it("does nothing without an offer", async () => {
    const { store, ipc, controller } = setup();
    await controller.install();
    expect(ipc.calls).toEqual([]);
    expect(store.get(updateStatusAtom)).toBe("idle");
  });

  it("dismiss forgets the offer, but not while installing", async () => {
    const { store, controller } = await offered();
    store.set(updateStatusAtom, "downloading");
    controller.dismiss();
    expect(state(store)).toMatchObject({ status: "downloading", rid: 3 });
    store.set(updateStatusAtom, "available");
    controller.dismiss();
    expect(state(store)).toMatchObject({ status: "idle", rid: null });
  });
});
