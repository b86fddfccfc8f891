// minisign signatures made by the minisign tool with throwaway keys
// (tests/fixtures/updates/make-test-signatures.sh).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "updater/minisign.h"

namespace nolu::updater::minisign {
namespace {

const std::string kDir = std::string(NOLU_SOURCE_DIR) + "/tests/fixtures/updates/signed/";

// Binary mode keeps the bytes exactly as they were signed. A missing file is recorded as a failure
// and yields empty text, so the caller continues.
std::string fixture(const std::string& name) {
  std::ifstream in(kDir + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// ASSERT cannot be used in a function that returns a value, hence the empty key as a fallback
// after the recorded failure.
PublicKey key(const std::string& name) {
  auto parsed = parse_public_key(fixture(name));
  EXPECT_TRUE(parsed.ok()) << name;
  return parsed.ok() ? parsed.value() : PublicKey{};
}

// The text with the first occurrence of from replaced.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // Without this check a mistyped search text would leave the input intact, and the case would no
  // longer test any damage.
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(Minisign, VerifiesOnlyTheSignedBytesWithTheRightKey) {
  const std::string package = fixture("package.bin");
  // A prehashed signature covers a hash of the package, a legacy one the package itself; verify
  // has to handle both.
  const std::string prehashed = fixture("package.bin.minisig");
  const std::string legacy = fixture("package.bin.legacy.minisig");
  const std::string other = fixture("package.bin.other.minisig");
  std::string flipped = package;
  // Flips the lowest bit of the fourth byte and keeps the size, so only the content differs.
  flipped[3] ^= 0x01;

  // Same key id, other key material: only the signature check can catch it.
  PublicKey impostor = key("other.pub");
  impostor.key_id = key("key.pub").key_id;

  struct Case {
    const char* name;
    PublicKey key;
    std::string signature;
    std::string data;
    const char* error;  // nullptr: verifies
  };
  // The key ids are compared first, which gives "signed with another key". The impostor passes
  // that step and fails on the signature itself. In the last row the package still matches, but
  // the trusted comment is covered by a second signature of its own.
  const Case cases[] = {
      {"good, prehashed", key("key.pub"), prehashed, package, nullptr},
      {"good, legacy", key("key.pub"), legacy, package, nullptr},
      {"good, other key", key("other.pub"), other, package, nullptr},
      {"one bit changed", key("key.pub"), prehashed, flipped, "does not match the package"},
      {"legacy, one bit changed", key("key.pub"), legacy, flipped, "does not match the package"},
      {"truncated package", key("key.pub"), prehashed, package.substr(0, package.size() - 1),
       "does not match the package"},
      {"empty package", key("key.pub"), prehashed, "", "does not match the package"},
      {"wrong key", key("other.pub"), prehashed, package, "signed with another key"},
      {"key id reused", impostor, prehashed, package, "does not match the package"},
      {"trusted comment swapped", key("key.pub"),
       replaced(prehashed, "trusted comment: package.bin 1", "trusted comment: package.bin 2"),
       package, "the trusted comment does not match"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto signature = parse_signature(c.signature);
    ASSERT_TRUE(signature.ok()) << signature.error();
    const Status verified = verify(c.key, *signature, c.data);
    if (!c.error) {
      EXPECT_TRUE(verified.ok()) << verified.error();
      continue;
    }
    ASSERT_FALSE(verified.ok());
    // The common prefix and the particular reason are checked apart, so a refusal for the wrong
    // reason fails too.
    EXPECT_EQ(verified.error().rfind("signature verification failed: ", 0), 0u) << verified.error();
    EXPECT_NE(verified.error().find(c.error), std::string::npos) << verified.error();
  }
}

TEST(Minisign, RefusesDamagedSignatureFiles) {
  const std::string good = fixture("package.bin.minisig");
  // Returns the first n lines with their line ends. The text must have that many: a search that
  // finds nothing gives npos, and adding 1 wraps the position back to 0.
  const auto lines_of = [&](std::size_t n) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < n; ++i) end = good.find('\n', end) + 1;
    return good.substr(0, end);
  };
  // The second line without its line end. If the first two lines had 10 and 20 characters,
  // lines_of would give 11 and 32 bytes, and 32 - 11 - 1 = 20.
  const std::string sig_line =
      good.substr(lines_of(1).size(), lines_of(2).size() - lines_of(1).size() - 1);
  // The algorithm and base64 rows swap leading characters one for one, so the line keeps its
  // length and cannot be refused for its size. The cut rows test the sizes.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"cut after two lines", lines_of(2)},
      {"cut after three lines", lines_of(3)},
      {"cut inside the global signature", good.substr(0, good.size() - 20)},
      {"signature line cut", replaced(good, sig_line, sig_line.substr(0, 40))},
      {"unknown algorithm", replaced(good, sig_line, "RXQ" + sig_line.substr(3))},
      {"not base64", replaced(good, sig_line, "!!" + sig_line.substr(2))},
      {"no trusted comment", replaced(good, "trusted comment: ", "comment: ")},
  };
  for (const auto& [name, text] : cases) {
    auto parsed = parse_signature(text);
    EXPECT_FALSE(parsed.ok()) << name;
  }
  EXPECT_TRUE(parse_signature(replaced(good, "\n", "\r\n")).ok()) << "CRLF line ends";
}

TEST(Minisign, ReadsPublicKeysInTheirFileAndBase64Forms) {
  const std::string file = fixture("key.pub");
  const PublicKey expected = key("key.pub");
  // Takes what lies between the first and the last line end, which is the key line as long as the
  // file has two lines and ends in a newline.
  const std::string key_line =
      file.substr(file.find('\n') + 1, file.rfind('\n') - file.find('\n') - 1);

  auto from_line = parse_public_key(key_line);
  ASSERT_TRUE(from_line.ok());
  EXPECT_EQ(from_line->key, expected.key);

  // The deployment's form: base64 of the whole file, 152 characters.
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string b64;
  for (std::size_t i = 0; i < file.size(); i += 3) {
    // Packs three bytes into 24 bits, to be read off as four groups of 6. The casts keep bytes
    // above 127 from turning negative and spilling into the higher bits. For "Man" the groups are
    // 19, 22, 5 and 46, giving "TWFu".
    const std::uint32_t n =
        (static_cast<unsigned char>(file[i]) << 16) |
        (i + 1 < file.size() ? static_cast<unsigned char>(file[i + 1]) << 8 : 0) |
        (i + 2 < file.size() ? static_cast<unsigned char>(file[i + 2]) : 0);
    b64 += kAlphabet[(n >> 18) & 63];
    b64 += kAlphabet[(n >> 12) & 63];
    // Bytes past the end counted as zero above, and here they become padding: one leftover byte
    // gives two characters and "==", two give three and "=".
    b64 += i + 1 < file.size() ? kAlphabet[(n >> 6) & 63] : '=';
    b64 += i + 2 < file.size() ? kAlphabet[n & 63] : '=';
  }
  // 152 characters are 38 groups of four, so this also pins the file to between 112 and 114 bytes.
  EXPECT_EQ(b64.size(), 152u);
  auto from_base64 = parse_public_key_base64(b64);
  ASSERT_TRUE(from_base64.ok()) << from_base64.error();
  EXPECT_EQ(from_base64->key_id, expected.key_id);
  EXPECT_EQ(from_base64->key, expected.key);

  // Both parsers must refuse each of these. The first 100 characters are still well-formed base64,
  // as 100 is a multiple of 4, but they decode to just 75 bytes of the key file.
  for (const std::string& bad : {std::string(""), std::string("not base64!"), b64.substr(0, 100),
                                 key_line.substr(0, 20), fixture("package.bin.minisig")}) {
    EXPECT_FALSE(parse_public_key_base64(bad).ok()) << bad;
    EXPECT_FALSE(parse_public_key(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace nolu::updater::minisign
