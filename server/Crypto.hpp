#pragma once
// Secrets and digests, from the OS's generator and OpenSSL.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace numbrook::server {

using Digest = std::array<uint8_t, 32>;

// Bytes from the OS's generator (getrandom); throws if it cannot give them.
void randomBytes(void* out, size_t size);
std::string randomHex(size_t bytes);
uint32_t randomBelow(uint32_t bound);

Digest sha256(std::string_view data);
Digest hmacSha256(std::string_view key, std::string_view data);
std::string hex(const Digest& d);
// Compares in time independent of where the two differ.
bool sameDigest(const Digest& a, const Digest& b);

}  // namespace numbrook::server
