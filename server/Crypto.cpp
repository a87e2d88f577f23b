/*
 * Draws random bytes from the kernel's getrandom and turns them into lowercase hex strings or
 * uniform integers below a bound. It also computes SHA-256 and HMAC-SHA-256 digests with OpenSSL,
 * renders digests as 64 hex characters, and compares two digests in constant time. randomHex and
 * randomBelow both draw through randomBytes, so any generator failure surfaces as one
 * runtime_error.
 */
#include "Crypto.hpp"

#include <cerrno>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <stdexcept>
#include <sys/random.h>

namespace numbrook::server {

void randomBytes(void* out, size_t size) {
  auto* p = static_cast<uint8_t*>(out);
  // getrandom may return fewer bytes than asked, so the pointer advances past what was filled and
  // the rest is requested again.
  while (size > 0) {
    const ssize_t n = getrandom(p, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("getrandom failed");
    }
    p += n;
    size -= size_t(n);
  }
}

std::string randomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  randomBytes(raw.data(), bytes);
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (unsigned char c : raw) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

uint32_t randomBelow(uint32_t bound) {
  // Rejection keeps every value equally likely.
  const uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
  for (;;) {
    uint32_t v;
    randomBytes(&v, sizeof v);
    // With bound 10, limit is 4294967290, a multiple of 10, so accepted values give each remainder
    // exactly 429496729 times.
    if (v < limit) return v % bound;
  }
}

Digest sha256(std::string_view data) {
  Digest d{};
  unsigned int size = 0;
  // The reported length must be the full 32 bytes, or the digest is refused rather than returned
  // partly zero.
  if (!EVP_Digest(data.data(), data.size(), d.data(), &size, EVP_sha256(), nullptr) ||
      size != d.size())
    throw std::runtime_error("SHA-256 failed");
  return d;
}

Digest hmacSha256(std::string_view key, std::string_view data) {
  Digest d{};
  unsigned int size = 0;
  if (!HMAC(EVP_sha256(), key.data(), int(key.size()),
            reinterpret_cast<const unsigned char*>(data.data()), data.size(), d.data(), &size) ||
      size != d.size())
    throw std::runtime_error("HMAC-SHA-256 failed");
  return d;
}

std::string hex(const Digest& d) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t c : d) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

bool sameDigest(const Digest& a, const Digest& b) {
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace numbrook::server
