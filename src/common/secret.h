#pragma once
// Random tokens and their comparison, from libsodium.
#include <cstddef>
#include <string>
#include <string_view>

namespace nolu {

// bytes random bytes from the system's generator, as lower-case hex.
std::string random_hex(std::size_t bytes);

// Takes the same time whatever the first differing byte, so a guesser learns
// nothing from how fast a wrong token is refused.
bool equal_secret(std::string_view a, std::string_view b);

}  // namespace nolu
