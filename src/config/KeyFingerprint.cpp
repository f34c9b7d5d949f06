// The fingerprint `tarvik keys status` shows: enough to tell two keys apart, not enough to
// tell either.
#include <array>
#include <cstdio>
#include <cstring>

#include "config/KeysFile.h"
#include "link/Hardening.h"

namespace tarvik {

// SHA-256 as FIPS 180-4 gives it.
void Sha256(const uint8_t* data, size_t length, uint8_t digest[32]) {
  static constexpr uint32_t K[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
      0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
      0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
      0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
      0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
      0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
      0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
      0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
      0xc67178f2};
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };

  // The message, the 0x80 byte, zero padding and the 64-bit bit length, block by block.
  uint64_t bitLength = static_cast<uint64_t>(length) * 8;
  size_t total = ((length + 8) / 64 + 1) * 64;
  uint8_t block[64];
  for (size_t offset = 0; offset < total; offset += 64) {
    for (size_t i = 0; i < 64; ++i) {
      size_t pos = offset + i;
      if (pos < length)
        block[i] = data[pos];
      else if (pos == length)
        block[i] = 0x80;
      else if (pos >= total - 8)
        block[i] = static_cast<uint8_t>(bitLength >> (8 * (total - 1 - pos)));
      else
        block[i] = 0;
    }
    uint32_t w[64];
    for (int t = 0; t < 16; ++t)
      w[t] = static_cast<uint32_t>(block[4 * t]) << 24 |
             static_cast<uint32_t>(block[4 * t + 1]) << 16 |
             static_cast<uint32_t>(block[4 * t + 2]) << 8 | block[4 * t + 3];
    for (int t = 16; t < 64; ++t) {
      uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
      uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
      w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int t = 0; t < 64; ++t) {
      uint32_t t1 =
          k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[t] + w[t];
      uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      k = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += k;
  }
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(h[i] >> (24 - 8 * j));
}

std::string KeyFingerprint(const Key6& key) {
  // The label keeps this hash of the key from equalling any other use of SHA-256 over the
  // same six bytes. Four digits give away at most 16 of the key's 48 bits: enough to tell two
  // installations' keys apart, too few to make a search for the key worth it.
  static constexpr char Label[] = "tarvik key fingerprint v1";
  std::array<uint8_t, sizeof Label + 6> message{};
  std::memcpy(message.data(), Label, sizeof Label);  // the terminating zero separates
  std::memcpy(message.data() + sizeof Label, key.data(), 6);
  uint8_t digest[32];
  Sha256(message.data(), message.size(), digest);
  SecureZero(message.data(), message.size());
  char out[5];
  std::snprintf(out, sizeof out, "%02X%02X", digest[0], digest[1]);
  return out;
}

}  // namespace tarvik
