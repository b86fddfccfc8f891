/*
 * Parses minisign keys and signatures into fixed-size arrays and checks them with libsodium. Text
 * is cut into lines, the base64 lines are decoded, and exact length checks come before every copy
 * into an array. verify checks the data first and then hands over to verify_trusted_comment, which
 * can also run alone before the data has been fetched. Both make sure that libsodium is
 * initialised before using it.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace nolu::updater::minisign {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr std::string_view kFailed = "signature verification failed: ";

Status ready() {
  // The static runs the initialisation once, even with several threads arriving together.
  // sodium_init returns 1 when the library was already set up, so only a negative result is a
  // failure.
  static const int rc = sodium_init();
  if (rc < 0) return make_error(std::string(kFailed) + "libsodium could not be initialised");
  return {};
}

// Lines without their "\n" or "\r\n"; a final newline adds no empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  if (Status ok = ready(); !ok) return Error{ok.error()};
  // Three bytes for each full group of four characters, plus room for a partial group: 56
  // characters reserve 45 bytes, enough for the 42 of a public key.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium reports success even when it stops early, so the comparison
  // with the end of the text is what rejects trailing characters. Empty input decodes to an empty
  // string; the parsers below refuse that by length.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), " \r\n\t", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return make_error("invalid base64");
  out.resize(length);
  return out;
}

Result<PublicKey> parse_public_key(std::string_view text) {
  std::string_view key_line;
  for (std::string_view line : split_lines(text)) {
    if (line.empty() || starts_with(line, kUntrusted)) continue;
    key_line = line;
    break;
  }
  // If no key line was found, key_line is empty, decodes to no bytes and fails the length check.
  // The 42 bytes are 2 of algorithm, 8 of key id and 32 of key, which gives the offsets below.
  auto bytes = decode_base64(key_line);
  if (!bytes || bytes->size() != 42 || bytes->compare(0, 2, "Ed") != 0)
    return make_error("not a minisign public key");
  PublicKey key;
  std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
  std::memcpy(key.key.data(), bytes->data() + 10, 32);
  return key;
}

Result<PublicKey> parse_public_key_base64(std::string_view base64) {
  auto text = decode_base64(base64);
  if (!text) return make_error("not a minisign public key (invalid base64)");
  return parse_public_key(*text);
}

Result<Signature> parse_signature(std::string_view text) {
  const auto lines = split_lines(text);
  auto bad = [](const char* why) { return make_error(std::string("malformed signature: ") + why); };
  // Lines after the fourth are ignored.
  if (lines.size() < 4) return bad("expected four lines");
  if (!starts_with(lines[0], kUntrusted)) return bad("no untrusted comment");
  if (!starts_with(lines[2], kTrusted)) return bad("no trusted comment");

  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature.
  auto sig = decode_base64(lines[1]);
  if (!sig || sig->size() != 74) return bad("the signature line is not 74 bytes of base64");
  Signature out;
  if (sig->compare(0, 2, "ED") == 0)
    out.prehashed = true;
  else if (sig->compare(0, 2, "Ed") == 0)
    out.prehashed = false;
  else
    return bad("unknown signature algorithm");
  std::memcpy(out.key_id.data(), sig->data() + 2, 8);
  std::memcpy(out.signature.data(), sig->data() + 10, 64);

  // Kept exactly as written after the prefix, since the global signature covers these bytes;
  // trimming them would make verification fail.
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = decode_base64(lines[3]);
  if (!global || global->size() != 64) return bad("the global signature is not 64 bytes of base64");
  std::memcpy(out.global_signature.data(), global->data(), 64);
  return out;
}

Status verify(const PublicKey& key, const Signature& signature, std::string_view data) {
  if (Status ok = ready(); !ok) return ok;
  // Comparing ids first gives a wrong key its own error text instead of a plain mismatch.
  if (key.key_id != signature.key_id)
    return make_error(std::string(kFailed) + "the package was signed with another key");

  const auto* message = reinterpret_cast<const unsigned char*>(data.data());
  std::size_t message_size = data.size();
  // The maximum size is 64 bytes, the BLAKE2b-512 length that the prehashed form signs. Another
  // length would give a different hash and no signature would match.
  unsigned char hash[crypto_generichash_BYTES_MAX];
  if (signature.prehashed) {
    crypto_generichash(hash, sizeof hash, message, message_size, nullptr, 0);
    message = hash;
    message_size = sizeof hash;
  }
  if (crypto_sign_verify_detached(signature.signature.data(), message, message_size,
                                  key.key.data()) != 0)
    return make_error(std::string(kFailed) + "the signature does not match the package");

  // Success needs both signatures, so the result of the second check is the result of the whole.
  return verify_trusted_comment(key, signature);
}

Status verify_trusted_comment(const PublicKey& key, const Signature& signature) {
  if (Status ok = ready(); !ok) return ok;
  if (key.key_id != signature.key_id)
    return make_error(std::string(kFailed) + "the package was signed with another key");
  // Rebuilds the signed message: the 64 raw signature bytes, then the comment text. A 30-byte
  // comment gives 94 bytes.
  std::string global(signature.signature.begin(), signature.signature.end());
  global += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(global.data()),
                                  global.size(), key.key.data()) != 0)
    return make_error(std::string(kFailed) + "the trusted comment does not match its signature");
  return {};
}

}  // namespace nolu::updater::minisign
