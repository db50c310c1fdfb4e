#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding), strict: the decoder accepts
// only canonical input, no white space.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/base.result.hpp"

namespace varnelo {

using Bytes = std::vector<std::uint8_t>;

std::string base64_encode(const std::uint8_t* data, std::size_t size);
inline std::string base64_encode(const Bytes& bytes) {
  return base64_encode(bytes.data(), bytes.size());
}

// On failure the error is the decoder's description of the fault:
// "Invalid padding", "Invalid symbol B, offset N.", "Invalid last symbol B, offset N.",
// "Invalid input length: N".
Result<Bytes> base64_decode(std::string_view text);

}  // namespace varnelo
