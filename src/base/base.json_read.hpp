#pragma once
// Fast reading of JSON texts that can carry a whole database as one Base64 string
// (tens of megabytes): parsed with simdjson, handed on as nlohmann::json. Nesting is bounded
// before anything is read, so no text can exhaust the reader's stack.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/base.result.hpp"

namespace varnelo {

// The deepest nesting of arrays and objects a text may have. What the host is sent never
// needs more than a few levels.
inline constexpr std::size_t kMaxJsonDepth = 64;

// The parsed value, or nullopt when the text is not valid JSON or nests deeper than
// kMaxJsonDepth.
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

// What a reader of a call keeps of its arguments: the members named in `keys`, or the raw
// text of the whole argument value (a command that reads it itself). Everything else is
// skipped without building a tree of it.
struct ArgsWanted {
  std::vector<std::string_view> keys;
  bool raw_text = false;
};

// One call {"cmd": "...", "args": {...}} as read.
struct Invocation {
  std::string cmd;
  // The wanted members of "args" (an empty object when it is absent; null when it is not an
  // object).
  nlohmann::json args = nlohmann::json::object();
  // The text of "args" ("{}" when absent), when it was wanted raw.
  std::optional<std::string> args_text;
  // Read in place only: the strings of a megabyte or more, which stand in `args` as markers
  // (long_text_of finds them) and point into the text read.
  std::vector<std::string_view> long_texts;
};

// The text a marker of `args` stands for; nullopt when `value` is no marker.
inline std::optional<std::string_view> long_text_of(const nlohmann::json& value,
                                                    const std::vector<std::string_view>& texts) {
  if (!value.is_binary() || !value.get_binary().has_subtype()) return std::nullopt;
  const auto index = static_cast<std::size_t>(value.get_binary().subtype());
  if (index >= texts.size()) return std::nullopt;
  return texts[index];
}

// The refusals of read_invocation.
inline constexpr const char* kMalformedInvocation = "Malformed invocation";
std::string too_deep_invocation_text();
// An object of the call holds `key` twice, wherever it stands.
std::string duplicate_key_invocation_text(std::string_view key);

// Reads a call: its nesting is checked first (one pass, no tree), then `cmd`, then only what
// `wanted(cmd)` names of "args". `text` is consumed; its buffer may become the longest
// string read (a database as Base64). The error is kMalformedInvocation, or
// too_deep_invocation_text() for nesting past kMaxJsonDepth, or
// duplicate_key_invocation_text() for an object that names a key twice.
using WantedArgsFn = std::function<ArgsWanted(std::string_view cmd)>;
Result<Invocation> read_invocation(std::string&& text, const WantedArgsFn& wanted);
// The same, reading `text` where it stands: `readable` bytes from its start can be read (a
// shorter padding than kJsonReadPadding is made up by a copy). The text must outlive the
// call read, whose long strings point into it.
Result<Invocation> read_invocation_in_place(std::string_view text, std::size_t readable,
                                            const WantedArgsFn& wanted);

// The members `keys` of the JSON object `text` (an argument object sent alone); null when the
// text is valid JSON but no object. nullopt when it is not JSON or nests too deep.
std::optional<nlohmann::json> read_members(std::string&& text,
                                           const std::vector<std::string_view>& keys);

}  // namespace varnelo
