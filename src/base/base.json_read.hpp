#pragma once
// Fast reading of JSON texts that can carry a whole database as one Base64 string
// (tens of megabytes): parsed with simdjson, handed on as nlohmann::json.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace varnelo {

// The parsed value, or nullopt when the text is not valid JSON.
std::optional<nlohmann::json> read_json(std::string_view text);

// The same, parsing `text` in place: its buffer becomes the largest string of the value
// (a Base64 database), so that string is never copied. `text` is left empty. The buffer is
// used as it is when its capacity holds kJsonReadPadding bytes past the text; otherwise it
// is first copied into one that does.
inline constexpr std::size_t kJsonReadPadding = 64;
std::optional<nlohmann::json> read_json(std::string&& text);
inline std::optional<nlohmann::json> read_json(const char* text) {
  return read_json(std::string_view(text));
}

}  // namespace varnelo

namespace varnelo {

// The command name and where the raw text of "args" lies in an invocation
// {"cmd": "...", "args": ...}, found without building a tree (the value may be a whole
// database). nullopt when the text is no such object; `args_size` 0 when "args" is absent.
struct RawInvocation {
  std::string cmd;
  std::size_t args_offset = 0;
  std::size_t args_size = 0;
};
std::optional<RawInvocation> scan_invocation(std::string& text);

}  // namespace varnelo
