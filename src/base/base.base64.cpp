#include "base/base.base64.hpp"

#include <array>

namespace varnelo {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_reverse() {
  std::array<std::int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr auto kReverse = make_reverse();

std::string symbol_error(const char* what, std::uint8_t byte, std::size_t offset) {
  return std::string(what) + " " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

std::string base64_encode(const std::uint8_t* data, std::size_t size) {
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    std::uint32_t n = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  std::size_t rest = size - i;
  if (rest == 1) {
    std::uint32_t n = data[i] << 16;
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.append("==");
  } else if (rest == 2) {
    std::uint32_t n = (data[i] << 16) | (data[i + 1] << 8);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

Result<Bytes> base64_decode(std::string_view text) {
  std::size_t pad = 0;
  while (pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  const std::size_t data_len = text.size() - pad;

  for (std::size_t i = 0; i < data_len; ++i) {
    auto byte = static_cast<std::uint8_t>(text[i]);
    if (kReverse[byte] < 0) return fail(symbol_error("Invalid symbol", byte, i));
  }
  if (data_len % 4 == 1) return fail("Invalid input length: " + std::to_string(data_len));
  const std::size_t expected_pad = (4 - data_len % 4) % 4;
  if (pad != expected_pad) return fail("Invalid padding");

  // The unused low bits of the last symbol must be zero (canonical encoding).
  if (data_len % 4 != 0) {
    const std::size_t last = data_len - 1;
    const auto byte = static_cast<std::uint8_t>(text[last]);
    const int mask = data_len % 4 == 2 ? 0x0F : 0x03;
    if (kReverse[byte] & mask) return fail(symbol_error("Invalid last symbol", byte, last));
  }

  Bytes out(data_len / 4 * 3 + (data_len % 4 == 0 ? 0 : data_len % 4 - 1));
  auto sym = [&](std::size_t i) {
    return static_cast<std::uint32_t>(kReverse[static_cast<std::uint8_t>(text[i])]);
  };
  std::size_t o = 0;
  std::size_t i = 0;
  for (; i + 4 <= data_len; i += 4) {
    const std::uint32_t n = (sym(i) << 18) | (sym(i + 1) << 12) | (sym(i + 2) << 6) | sym(i + 3);
    out[o++] = static_cast<std::uint8_t>(n >> 16);
    out[o++] = static_cast<std::uint8_t>(n >> 8);
    out[o++] = static_cast<std::uint8_t>(n);
  }
  if (data_len - i >= 2) {
    std::uint32_t n = (sym(i) << 18) | (sym(i + 1) << 12);
    if (data_len - i == 3) n |= sym(i + 2) << 6;
    out[o++] = static_cast<std::uint8_t>(n >> 16);
    if (data_len - i == 3) out[o++] = static_cast<std::uint8_t>(n >> 8);
  }
  return out;
}

}  // namespace varnelo
