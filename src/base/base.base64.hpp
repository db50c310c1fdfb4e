#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding), strict: the decoder accepts
// only canonical input, no white space.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/base.result.hpp"

namespace varnelo {

using Bytes = std::vector<std::uint8_t>;

std::string base64_encode(const std::uint8_t* data, std::size_t size);
// Appends the encoding to `out` (reserve room first to write it in place).
void base64_append(std::string& out, const std::uint8_t* data, std::size_t size);
inline std::string base64_encode(const Bytes& bytes) {
  return base64_encode(bytes.data(), bytes.size());
}

// On failure the error is the decoder's description of the fault:
// "Invalid padding", "Invalid symbol B, offset N.", "Invalid last symbol B, offset N.",
// "Invalid input length: N".
Result<Bytes> base64_decode(std::string_view text);

// The decoder's checks alone, with the same errors.
Status base64_validate(std::string_view text);
// The number of bytes the text decodes to (for text base64_validate accepts).
std::size_t base64_decoded_size(std::string_view text);

// The first min(`count`, whole) bytes of text base64_validate accepts.
Bytes base64_decode_prefix(std::string_view text, std::size_t count);

// Decodes the text in pieces of at most `piece_size` bytes (one buffer, reused), handing
// each to `sink` in order; the first error `sink` answers ends it. Text that
// base64_validate refuses fails with its error, before the piece holding the fault reaches
// `sink`. Large payloads are decoded without a second copy of the whole.
Status base64_decode_pieces(std::string_view text, std::size_t piece_size,
                            const std::function<Status(const std::uint8_t*, std::size_t)>& sink);

// Decodes a text that arrives in pieces of any size (a quad may straddle two), accepting
// exactly the texts base64_validate accepts. It only tells whether the text is valid: the
// description of a fault is base64_validate's, over the whole text.
class Base64Stream {
 public:
  // The most bytes feed() writes for a piece of `size` symbols (finish() writes at most 2).
  static constexpr std::size_t max_decoded(std::size_t size) { return size / 4 * 3 + 3; }
  // Writes to `out` the bytes the piece completes and answers how many; nullopt once the
  // text cannot be valid (a symbol outside the alphabet, or after padding).
  std::optional<std::size_t> feed(std::string_view piece, std::uint8_t* out);
  // The text ended: writes its last bytes; nullopt when the whole text is not valid.
  std::optional<std::size_t> finish(std::uint8_t* out);

  // The same, appending to `out`.
  bool feed(std::string_view piece, Bytes& out) { return append(out, piece.size(), piece); }
  bool finish(Bytes& out) { return append(out, std::string_view::npos, {}); }

 private:
  bool append(Bytes& out, std::size_t size, std::string_view piece);
  std::size_t step(std::uint8_t symbol, std::uint8_t* out);

  std::array<std::uint8_t, 4> quad_{};  // symbols of a quad not yet complete
  std::size_t held_ = 0;
  std::size_t padding_ = 0;
  bool bad_ = false;
};

}  // namespace varnelo
