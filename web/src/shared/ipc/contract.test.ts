import { describe, expect, it } from "vitest";
// @ts-expect-error: the generator is a plain Node script without types
import { generate } from "../../../../tools/contractgen/contractgen.mjs";
import contract from "../../../../contract/commands.json";
import generated from "./contract.gen.ts?raw";
import { Events } from "../events";
import {
  nativeEventNames,
  pageEventNames,
  pluginCommandNames,
  programCommandNames,
} from "./contract.gen";
import { commandsNamedIn, hasRawPluginCommand, undeclared } from "./contractCheck";
import { installFakeBridge } from "./fakeBridge";

const declaredCommands = [...programCommandNames, ...pluginCommandNames];
const declaredEvents = [...nativeEventNames, ...pageEventNames];

// Every page source but the tests and the generated file itself.
const sources = Object.entries(
  import.meta.glob<string>(
    ["/src/**/*.{ts,tsx}", "!/src/**/*.test.{ts,tsx}", "!/src/**/*.gen.ts"],
    {
      query: "?raw",
      import: "default",
      eager: true,
    },
  ),
);

describe("contract checker", () => {
  it("names a deliberately undeclared command and passes declared ones", () => {
    const text = `
      invoke("native_player_play", {});
      invokeCommand("native_player_levitate");
      invoke<number>("plugin:window|teleport", { label });
      const id = "plugin:store|load";`;
    const used = commandsNamedIn(text);
    expect(used.sort()).toEqual([
      "native_player_levitate",
      "native_player_play",
      "plugin:store|load",
      "plugin:window|teleport",
    ]);
    expect(undeclared(used, declaredCommands)).toEqual([
      "native_player_levitate",
      "plugin:window|teleport",
    ]);
  });

  it("reads the window wrapper's own operations and ignores built names", () => {
    const text =
      'this.call<WireSize>("inner_size"); this.call("fly"); invoke(`plugin:window|${op}`);';
    expect(commandsNamedIn(text, { windowOps: true }).sort()).toEqual([
      "plugin:window|fly",
      "plugin:window|inner_size",
    ]);
    expect(commandsNamedIn(text)).toEqual([]);
  });

  it.each([
    ['invoke("plugin:window|show")', true],
    ["invokePlugin('plugin:os|platform')", true],
    ["// plugin:<name>|<op> in prose", false],
    ['showWindow("main")', false],
  ])("finds a raw shell command in %s: %s", (text, raw) => {
    expect(hasRawPluginCommand(text)).toBe(raw);
  });
});

describe("the pages against the contract", () => {
  it("the typed view is generated from the current contract", () => {
    expect(generated).toBe(generate(contract));
  });

  it("call only declared commands", () => {
    expect(sources.length).toBeGreaterThan(20);
    const problems = sources.flatMap(([file, text]) =>
      undeclared(
        commandsNamedIn(text, { windowOps: file.endsWith("/ipc/window.ts") }),
        declaredCommands,
      ).map((name) => `${file}: ${name}`),
    );
    expect(problems).toEqual([]);
  });

  it("write shell commands only in the bridge wrappers and test support", () => {
    const wrappers = ["/src/shared/ipc/", "/src/test/"];
    const raw = sources
      .filter(
        ([file, text]) => !wrappers.some((w) => file.startsWith(w)) && hasRawPluginCommand(text),
      )
      .map(([file]) => file);
    expect(raw).toEqual([]);
  });

  it("name only declared events, and every declared event has its name", () => {
    expect(undeclared(Object.values(Events), declaredEvents)).toEqual([]);
    const named = new Set<string>(Object.values(Events));
    const unnamed = pageEventNames.filter((e) => !named.has(e));
    expect(unnamed).toEqual([]);
  });
});

describe("the fake bridge", () => {
  it("refuses to script or call an undeclared command", async () => {
    const ipc = installFakeBridge();
    expect(() => ipc.answer("native_player_levitate", null)).toThrow(/not a declared command/);
    await expect(ipc.bridge.invoke("plugin:window|teleport")).rejects.toThrow(
      /not a declared command/,
    );
    ipc.answer("plugin:window|show", null);
    await expect(ipc.bridge.invoke("plugin:window|show")).resolves.toBeNull();
  });
});
