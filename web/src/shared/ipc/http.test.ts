import { describe, expect, it } from "vitest";
import { installFakeBridge } from "./fakeBridge";
import { fetchBytes } from "./http";

describe("fetchBytes", () => {
  it("reads a 2xx body through the shell, decoded from base64", async () => {
    const ipc = installFakeBridge()
      .answer("plugin:http|fetch", 7)
      .answer("plugin:http|fetch_send", {
        status: 200,
        statusText: "OK",
        url: "u",
        headers: [],
        rid: 7,
      })
      .answer("plugin:http|fetch_read_body", btoa(String.fromCharCode(0, 255, 65)));
    const answer = await fetchBytes("https://media.nolu.test/t.jpg");
    expect(answer.status).toBe(200);
    expect([...answer.bytes]).toEqual([0, 255, 65]);
    expect(ipc.argsOf("plugin:http|fetch")).toEqual([
      { url: "https://media.nolu.test/t.jpg", method: "GET" },
    ]);
    expect(ipc.argsOf("plugin:http|fetch_send")).toEqual([{ rid: 7 }]);
  });

  it("drops the body of any other answer unread", async () => {
    const ipc = installFakeBridge()
      .answer("plugin:http|fetch", 3)
      .answer("plugin:http|fetch_send", {
        status: 404,
        statusText: "Not Found",
        url: "u",
        headers: [],
        rid: 3,
      })
      .answer("plugin:http|fetch_cancel_body", null);
    const answer = await fetchBytes("https://media.nolu.test/gone.jpg");
    expect(answer).toEqual({ status: 404, bytes: new Uint8Array() });
    expect(ipc.argsOf("plugin:http|fetch_read_body")).toEqual([]);
    expect(ipc.argsOf("plugin:http|fetch_cancel_body")).toEqual([{ rid: 3 }]);
  });
});
