#pragma once
// Replies to one invocation, and the texts every command uses for them.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/base.base64.hpp"
#include "base/base.files.hpp"

namespace varnelo {

// One answer to one invocation. On success `text` is the result as compact JSON
// ("null" when the command has none); on failure it is the error text itself.
struct CommandReply {
  bool ok = false;
  std::string text;
};

using ReplyFn = std::function<void(CommandReply)>;

// The result as compact JSON. Paths can carry bytes that are not UTF-8; they are
// replaced, never a reason to fail.
CommandReply success_reply(const nlohmann::ordered_json& value);
CommandReply failure_reply(std::string text);

// A result object written straight as compact JSON, for results that carry a database as
// Base64: the large member is appended once into a buffer of the right size instead of
// being copied into a JSON value and escaped symbol by symbol. Members keep their order.
class ReplyObject {
 public:
  explicit ReplyObject(std::size_t reserve = 0);
  // A text member, escaped as success_reply escapes it.
  ReplyObject& text(std::string_view key, std::string_view value);
  // A member whose value is the bytes' Base64, encoded in place (nothing in its alphabet
  // needs escaping).
  ReplyObject& base64(std::string_view key, const Bytes& value);
  // The same for the content of a file, read straight into its place; the read's error.
  Status base64_of_file(std::string_view key, const OpenedFile& file);
  CommandReply done();

 private:
  void key(std::string_view key);
  std::string out_;
};

// "invalid args `key` for command `command`: cause".
std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view cause);

// "Command {} not found": the shell's answer to a name nothing handles.
std::string command_not_found_text(std::string_view name);

}  // namespace varnelo
