// Base64 codec and sample text. Both directions are single table-driven passes: a 256-frame table
// is 2 MiB of samples and 2.8 MB of text, carried by every table message and every saved state.
#include "core/base64.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quillory::core {

namespace {

static_assert(std::endian::native == std::endian::little,
              "sample text is the samples' bytes as they lie in memory on a little-endian machine");

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of each 12-bit value: one lookup encodes half of a 3-byte group.
constexpr auto kPairs = [] {
  std::array<std::array<char, 2>, 4096> pairs{};
  for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
  return pairs;
}();

// Decoding tables, one per position in a group, with the 6-bit value already shifted into place in
// a 24-bit group. Characters outside the alphabet carry kBad, which no valid value reaches, so a
// whole text is checked by OR-ing its group values together and testing that bit once.
constexpr std::uint32_t kBad = 1u << 24;
constexpr auto decode_table(int shift) {
  std::array<std::uint32_t, 256> table{};
  table.fill(kBad);
  for (std::uint32_t i = 0; i < 64; ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = i << shift;
  return table;
}
constexpr auto kDecode0 = decode_table(18);
constexpr auto kDecode1 = decode_table(12);
constexpr auto kDecode2 = decode_table(6);
constexpr auto kDecode3 = decode_table(0);

std::uint32_t group_value(const char* c) {
  return kDecode0[static_cast<unsigned char>(c[0])] | kDecode1[static_cast<unsigned char>(c[1])] |
         kDecode2[static_cast<unsigned char>(c[2])] | kDecode3[static_cast<unsigned char>(c[3])];
}

// Writes up to `count` (at most 3) bytes of a 24-bit group value, most significant first.
void put_bytes(std::uint32_t value, std::uint8_t* out, std::size_t count) {
  const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(value >> 16),
                                 static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value)};
  std::memcpy(out, bytes, count);
}

#if defined(__x86_64__)
// Blocks of 32 characters, 8 groups, decoded at once with AVX2 when the processor has it: each
// character is classified and mapped to its 6-bit value by nibble lookups, then the values are
// packed to 24 bytes. Each block stores 32 bytes (the last 8 are overwritten by the next block or
// lie in room the caller leaves). False when any character is outside the alphabet.
__attribute__((target("avx2"))) bool decode_blocks_wide(const char* in, std::uint8_t* out,
                                                        std::size_t blocks) {
  // Bit sets by low and by high nibble: a character is in the alphabet exactly when its two
  // sets do not meet.
  const __m256i low_sets =
      _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B,
                       0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                       0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m256i high_sets =
      _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10,
                       0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10,
                       0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  // What to add to a character to get its value, by high nibble ('/' moved to slot 1).
  const __m256i offsets =
      _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4, -65,
                       -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i slash = _mm256_set1_epi8(0x2F);
  const __m256i pack_bytes =
      _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4, 10,
                       9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i pack_lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  __m256i bad = _mm256_setzero_si256();
  for (std::size_t b = 0; b < blocks; ++b, in += 32, out += 24) {
    const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    // Masking with 0x2F keeps the nibble and clears bit 7, so the lookups never zero a lane.
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(text, 4), slash);
    const __m256i low = _mm256_and_si256(text, slash);
    bad = _mm256_or_si256(bad, _mm256_and_si256(_mm256_shuffle_epi8(low_sets, low),
                                                _mm256_shuffle_epi8(high_sets, high)));
    const __m256i is_slash = _mm256_cmpeq_epi8(text, slash);
    const __m256i values =
        _mm256_add_epi8(text, _mm256_shuffle_epi8(offsets, _mm256_add_epi8(is_slash, high)));
    // Four 6-bit values to one 24-bit group per 32-bit lane, then the three bytes of each group
    // in order.
    const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
    const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    const __m256i bytes =
        _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(groups, pack_bytes), pack_lanes);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
  }
  return _mm256_testz_si256(bad, bad);
}

bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}
#endif

std::size_t padding_of(std::string_view text) {
  if (text.empty() || text.back() != '=') return 0;
  return text[text.size() - 2] == '=' ? 2 : 1;
}

}  // namespace

void append_base64(std::string& out, std::span<const std::uint8_t> bytes) {
  const std::size_t start = out.size();
  out.resize(start + base64_length(bytes.size()));
  char* o = out.data() + start;
  const std::uint8_t* in = bytes.data();
  const std::size_t whole = bytes.size() / 3 * 3;
  for (std::size_t i = 0; i < whole; i += 3, o += 4) {
    const std::uint32_t v = std::uint32_t{in[i]} << 16 | std::uint32_t{in[i + 1]} << 8 | in[i + 2];
    std::memcpy(o, kPairs[v >> 12].data(), 2);
    std::memcpy(o + 2, kPairs[v & 0xFFF].data(), 2);
  }
  const std::size_t rest = bytes.size() - whole;
  if (rest == 0) return;
  const std::uint32_t v =
      std::uint32_t{in[whole]} << 16 | (rest == 2 ? std::uint32_t{in[whole + 1]} << 8 : 0);
  o[0] = kAlphabet[v >> 18];
  o[1] = kAlphabet[(v >> 12) & 63];
  o[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
  o[3] = '=';
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  append_base64(out, bytes);
  return out;
}

std::optional<std::size_t> base64_decoded_size(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  return text.size() / 4 * 3 - padding_of(text);
}

bool base64_decode_into(std::string_view text, std::span<std::uint8_t> out) {
  if (text.size() % 4 != 0) return false;
  if (text.empty()) return true;
  const std::size_t groups = text.size() / 4;
  const char* in = text.data();
  std::uint8_t* o = out.data();
  const std::size_t capacity = out.size();
  std::uint32_t seen = 0;  // OR of every group value: kBad set when any character is foreign

  // All groups but the last. While four bytes of room remain, store the group as one 32-bit word
  // (its fourth byte is overwritten by the next group); near the end of `out`, byte by byte.
  std::size_t g = 0;
#if defined(__x86_64__)
  // Whole blocks of 8 groups before the last group, while each block's 32-byte store fits.
  if (has_avx2() && capacity >= 8) {
    const std::size_t blocks = std::min((groups - 1) / 8, (capacity - 8) / 24);
    if (!decode_blocks_wide(in, o, blocks)) return false;
    g = 8 * blocks;
  }
#endif
  for (; g + 1 < groups && 3 * g + 4 <= capacity; ++g) {
    const std::uint32_t v = group_value(in + 4 * g);
    seen |= v;
    const std::uint32_t word = __builtin_bswap32(v << 8);
    std::memcpy(o + 3 * g, &word, 4);
  }
  for (; g + 1 < groups; ++g) {
    const std::uint32_t v = group_value(in + 4 * g);
    seen |= v;
    if (3 * g < capacity) put_bytes(v, o + 3 * g, std::min<std::size_t>(3, capacity - 3 * g));
  }

  // The last group: "=" stands for zero bits here, which must also be all the bits it drops.
  const std::size_t pad = padding_of(text);
  char last[4];
  std::memcpy(last, in + 4 * g, 4);
  if (pad >= 1) last[3] = 'A';
  if (pad == 2) last[2] = 'A';
  const std::uint32_t v = group_value(last);
  const std::uint32_t dropped_bits = pad == 2 ? 0xFFFF : pad == 1 ? 0xFF : 0;
  if ((v & dropped_bits) != 0) return false;
  seen |= v;
  if (3 * g < capacity) put_bytes(v, o + 3 * g, std::min<std::size_t>(3 - pad, capacity - 3 * g));
  return (seen & kBad) == 0;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  const auto size = base64_decoded_size(text);
  if (!size) return std::nullopt;
  std::vector<std::uint8_t> bytes(*size);
  if (!base64_decode_into(text, bytes)) return std::nullopt;
  return bytes;
}

void append_samples_b64(std::string& out, std::span<const float> samples) {
  append_base64(out, {reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size_bytes()});
}

std::string samples_b64(std::span<const float> samples) {
  std::string out;
  append_samples_b64(out, samples);
  return out;
}

std::optional<std::vector<float>> b64_samples(std::string_view text) {
  const auto size = base64_decoded_size(text);
  if (!size) return std::nullopt;
  std::vector<float> samples(*size / sizeof(float));
  if (!base64_decode_into(
          text, {reinterpret_cast<std::uint8_t*>(samples.data()), samples.size() * sizeof(float)}))
    return std::nullopt;
  return samples;
}

}  // namespace quillory::core
