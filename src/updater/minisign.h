#pragma once
// Checking minisign signatures with libsodium (Ed25519).
//
// Public-key file: an "untrusted comment:" line, then base64 of
//   "Ed" | key id (8 bytes) | Ed25519 public key (32 bytes).
// Signature file: an "untrusted comment:" line; base64 of
//   algorithm ("ED": the signed message is the BLAKE2b-512 hash of the data;
//   "Ed": legacy, the data itself) | key id (8) | signature (64);
// a "trusted comment: <text>" line; base64 of the global signature (64) over
//   signature (64) | <text>.
// A file verifies only when the key ids match, the data signature holds and
// the global signature holds (so the trusted comment cannot be swapped).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace nolu::updater::minisign {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = true;  // "ED"; false for the legacy "Ed"
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The text of a public-key file, or its key line alone.
Result<PublicKey> parse_public_key(std::string_view text);
// Base64 of a whole public-key file (the form the deployment carries).
Result<PublicKey> parse_public_key_base64(std::string_view base64);

// The text of a signature file.
Result<Signature> parse_signature(std::string_view text);

// Error texts begin "signature verification failed: ".
Status verify(const PublicKey& key, const Signature& signature, std::string_view data);

// The trusted comment alone, before the data is at hand: the key ids match
// and the global signature holds. Same error texts.
Status verify_trusted_comment(const PublicKey& key, const Signature& signature);

// Standard base64 (line breaks and spaces ignored); error on anything else.
Result<std::string> decode_base64(std::string_view text);

}  // namespace nolu::updater::minisign
