// GET requests through the shell's HTTP facility: for images on the media and
// thumbnail hosts, whose cross-origin rules the page's own fetch would meet.
import { invokePlugin } from "./core";

export interface FetchedBytes {
  status: number;
  bytes: Uint8Array;
}

function fromBase64(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** The answer's status and, for a 2xx answer, its body; other bodies are dropped unread. */
export async function fetchBytes(url: string): Promise<FetchedBytes> {
  const rid = await invokePlugin("plugin:http|fetch", { url, method: "GET" });
  const head = (await invokePlugin("plugin:http|fetch_send", { rid })) as { status: number };
  if (head.status < 200 || head.status > 299) {
    // Frees the answer the shell keeps for us.
    await invokePlugin("plugin:http|fetch_cancel_body", { rid }).catch(() => undefined);
    return { status: head.status, bytes: new Uint8Array() };
  }
  const body = (await invokePlugin("plugin:http|fetch_read_body", { rid })) as string;
  return { status: head.status, bytes: fromBase64(body) };
}
