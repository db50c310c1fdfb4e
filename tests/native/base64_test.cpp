#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/base.base64.hpp"

namespace varnelo {
namespace {

TEST(Base64, RoundTripsEveryTailLength) {
  for (std::size_t n = 0; n < 40; ++n) {
    Bytes data(n);
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(i * 37 + 11);
    auto decoded = base64_decode(base64_encode(data));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(*decoded, data);
  }
  EXPECT_EQ(base64_encode(Bytes{'f', 'o', 'o', 'b'}), "Zm9vYg==");
}

TEST(Base64, RejectsNonCanonicalInput) {
  struct Case {
    const char* input;
    const char* error;
  };
  const Case cases[] = {
      {"Zm9vYg", "Invalid padding"},
      {"Zm9vYg=", "Invalid padding"},
      {"Zm9vYg===", "Invalid padding"},
      {"Zm9v\nYg==", "Invalid symbol 10, offset 4."},
      {"Zm9v Yg==", "Invalid symbol 32, offset 4."},
      {"Zm-v", "Invalid symbol 45, offset 2."},
      {"Zm=v", "Invalid symbol 61, offset 2."},
      {"Zm9vYh==", "Invalid last symbol 104, offset 5."},
      {"Zm9vYmF=", "Invalid last symbol 70, offset 6."},
      {"Zm9vY", "Invalid input length: 5"},
  };
  for (const auto& c : cases) {
    auto r = base64_decode(c.input);
    ASSERT_FALSE(r.ok()) << c.input;
    EXPECT_EQ(r.error(), c.error) << c.input;
    auto checked = base64_validate(c.input);
    ASSERT_FALSE(checked.ok()) << c.input;
    EXPECT_EQ(checked.error(), c.error) << c.input;
    auto pieces = base64_decode_pieces(
        c.input, 3, [](const std::uint8_t*, std::size_t) { return ok_status(); });
    ASSERT_FALSE(pieces.ok()) << c.input;
    EXPECT_EQ(pieces.error(), c.error) << c.input;
  }
  auto empty = base64_decode("");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
}

TEST(Base64, PiecesAndPrefixMatchTheWholeDecode) {
  for (std::size_t n : {0u, 1u, 2u, 3u, 16u, 17u, 100u, 3001u}) {
    Bytes data(n);
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(i * 91 + 7);
    const std::string text = base64_encode(data);
    ASSERT_TRUE(base64_validate(text).ok());
    EXPECT_EQ(base64_decoded_size(text), n);
    for (std::size_t piece : {1u, 3u, 4u, 16u, 1000u, 1u << 20}) {
      Bytes joined;
      std::size_t pieces = 0;
      auto done = base64_decode_pieces(text, piece, [&](const std::uint8_t* p, std::size_t size) {
        EXPECT_LE(size, std::max<std::size_t>(piece, 3));
        joined.insert(joined.end(), p, p + size);
        ++pieces;
        return ok_status();
      });
      ASSERT_TRUE(done.ok());
      EXPECT_EQ(joined, data) << n << " in pieces of " << piece;
    }
    for (std::size_t count : {0u, 1u, 16u, 5000u}) {
      const Bytes head = base64_decode_prefix(text, count);
      EXPECT_EQ(head, Bytes(data.begin(), data.begin() + std::min(count, n))) << n << " " << count;
    }
  }
  // The piece holding a fault never reaches the sink; the pieces before it do.
  std::string faulty = base64_encode(Bytes(3000, 9));
  faulty[2000] = '.';
  std::size_t received = 0;
  auto refused = base64_decode_pieces(faulty, 300, [&](const std::uint8_t*, std::size_t size) {
    received += size;
    return ok_status();
  });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Invalid symbol 46, offset 2000.");
  EXPECT_EQ(received, 1500u);
  // The sink's error ends the decode.
  int calls = 0;
  auto stopped =
      base64_decode_pieces(base64_encode(Bytes(30, 1)), 3, [&](const std::uint8_t*, std::size_t) {
        return ++calls == 2 ? Status(fail("disk full")) : ok_status();
      });
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error(), "disk full");
  EXPECT_EQ(calls, 2);
}

// The encoder takes blocks of 24 bytes where the processor can and pairs of symbols after:
// every length around the block edges, and every value of each byte in each place, encodes
// as a plain symbol-by-symbol encoder does, also when appended after text.
std::string plain_encode(const Bytes& data) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < data.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, data.size() - i);
    std::uint32_t v = data[i] << 16;
    if (n > 1) v |= data[i + 1] << 8;
    if (n > 2) v |= data[i + 2];
    for (std::size_t k = 0; k < 4; ++k)
      out.push_back(k <= n ? alphabet[(v >> (18 - 6 * k)) & 63] : '=');
  }
  return out;
}

TEST(Base64, EncodesAsThePlainEncoderAtEveryLengthAndByte) {
  Bytes data(3 * 1024 + 7);
  std::uint32_t seed = 12345;
  for (auto& b : data) b = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
  for (std::size_t n = 0; n <= 200; ++n) {
    const Bytes part(data.begin(), data.begin() + n);
    ASSERT_EQ(base64_encode(part), plain_encode(part)) << n;
  }
  ASSERT_EQ(base64_encode(data), plain_encode(data));
  Bytes block(60);
  for (std::size_t at = 0; at < block.size(); ++at) {
    for (int byte = 0; byte < 256; ++byte) {
      Bytes changed = block;
      changed[at] = static_cast<std::uint8_t>(byte);
      ASSERT_EQ(base64_encode(changed), plain_encode(changed)) << "byte " << byte << " at " << at;
    }
  }
  // In place: the bytes at the end of the room their symbols take, every length around the
  // blocks and the last 64 bytes the blocks leave to the groups.
  for (std::size_t n :
       {0u, 1u, 2u, 3u, 31u, 32u, 95u, 96u, 97u, 98u, 99u, 100u, 150u, 200u, 1000u, 3079u}) {
    const Bytes part(data.begin(), data.begin() + n);
    std::string room((n + 2) / 3 * 4, '\0');
    std::copy(part.begin(), part.end(), room.end() - static_cast<std::ptrdiff_t>(n));
    base64_encode_in_place(room.data(), n);
    ASSERT_EQ(room, plain_encode(part)) << "in place, " << n;
  }
  std::string appended = "{\"db\":\"";
  base64_append(appended, data.data(), 100);
  EXPECT_EQ(appended, "{\"db\":\"" + plain_encode(Bytes(data.begin(), data.begin() + 100)));
}

// The decoder takes blocks of symbols at a time where the processor can: any byte in any
// place of a block is refused or decoded exactly as the checks and the plain decoder do.
TEST(Base64, EveryByteInEveryPlaceOfABlock) {
  Bytes data(72);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 29 + 3);
  const std::string text = base64_encode(data);  // 96 symbols: three blocks of 32
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (int byte = 0; byte < 256; ++byte) {
      std::string changed = text;
      changed[at] = static_cast<char>(byte);
      const auto decoded = base64_decode(changed);
      const bool valid = base64_validate(changed).ok();
      ASSERT_EQ(decoded.ok(), valid) << "byte " << byte << " at " << at;
      if (valid) {
        ASSERT_EQ(decoded.value(), base64_decode_prefix(changed, changed.size()))
            << "byte " << byte << " at " << at;
      }
    }
  }
}

}  // namespace
}  // namespace varnelo
