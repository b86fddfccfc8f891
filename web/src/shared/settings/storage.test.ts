import { createStore } from "jotai";
import { RESET } from "jotai/utils";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { Events } from "../events";
import { fail, installFakeBridge } from "../ipc/fakeBridge";
import { toasts } from "../toast/toasts";
import {
  atomWithSettings,
  DELETE_FAILED,
  LOAD_FAILED,
  SAVE_FAILED,
  SettingsStorage,
} from "./storage";

const RID = 7;

/** A fake store plugin over a plain object, like the native file. */
function installStore(file: Record<string, unknown> = {}) {
  const ipc = installFakeBridge()
    .answer("plugin:store|load", ({ path }) => {
      expect(path).toBe("settings.json");
      return RID;
    })
    .answer("plugin:store|entries", () => Object.entries(file))
    .answer("plugin:store|set", ({ key, value }) => {
      file[key as string] = value;
      return null;
    })
    .answer("plugin:store|delete", ({ key }) => delete file[key as string])
    .answer("plugin:store|save", null);
  return { ipc, file };
}

function toastTexts() {
  return toasts.snapshot().map((t) => [t.tone, t.message]);
}

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("settings outside the app", () => {
  it("keep everything in local storage and never toast", async () => {
    const settings = new SettingsStorage();
    await settings.hydrate();
    settings.setItem("nolu:volume", "0.3");
    expect(window.localStorage.getItem("nolu:volume")).toBe("0.3");
    expect(settings.getItem("nolu:volume")).toBe("0.3");
    settings.removeItem("nolu:volume");
    expect(settings.getItem("nolu:volume")).toBeNull();
    expect(toastTexts()).toEqual([]);
  });
});

describe("hydration", () => {
  it("reads the file once, keeping strings as they are and other values as JSON text", async () => {
    const { ipc } = installStore({
      "nolu:volume": "0.3",
      "nolu:accentColorId": '"sencha-bright"',
      "nolu:raw": 5,
      "nolu:obj": { a: [1, true] },
      "nolu:null": null,
    });
    const settings = new SettingsStorage();
    const first = settings.hydrate();
    expect(settings.hydrate()).toBe(first);
    await first;

    expect(
      ["nolu:volume", "nolu:accentColorId", "nolu:raw", "nolu:obj", "nolu:null", "nolu:absent"].map(
        (k) => settings.getItem(k),
      ),
    ).toEqual(["0.3", '"sencha-bright"', "5", '{"a":[1,true]}', "null", null]);
    expect(ipc.commands()).toEqual(["plugin:store|load", "plugin:store|entries"]);
    expect(ipc.argsOf("plugin:store|entries")).toEqual([{ rid: RID }]);
  });

  it("reads local storage until the file is in, while writes already go to the file", async () => {
    const { ipc, file } = installStore({ "nolu:volume": "0.9" });
    window.localStorage.setItem("nolu:volume", "0.1");
    const settings = new SettingsStorage();

    expect(settings.getItem("nolu:volume")).toBe("0.1");
    settings.setItem("nolu:muted", "true");
    expect(settings.getItem("nolu:muted")).toBeNull();
    await settings.hydrate();

    expect(file["nolu:muted"]).toBe("true");
    expect(settings.getItem("nolu:muted")).toBe("true");
    expect(settings.getItem("nolu:volume")).toBe("0.9");
    expect(window.localStorage.getItem("nolu:muted")).toBeNull();
    expect(ipc.argsOf("plugin:store|set")).toEqual([
      { rid: RID, key: "nolu:muted", value: "true" },
    ]);
  });

  it("keeps a value written while the file was being read over the file's older one", async () => {
    const { ipc } = installStore({ "nolu:volume": "0.9" });
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    ipc.answer("plugin:store|entries", async () => {
      await gate;
      return [["nolu:volume", "0.9"]];
    });
    const settings = new SettingsStorage();
    const hydrated = settings.hydrate();
    await vi.waitFor(() => expect(ipc.commands()).toContain("plugin:store|entries"));
    settings.setItem("nolu:volume", "0.2");
    release();
    await hydrated;
    expect(settings.getItem("nolu:volume")).toBe("0.2");
  });
});

describe("writes inside the app", () => {
  it("change memory at once and then set or delete the key and save the file", async () => {
    const { ipc, file } = installStore({ "nolu:a": "1" });
    const settings = new SettingsStorage();
    await settings.hydrate();
    ipc.clear();

    settings.setItem("nolu:b", "2");
    settings.removeItem("nolu:a");
    expect([settings.getItem("nolu:a"), settings.getItem("nolu:b")]).toEqual([null, "2"]);
    await vi.waitFor(() => expect(ipc.calls).toHaveLength(4));

    expect(ipc.calls).toEqual([
      { cmd: "plugin:store|set", args: { rid: RID, key: "nolu:b", value: "2" } },
      { cmd: "plugin:store|delete", args: { rid: RID, key: "nolu:a" } },
      { cmd: "plugin:store|save", args: { rid: RID } },
      { cmd: "plugin:store|save", args: { rid: RID } },
    ]);
    expect(file).toEqual({ "nolu:b": "2" });
    expect(toastTexts()).toEqual([]);
  });

  it.each([
    ["set", "plugin:store|set", (s: SettingsStorage) => s.setItem("nolu:a", "2"), "2", SAVE_FAILED],
    [
      "save after set",
      "plugin:store|save",
      (s: SettingsStorage) => s.setItem("nolu:a", "2"),
      "2",
      SAVE_FAILED,
    ],
    [
      "delete",
      "plugin:store|delete",
      (s: SettingsStorage) => s.removeItem("nolu:a"),
      null,
      DELETE_FAILED,
    ],
    [
      "save after delete",
      "plugin:store|save",
      (s: SettingsStorage) => s.removeItem("nolu:a"),
      null,
      DELETE_FAILED,
    ],
  ])(
    "a failed %s toasts once and memory keeps the change",
    async (_n, cmd, change, value, toast) => {
      const { ipc } = installStore({ "nolu:a": "1" });
      const settings = new SettingsStorage();
      await settings.hydrate();
      ipc.answer(cmd, fail("disk full"));

      change(settings);
      await vi.waitFor(() => expect(toastTexts()).toEqual([["danger", toast]]));
      expect(settings.getItem("nolu:a")).toBe(value);
      expect(console.error).toHaveBeenCalledWith(`[notify] ${toast}`, "disk full");
    },
  );
});

describe("a file that cannot be read", () => {
  it.each([
    ["cannot be opened", "plugin:store|load"],
    ["cannot be listed", "plugin:store|entries"],
  ])("%s: the page starts with defaults after one toast", async (_name, cmd) => {
    const { ipc } = installStore({ "nolu:volume": "0.9" });
    ipc.answer(cmd, fail("permission denied"));
    const settings = new SettingsStorage();
    await expect(settings.hydrate()).resolves.toBeUndefined();
    expect(settings.isHydrated).toBe(true);
    expect(settings.getItem("nolu:volume")).toBeNull();
    expect(toastTexts()).toEqual([["danger", LOAD_FAILED]]);
  });

  it("moved aside by the shell on load: the page that reads settings toasts once, defaults apply", async () => {
    const { ipc } = installStore();
    const recovered = {
      path: "settings.json",
      movedTo: "settings.json.corrupt-x",
      reason: "not a JSON object",
    };
    // The shell answers the load first and tells of the recovery right after.
    ipc.answer("plugin:store|load", () => {
      queueMicrotask(() => ipc.emit(Events.storeRecovered, recovered));
      return RID;
    });
    const settings = new SettingsStorage();
    await settings.hydrate();
    await vi.waitFor(() => expect(toastTexts()).toEqual([["danger", LOAD_FAILED]]));
    expect(console.error).toHaveBeenCalledWith(`[notify] ${LOAD_FAILED}`, recovered);
    expect(settings.getItem("nolu:volume")).toBeNull();
  });

  it("moved aside while a page that never reads settings writes one: no toast there", async () => {
    const { ipc } = installStore();
    ipc.answer("plugin:store|load", () => {
      queueMicrotask(() => ipc.emit(Events.storeRecovered, { path: "settings.json" }));
      return RID;
    });
    const settings = new SettingsStorage();
    settings.setItem("nolu:a", "1");
    await vi.waitFor(() => expect(ipc.commands()).toContain("plugin:store|save"));
    expect(ipc.listenerCount(Events.storeRecovered)).toBe(1);
    expect(toastTexts()).toEqual([]);
  });

  it("that never opened stays unusable: every write toasts, memory still changes", async () => {
    const { ipc } = installStore();
    ipc.answer("plugin:store|load", fail("no data directory"));
    const settings = new SettingsStorage();
    await settings.hydrate();
    settings.setItem("nolu:a", "1");
    settings.removeItem("nolu:b");
    await vi.waitFor(() => expect(toasts.snapshot()).toHaveLength(3));

    expect(toastTexts()).toEqual([
      ["danger", LOAD_FAILED],
      ["danger", SAVE_FAILED],
      ["danger", DELETE_FAILED],
    ]);
    expect(settings.getItem("nolu:a")).toBe("1");
    expect(ipc.argsOf("plugin:store|load")).toHaveLength(1);
  });
});

describe("stored settings atoms", () => {
  async function hydrated(file: Record<string, unknown>) {
    const env = installStore(file);
    const settings = new SettingsStorage();
    await settings.hydrate();
    env.ipc.clear();
    return { ...env, settings };
  }

  it.each([
    ["a JSON number string", "0.25", 0.25],
    ["a plain number from another writer", 0.75, 0.75],
    ["text that is not JSON", "{oops", 0.5],
    ["an empty text", "", 0.5],
    ["no value", undefined, 0.5],
  ])("read %s on first use", async (_name, stored, expected) => {
    const { settings } = await hydrated(stored === undefined ? {} : { "nolu:volume": stored });
    const volume = atomWithSettings("nolu:volume", 0.5, { storage: settings });
    const store = createStore();
    expect(store.get(volume)).toBe(0.5);
    const unsub = store.sub(volume, () => {});
    expect(store.get(volume)).toBe(expected);
    unsub();
  });

  it("leave an unreadable value in the file until written, then store JSON text", async () => {
    const { settings, file, ipc } = await hydrated({ "nolu:accentColorId": "{oops" });
    const accent = atomWithSettings("nolu:accentColorId", "sencha-bright", { storage: settings });
    const store = createStore();
    store.sub(accent, () => {});
    expect(store.get(accent)).toBe("sencha-bright");
    expect(ipc.calls).toEqual([]);

    store.set(accent, "matcha");
    expect(settings.getItem("nolu:accentColorId")).toBe('"matcha"');
    await vi.waitFor(() => expect(file["nolu:accentColorId"]).toBe('"matcha"'));

    store.set(accent, RESET);
    expect(store.get(accent)).toBe("sencha-bright");
    expect(settings.getItem("nolu:accentColorId")).toBeNull();
    await vi.waitFor(() => expect(file).toEqual({}));
  });

  it("with getOnInit, start from the value stored when defined", async () => {
    const { settings } = await hydrated({ "nolu:debugFlags": '{"wallpaperDebug":true}' });
    const flags = atomWithSettings(
      "nolu:debugFlags",
      { wallpaperDebug: false },
      {
        storage: settings,
        getOnInit: true,
      },
    );
    expect(createStore().get(flags)).toEqual({ wallpaperDebug: true });
  });

  it("with getOnInit, defined before the file is read, give the stored value to a plain read", async () => {
    const env = installStore({ "nolu:playbackPosition": '{"videoId":"lake","currentTime":12}' });
    const settings = new SettingsStorage();
    const position = atomWithSettings<{ videoId: string; currentTime: number } | null>(
      "nolu:playbackPosition",
      null,
      { storage: settings, getOnInit: true },
    );
    await settings.hydrate();
    const store = createStore();
    // Never mounted by a view: read with get only, as the controllers do.
    expect(store.get(position)).toEqual({ videoId: "lake", currentTime: 12 });

    store.set(position, (p) => (p ? { ...p, currentTime: 20 } : p));
    expect(store.get(position)).toEqual({ videoId: "lake", currentTime: 20 });
    await vi.waitFor(() =>
      expect(env.file["nolu:playbackPosition"]).toBe('{"videoId":"lake","currentTime":20}'),
    );
    store.set(position, RESET);
    expect(store.get(position)).toBeNull();
    await vi.waitFor(() => expect(env.file).toEqual({}));
  });
});
