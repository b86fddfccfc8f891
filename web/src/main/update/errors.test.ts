// @vitest-environment node
import { describe, expect, it } from "vitest";
import { classifyUpdateError, redactErrorText } from "./errors";

describe("classifyUpdateError", () => {
  it.each([
    ["Could not fetch a valid release JSON from the remote", "no-release-metadata"],
    ["ReleaseNotFound", "no-release-metadata"],
    ["failed to parse manifest: JSON error at line 1", "no-release-metadata"],
    ["Deserialization failed", "no-release-metadata"],
    ["network error: connection refused", "network"],
    ["operation TIMEOUT after 300s", "network"],
    ["dns lookup failed for updates.nolu.test", "network"],
    ["TLS handshake failed: certificate has expired", "network"],
    ["http error 503 while checking signature", "network"],
    ["Signature verification failed", "signature"],
    ["could not verify package", "signature"],
    ["disk full", "unknown"],
    ["", "unknown"],
  ])("%j is %s", (message, kind) => {
    expect(classifyUpdateError(message)).toBe(kind);
  });

  it.each([
    [new Error("Signature verification failed"), "signature"],
    [{ message: "timeout" }, "network"],
    [42, "unknown"],
  ])("reads the message of %o", (error, kind) => {
    expect(classifyUpdateError(error)).toBe(kind);
  });

  it.each([
    ["network error: connection refused (https://updates.nolu.test/latest.json)", "network"],
    ["unexpected status 500 for https://updates.nolu.test/latest.json", "unknown"],
    ["bad signature for https://updates.nolu.test/nolu-0.2.0.tar.gz", "signature"],
  ])("does not read words inside an address: %j is %s", (message, kind) => {
    expect(classifyUpdateError(message)).toBe(kind);
  });
});

describe("redactErrorText", () => {
  it.each([
    [
      "request to https://user:pw@updates.nolu.test/latest.json?token=s3cret#x failed",
      "request to https://updates.nolu.test/latest.json failed",
    ],
    [
      "GET https://cdn.nolu.test/pkg.tar.gz?X-Sig=abc&exp=1",
      "GET https://cdn.nolu.test/pkg.tar.gz",
    ],
    ["no address here", "no address here"],
    [
      "two: http://a.test/x?q=1 and https://b.test/?k=v",
      "two: http://a.test/x and https://b.test/",
    ],
  ])("%j shows as %j", (raw, shown) => {
    expect(redactErrorText(raw)).toBe(shown);
  });
});
