#include "base/base.base64.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/base.memory.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace varnelo {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_reverse() {
  std::array<std::int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr auto kReverse = make_reverse();

// One table per symbol position, each holding the symbol's bits already shifted into
// place; a symbol outside the alphabet sets kBad, which no valid quad can.
constexpr std::uint32_t kBad = 1u << 24;
constexpr std::array<std::uint32_t, 256> make_position(int shift) {
  std::array<std::uint32_t, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[c] = kReverse[c] < 0 ? kBad : static_cast<std::uint32_t>(kReverse[c]) << shift;
  return table;
}
constexpr auto kPos0 = make_position(18);
constexpr auto kPos1 = make_position(12);
constexpr auto kPos2 = make_position(6);
constexpr auto kPos3 = make_position(0);

std::string symbol_error(const char* what, std::uint8_t byte, std::size_t offset) {
  return std::string(what) + " " + std::to_string(byte) + ", offset " + std::to_string(offset) +
         ".";
}

}  // namespace

namespace {

// Two symbols for every 12 bits: one lookup per pair instead of one per symbol.
constexpr std::array<std::uint16_t, 4096> make_pairs() {
  std::array<std::uint16_t, 4096> table{};
  for (int i = 0; i < 4096; ++i) {
    const auto first = static_cast<std::uint8_t>(kAlphabet[i >> 6]);
    const auto second = static_cast<std::uint8_t>(kAlphabet[i & 63]);
    // In memory order on a little-endian machine: the first symbol first.
    table[i] = static_cast<std::uint16_t>(first | (second << 8));
  }
  return table;
}
constexpr auto kPairs = make_pairs();

// Encodes whole groups of three bytes; answers the bytes encoded.
std::size_t encode_groups(const std::uint8_t* data, std::size_t size, char* o) {
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t n = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    std::memcpy(o, &kPairs[n >> 12], 2);
    std::memcpy(o + 2, &kPairs[n & 0xfff], 2);
    o += 4;
  }
  return i;
}

#if defined(__x86_64__)
bool has_avx2();

// 24 bytes (in the middle 24 of the 32 loaded, four bytes before them) to 32 symbols: each
// group of three bytes is spread over four bytes, whose six-bit values are then shifted onto
// the alphabet by one lookup inside the register.
__attribute__((target("avx2"))) inline __m256i encode_block_avx2(__m256i in) {
  const __m256i spread = _mm256_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1, 14, 15,
                                         13, 14, 11, 12, 10, 11, 8, 9, 7, 8, 5, 6, 4, 5);
  const __m256i offsets =
      _mm256_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0, 65, 71, -4,
                       -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0);
  in = _mm256_shuffle_epi8(in, spread);
  const __m256i hi = _mm256_mulhi_epu16(_mm256_and_si256(in, _mm256_set1_epi32(0x0fc0fc00)),
                                        _mm256_set1_epi32(0x04000040));
  const __m256i lo = _mm256_mullo_epi16(_mm256_and_si256(in, _mm256_set1_epi32(0x003f03f0)),
                                        _mm256_set1_epi32(0x01000010));
  const __m256i values = _mm256_or_si256(hi, lo);
  // The range each value falls in: 0 for A-Z, 1 for a-z, 2..11 for digits, 12 '+', 13 '/'.
  __m256i range = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
  range = _mm256_sub_epi8(range, _mm256_cmpgt_epi8(values, _mm256_set1_epi8(25)));
  return _mm256_add_epi8(values, _mm256_shuffle_epi8(offsets, range));
}

// Blocks of 24 bytes; each block after the first is loaded from four bytes before it, so
// they stop while 28 bytes remain ahead. Answers the bytes encoded.
__attribute__((target("avx2"))) std::size_t encode_blocks_avx2(const std::uint8_t* data,
                                                               std::size_t size, char* o) {
  if (size < 32) return 0;
  // The first block is loaded at its start and moved up four bytes.
  __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
  first = _mm256_permutevar8x32_epi32(first, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), encode_block_avx2(first));
  std::size_t i = 24;
  o += 32;
  for (; i + 28 <= size; i += 24, o += 32) {
    const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i - 4));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), encode_block_avx2(in));
  }
  return i;
}
#endif

// Writes the (size + 2) / 3 * 4 symbols of `data` at `o`. With `in_place`, `data` lies in the
// room of the symbols, at its end: the blocks, which write 32 symbols ahead of the 24 bytes
// they read, stop 64 bytes before the end; each group of three after them writes only symbols
// whose bytes have been read.
void encode_into(const std::uint8_t* data, std::size_t size, char* o, bool in_place = false) {
  std::size_t i = 0;
#if defined(__x86_64__)
  if (has_avx2())
    i = encode_blocks_avx2(data, in_place ? size - std::min<std::size_t>(size, 64) : size, o);
#endif
  i += encode_groups(data + i, size - i, o + i / 3 * 4);
  o += i / 3 * 4;
  const std::size_t rest = size - i;
  if (rest > 0) {
    std::uint32_t n = data[i] << 16;
    if (rest == 2) n |= data[i + 1] << 8;
    o[0] = kAlphabet[(n >> 18) & 63];
    o[1] = kAlphabet[(n >> 12) & 63];
    o[2] = rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    o[3] = '=';
  }
}

}  // namespace

void base64_encode_in_place(char* buffer, std::size_t size) {
  const std::size_t length = (size + 2) / 3 * 4;
  encode_into(reinterpret_cast<const std::uint8_t*>(buffer + length - size), size, buffer, true);
}

void base64_append(std::string& out, const std::uint8_t* data, std::size_t size) {
  const std::size_t start = out.size();
  const std::size_t length = (size + 2) / 3 * 4;
  if (out.capacity() < start + length) {
    out.reserve(start + length);
    advise_huge_pages(out.data(), out.capacity());
  }
  // Every symbol is written: the room is not cleared first.
  out.resize_and_overwrite(start + length, [&](char* buffer, std::size_t n) {
    encode_into(data, size, buffer + start);
    return n;
  });
}

std::string base64_encode(const std::uint8_t* data, std::size_t size) {
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  advise_huge_pages(out.data(), out.capacity());
  base64_append(out, data, size);
  return out;
}

Status base64_validate(std::string_view text) {
  std::size_t pad = 0;
  while (pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  const std::size_t data_len = text.size() - pad;
  const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
  // Whole quads are checked four symbols at a time; the offset is looked up only on a fault.
  std::size_t i = 0;
  for (; i + 4 <= data_len; i += 4)
    if ((kReverse[in[i]] | kReverse[in[i + 1]] | kReverse[in[i + 2]] | kReverse[in[i + 3]]) < 0)
      break;
  for (; i < data_len; ++i)
    if (kReverse[in[i]] < 0) return fail(symbol_error("Invalid symbol", in[i], i));
  if (data_len % 4 == 1) return fail("Invalid input length: " + std::to_string(data_len));
  const std::size_t expected_pad = (4 - data_len % 4) % 4;
  if (pad != expected_pad) return fail("Invalid padding");

  // The unused low bits of the last symbol must be zero (canonical encoding).
  if (data_len % 4 != 0) {
    const std::size_t last = data_len - 1;
    const int mask = data_len % 4 == 2 ? 0x0F : 0x03;
    if (kReverse[in[last]] & mask) return fail(symbol_error("Invalid last symbol", in[last], last));
  }
  return ok_status();
}

std::size_t base64_decoded_size(std::string_view text) {
  std::size_t data_len = text.size();
  while (data_len > 0 && text[data_len - 1] == '=') --data_len;
  return data_len / 4 * 3 + (data_len % 4 == 0 ? 0 : data_len % 4 - 1);
}

namespace {

std::uint32_t sym(const std::uint8_t* in, std::size_t i) {
  return static_cast<std::uint32_t>(kReverse[in[i]]);
}

// Decodes symbols [from, to) of checked text; `from` is a multiple of four.
void decode_range(const std::uint8_t* in, std::size_t from, std::size_t to, std::uint8_t* o) {
  std::size_t i = from;
  for (; i + 4 <= to; i += 4) {
    const std::uint32_t n =
        (sym(in, i) << 18) | (sym(in, i + 1) << 12) | (sym(in, i + 2) << 6) | sym(in, i + 3);
    o[0] = static_cast<std::uint8_t>(n >> 16);
    o[1] = static_cast<std::uint8_t>(n >> 8);
    o[2] = static_cast<std::uint8_t>(n);
    o += 3;
  }
  if (to - i >= 2) {
    std::uint32_t n = (sym(in, i) << 18) | (sym(in, i + 1) << 12);
    if (to - i == 3) n |= sym(in, i + 2) << 6;
    o[0] = static_cast<std::uint8_t>(n >> 16);
    if (to - i == 3) o[1] = static_cast<std::uint8_t>(n >> 8);
  }
}

}  // namespace

Bytes base64_decode_prefix(std::string_view text, std::size_t count) {
  std::size_t data_len = text.size();
  while (data_len > 0 && text[data_len - 1] == '=') --data_len;
  const std::size_t symbols = std::min(data_len, (count + 2) / 3 * 4);
  Bytes out(symbols / 4 * 3 + (symbols % 4 == 0 ? 0 : symbols % 4 - 1));
  decode_range(reinterpret_cast<const std::uint8_t*>(text.data()), 0, symbols, out.data());
  out.resize(std::min(out.size(), count));
  return out;
}

namespace {

#if defined(__x86_64__)
// Decodes 32 symbols at a time: each symbol is classed by its two nibbles and shifted onto
// its six bits by lookups inside the register, then the bits are packed into 24 bytes.
// Stops before the first block holding a symbol outside the alphabet; answers the number of
// symbols decoded.
__attribute__((target("avx2"))) std::size_t decode_blocks_avx2(const std::uint8_t* in,
                                                               std::size_t count, std::uint8_t* o) {
  // Bit sets of the classes a low / high nibble may belong to: a symbol is valid when its two
  // sets do not meet.
  const __m256i lut_lo =
      _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B,
                       0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                       0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m256i lut_hi =
      _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10,
                       0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10,
                       0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  // What to add to a symbol to get its value, by its high nibble ('/' on its own).
  const __m256i lut_roll =
      _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4, -65,
                       -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i mask_2f = _mm256_set1_epi8(0x2f);
  const __m256i pack_bytes =
      _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4, 10,
                       9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i pack_lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 0, 0);
  std::size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i hi_nibbles = _mm256_and_si256(_mm256_srli_epi32(text, 4), mask_2f);
    const __m256i lo_nibbles = _mm256_and_si256(text, mask_2f);
    const __m256i hi = _mm256_shuffle_epi8(lut_hi, hi_nibbles);
    const __m256i lo = _mm256_shuffle_epi8(lut_lo, lo_nibbles);
    if (!_mm256_testz_si256(lo, hi)) break;
    const __m256i is_slash = _mm256_cmpeq_epi8(text, mask_2f);
    const __m256i roll = _mm256_shuffle_epi8(lut_roll, _mm256_add_epi8(is_slash, hi_nibbles));
    text = _mm256_add_epi8(text, roll);
    const __m256i pairs = _mm256_maddubs_epi16(text, _mm256_set1_epi32(0x01400140));
    __m256i bits = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    bits = _mm256_shuffle_epi8(bits, pack_bytes);
    bits = _mm256_permutevar8x32_epi32(bits, pack_lanes);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(bits));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 16), _mm256_extracti128_si256(bits, 1));
    o += 24;
  }
  return i;
}

bool has_avx2() {
  static const bool has = [] {
    __builtin_cpu_init();  // may run before the constructor that sets up the answer
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#endif

// Decodes whole quads of symbols [from, to); answers false when one is outside the alphabet.
bool decode_quads_checked(const std::uint8_t* in, std::size_t from, std::size_t to,
                          std::uint8_t* o) {
  std::uint32_t bad = 0;
  std::size_t i = from;
#if defined(__x86_64__)
  if (to > from && has_avx2()) {
    const std::size_t done = decode_blocks_avx2(in + from, to - from, o);
    i += done;
    o += done / 4 * 3;
  }
#endif
  // Two quads make six bytes, stored at once as eight while a third quad follows to fill
  // the two bytes too many.
  for (; i + 12 <= to; i += 8) {
    const std::uint32_t a = kPos0[in[i]] | kPos1[in[i + 1]] | kPos2[in[i + 2]] | kPos3[in[i + 3]];
    const std::uint32_t b =
        kPos0[in[i + 4]] | kPos1[in[i + 5]] | kPos2[in[i + 6]] | kPos3[in[i + 7]];
    bad |= a | b;
    const std::uint64_t six =
        __builtin_bswap64((std::uint64_t{a} << 40) | (std::uint64_t{b} << 16));
    std::memcpy(o, &six, sizeof six);
    o += 6;
  }
  for (; i + 4 <= to; i += 4) {
    const std::uint32_t n = kPos0[in[i]] | kPos1[in[i + 1]] | kPos2[in[i + 2]] | kPos3[in[i + 3]];
    bad |= n;
    o[0] = static_cast<std::uint8_t>(n >> 16);
    o[1] = static_cast<std::uint8_t>(n >> 8);
    o[2] = static_cast<std::uint8_t>(n);
    o += 3;
  }
  return (bad & kBad) == 0;
}

// The checks of base64_validate that need no pass over the text.
bool shape_is_valid(std::string_view text) {
  std::size_t pad = 0;
  while (pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  const std::size_t data_len = text.size() - pad;
  if (data_len % 4 == 1 || pad != (4 - data_len % 4) % 4) return false;
  if (data_len % 4 == 0) return true;
  const auto last = static_cast<std::uint8_t>(text[data_len - 1]);
  const int mask = data_len % 4 == 2 ? 0x0F : 0x03;
  return kReverse[last] >= 0 && (kReverse[last] & mask) == 0;
}

}  // namespace

Result<Bytes> base64_decode(std::string_view text) {
  // One pass that checks while it decodes; a fault is described by base64_validate.
  if (!shape_is_valid(text)) return fail(base64_validate(text).error());
  std::size_t data_len = text.size();
  while (data_len > 0 && text[data_len - 1] == '=') --data_len;
  Bytes out;
  out.reserve(base64_decoded_size(text));
  advise_huge_pages(out.data(), out.capacity());
  out.resize(out.capacity());
  const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t rest = data_len % 4;
  bool good = decode_quads_checked(in, 0, data_len - rest, out.data());
  for (std::size_t i = data_len - rest; i < data_len; ++i) good = good && kReverse[in[i]] >= 0;
  if (!good) return fail(base64_validate(text).error());
  decode_range(in, data_len - rest, data_len, out.data() + (data_len - rest) / 4 * 3);
  return out;
}

Status base64_decode_pieces(std::string_view text, std::size_t piece_size,
                            const std::function<Status(const std::uint8_t*, std::size_t)>& sink) {
  // Symbols are checked while they are decoded: a piece goes to `sink` only once it proved
  // valid, and any fault is described as base64_validate describes it.
  if (!shape_is_valid(text)) return base64_validate(text);
  std::size_t data_len = text.size();
  while (data_len > 0 && text[data_len - 1] == '=') --data_len;
  const std::size_t quads_per_piece = std::max<std::size_t>(1, piece_size / 3);
  const std::size_t symbols_per_piece = quads_per_piece * 4;
  Bytes piece(std::min(quads_per_piece * 3, base64_decoded_size(text)));
  const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
  for (std::size_t from = 0; from < data_len; from += symbols_per_piece) {
    const std::size_t to = std::min(data_len, from + symbols_per_piece);
    const std::size_t rest = (to - from) % 4;
    const std::size_t size = (to - from) / 4 * 3 + (rest == 0 ? 0 : rest - 1);
    if (!decode_quads_checked(in, from, to - rest, piece.data())) return base64_validate(text);
    if (rest != 0) {
      for (std::size_t i = to - rest; i < to; ++i)
        if (kReverse[in[i]] < 0) return base64_validate(text);
      decode_range(in, to - rest, to, piece.data() + (to - rest - from) / 4 * 3);
    }
    VN_TRY(sink(piece.data(), size));
  }
  return ok_status();
}

}  // namespace varnelo
