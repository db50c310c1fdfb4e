#include <gtest/gtest.h>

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
  }
  auto empty = base64_decode("");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace varnelo
