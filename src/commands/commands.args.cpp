/*
 * Takes typed values out of the JSON arguments of one command and words the complaint when one
 * does not fit. The private lookup also swaps a marker for the long text it stands for. The first
 * failure is kept, and after it the readers of required keys return empty without looking further,
 * so a caller can read several keys in a row and check once at the end.
 */
#include "commands/commands.args.hpp"

#include "base/base.json_read.hpp"
#include "commands/commands.reply.hpp"

namespace varnelo {
namespace {

using nlohmann::json;

// The JSON reader's words for a value of the wrong type.
std::string describe_value(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case json::value_t::string:
      return "string " + v.dump();
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

}  // namespace

// Gives nullptr for an absent key and also when the arguments are no object, so both read as
// missing. A long text is copied into a deque because adding at its end leaves earlier elements in
// place: pointers handed out before stay valid while further keys are read.
const json* ArgReader::find(const char* key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  if (it == args_.end()) return nullptr;
  if (long_texts_)
    if (auto text = long_text_of(*it, *long_texts_))
      return &copied_.emplace_back(std::string(*text));
  return &*it;
}

// Resolves the marker itself before falling back to text(), since find() would copy the long text.
// The view owns nothing, so it must not outlive the arguments or the long texts.
std::optional<std::string_view> ArgReader::text_view(const char* key) {
  if (!failed() && args_.is_object()) {
    auto it = args_.find(key);
    if (it != args_.end() && long_texts_)
      if (auto text = long_text_of(*it, *long_texts_)) return text;
  }
  const std::string* value = text(key);
  if (!value) return std::nullopt;
  return std::string_view(*value);
}

void ArgReader::fail(const char* key, std::string_view cause) {
  if (error_.empty()) error_ = invalid_args_text(command_, key, cause);
}

const std::string* ArgReader::text(const char* key) {
  if (failed()) return nullptr;
  const json* v = find(key);
  if (!v)
    return fail(key, "command " + std::string(command_) + " missing required key " + key), nullptr;
  if (!v->is_string())
    return fail(key, "invalid type: " + describe_value(*v) + ", expected a string"), nullptr;
  return &v->get_ref<const std::string&>();
}

std::optional<bool> ArgReader::flag(const char* key) {
  if (failed()) return std::nullopt;
  const json* v = find(key);
  if (!v)
    return fail(key, "command " + std::string(command_) + " missing required key " + key),
           std::nullopt;
  if (!v->is_boolean())
    return fail(key, "invalid type: " + describe_value(*v) + ", expected a boolean"), std::nullopt;
  return v->get<bool>();
}

const std::string* ArgReader::expect_text(const char* key) {
  if (failed()) return nullptr;
  const json* v = find(key);
  if (!v || !v->is_string()) return fail(key, "expected a string"), nullptr;
  return &v->get_ref<const std::string&>();
}

const json* ArgReader::expect_strings(const char* key) {
  if (failed()) return nullptr;
  const json* v = find(key);
  bool ok = v && v->is_array();
  // An empty array passes, while one element of another type, as in ["a", 1], refuses the whole
  // list.
  if (ok)
    for (const auto& part : *v) ok = ok && part.is_string();
  if (!ok) return fail(key, "expected a sequence of strings"), nullptr;
  return v;
}

std::optional<bool> ArgReader::expect_flag_or(const char* key, bool fallback) {
  if (failed()) return std::nullopt;
  const json* v = find(key);
  if (!v || v->is_null()) return fallback;
  if (!v->is_boolean()) return fail(key, "expected a boolean"), std::nullopt;
  return v->get<bool>();
}

// Neither sets the error nor looks at an earlier one, so it still answers after a required key has
// failed.
std::optional<std::string> ArgReader::optional_text(const char* key) const {
  const json* v = find(key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

bool ArgReader::optional_flag(const char* key) const {
  const json* v = find(key);
  return v && v->is_boolean() && v->get<bool>();
}

}  // namespace varnelo
