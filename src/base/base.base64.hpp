#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding), strict: the decoder accepts
// only canonical input, no white space.
#include <cstdint>
#include <functional>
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

// Encodes in place: the `size` bytes at `buffer + (size + 2) / 3 * 4 - size` become the
// (size + 2) / 3 * 4 symbols from `buffer` on. A file can be read straight into the end of
// the room its Base64 takes, with no buffer of its own.
void base64_encode_in_place(char* buffer, std::size_t size);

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

}  // namespace varnelo
