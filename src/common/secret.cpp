#include "common/secret.h"

#include <sodium.h>

#include <cstdlib>
#include <vector>

namespace nolu {
namespace {

void ensure_sodium() {
  // Safe to call from several threads and more than once; without a working
  // generator no token would be safe, so there is no way to go on.
  if (sodium_init() < 0) std::abort();
}

}  // namespace

std::string random_hex(std::size_t bytes) {
  if (bytes == 0) return {};
  ensure_sodium();
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
  hex.pop_back();
  sodium_memzero(raw.data(), raw.size());
  return hex;
}

bool equal_secret(std::string_view a, std::string_view b) {
  // The length of a token is no secret.
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  ensure_sodium();
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace nolu
