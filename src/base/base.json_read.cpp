#include "base/base.json_read.hpp"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "base/base.memory.hpp"

namespace varnelo {
namespace {

namespace od = simdjson::ondemand;
static_assert(kJsonReadPadding >= simdjson::SIMDJSON_PADDING);
using nlohmann::json;

// Strings at least this long are not copied while the tree is built: they are filled in
// afterwards, the longest one taking over the input buffer.
constexpr std::size_t kLongString = std::size_t{1} << 20;

struct LongString {
  std::size_t offset;
  std::size_t size;
};

class Converter {
 public:
  explicit Converter(std::string_view text) : text_(text) {}

  template <class V>
  bool convert(V& v, json& out) {
    od::json_type type;
    if (v.type().get(type)) return false;
    switch (type) {
      case od::json_type::object: {
        od::object object;
        if (v.get_object().get(object)) return false;
        out = json::object();
        for (auto field : object) {
          std::string_view key;
          if (field.unescaped_key().get(key)) return false;
          od::value value;
          if (field.value().get(value)) return false;
          if (!convert(value, out[std::string(key)])) return false;
        }
        return true;
      }
      case od::json_type::array: {
        od::array array;
        if (v.get_array().get(array)) return false;
        out = json::array();
        for (auto item : array) {
          od::value value;
          if (item.get(value)) return false;
          out.push_back(nullptr);
          if (!convert(value, out.back())) return false;
        }
        return true;
      }
      case od::json_type::string:
        return string(v, out);
      case od::json_type::number: {
        od::number number;
        if (v.get_number().get(number)) return false;
        switch (number.get_number_type()) {
          case od::number_type::signed_integer:
            out = number.get_int64();
            break;
          case od::number_type::unsigned_integer:
            out = number.get_uint64();
            break;
          default:
            out = number.get_double();
            break;
        }
        return true;
      }
      case od::json_type::boolean: {
        bool b;
        if (v.get_bool().get(b)) return false;
        out = b;
        return true;
      }
      case od::json_type::null: {
        bool is_null = false;
        if (v.is_null().get(is_null) || !is_null) return false;
        out = nullptr;
        return true;
      }
    }
    return false;
  }

  // Fills in the long strings; the longest takes over `buffer` when given, once every other
  // one was copied out of it (moving it to the front of the buffer overwrites them).
  void finish(json& root, std::string* buffer) {
    std::size_t longest = long_.size();
    for (std::size_t i = 0; i < long_.size(); ++i)
      if (longest == long_.size() || long_[i].size > long_[longest].size) longest = i;
    const bool take = buffer && longest < long_.size();
    fill(root, take ? longest : long_.size(), nullptr);
    if (take) fill(root, longest, buffer);
  }

 private:
  template <class V>
  bool string(V& v, json& out) {
    od::raw_json_string raw;
    if (v.get_raw_json_string().get(raw)) return false;
    const char* start = raw.raw();
    const char* end = text_.data() + text_.size();
    const char* quote = static_cast<const char*>(std::memchr(start, '"', end - start));
    if (!quote) return false;
    if (!std::memchr(start, '\\', quote - start)) {
      const auto size = static_cast<std::size_t>(quote - start);
      if (size < kLongString) {
        out = std::string(start, size);
      } else {
        // A marker the tree cannot hold otherwise: replaced in finish().
        out = json::binary({}, static_cast<std::uint64_t>(long_.size()));
        long_.push_back({static_cast<std::size_t>(start - text_.data()), size});
      }
      return true;
    }
    // Escapes: the closing quote is the first one not escaped; the reference reader decodes.
    const char* p = start;
    while (p < end && *p != '"') p += *p == '\\' ? 2 : 1;
    if (p >= end) return false;
    json decoded = json::parse(start - 1, p + 1, nullptr, false);
    if (decoded.is_discarded() || !decoded.is_string()) return false;
    out = std::move(decoded);
    return true;
  }

  // Without `buffer`: copies every long string but `skip`. With it: `skip` alone takes over
  // the buffer.
  void fill(json& value, std::size_t skip, std::string* buffer) {
    if (value.is_binary()) {
      const auto index = static_cast<std::size_t>(value.get_binary().subtype());
      const LongString& s = long_[index];
      if (buffer && index == skip) {
        std::memmove(buffer->data(), buffer->data() + s.offset, s.size);
        buffer->resize(s.size);
        value = std::move(*buffer);
        buffer->clear();
      } else if (!buffer && index != skip) {
        value = std::string(text_.data() + s.offset, s.size);
      }
    } else if (value.is_structured()) {
      for (auto& item : value) fill(item, skip, buffer);
    }
  }

  std::string_view text_;
  std::vector<LongString> long_;
};

enum class Nesting { ok, malformed, too_deep };

// Bytes the nesting scan stops at.
constexpr std::array<bool, 256> kStructural = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : {'"', '[', ']', '{', '}'}) table[c] = true;
  return table;
}();

// One pass over the text, building nothing: brackets outside strings must pair up, at most
// kMaxJsonDepth deep, and nothing but white space may follow the closing one of a top-level
// array or object. Anything else is left to the parser.
Nesting nesting_of(std::string_view text) {
  std::array<char, kMaxJsonDepth> open{};
  std::size_t depth = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    while (p < end && !kStructural[static_cast<unsigned char>(*p)]) ++p;
    if (p == end) break;
    const char c = *p++;
    if (c == '"') {
      for (;;) {
        const char* quote = static_cast<const char*>(std::memchr(p, '"', end - p));
        if (!quote) return Nesting::malformed;
        const char* escapes = quote;
        while (escapes > p && escapes[-1] == '\\') --escapes;
        p = quote + 1;
        if ((quote - escapes) % 2 == 0) break;
      }
    } else if (c == '[' || c == '{') {
      if (depth == kMaxJsonDepth) return Nesting::too_deep;
      open[depth++] = c;
    } else {
      if (depth == 0 || open[depth - 1] != (c == ']' ? '[' : '{')) return Nesting::malformed;
      if (--depth == 0) {
        for (; p < end; ++p)
          if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') return Nesting::malformed;
        return Nesting::ok;
      }
    }
  }
  return depth == 0 ? Nesting::ok : Nesting::malformed;
}

// The first key that an object of `text` holds twice (keys compared unescaped), found in one
// pass that builds nothing; `text` has passed nesting_of. A call must mean one thing: with a
// key given twice, readers disagree on which one counts.
std::optional<std::string> duplicate_key_of(std::string_view text) {
  struct Level {
    bool object = false;
    std::vector<std::string> keys;
  };
  std::vector<Level> levels;
  levels.reserve(kMaxJsonDepth);
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  while (p < end) {
    while (p < end && !kStructural[static_cast<unsigned char>(*p)]) ++p;
    if (p == end) break;
    const char c = *p++;
    if (c == '[' || c == '{') {
      levels.push_back({c == '{', {}});
      continue;
    }
    if (c == ']' || c == '}') {
      if (!levels.empty()) levels.pop_back();
      continue;
    }
    // A string: the closing quote is the first one not escaped.
    const char* start = p;
    bool escaped = false;
    for (;;) {
      const char* quote = static_cast<const char*>(std::memchr(p, '"', end - p));
      if (!quote) return std::nullopt;
      const char* escapes = quote;
      while (escapes > p && escapes[-1] == '\\') --escapes;
      if (escapes != quote || std::memchr(p, '\\', quote - p)) escaped = true;
      p = quote + 1;
      if ((quote - escapes) % 2 == 0) break;
    }
    if (levels.empty() || !levels.back().object) continue;
    const char* after = p;
    while (after < end && (*after == ' ' || *after == '\t' || *after == '\n' || *after == '\r'))
      ++after;
    if (after == end || *after != ':') continue;
    std::string key(start, p - 1);
    if (escaped) {
      json decoded = json::parse(start - 1, p, nullptr, false);
      if (decoded.is_discarded() || !decoded.is_string()) return std::nullopt;
      key = decoded.get<std::string>();
    }
    auto& keys = levels.back().keys;
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) return key;
    keys.push_back(std::move(key));
  }
  return std::nullopt;
}

void pad(std::string& text) {
  if (text.capacity() < text.size() + kJsonReadPadding)
    text.reserve(text.size() + kJsonReadPadding);
}

// The members `keys` of `value` into `out` (null when it is no object); the rest is skipped.
bool read_wanted(od::value& value, const std::vector<std::string_view>& keys, Converter& converter,
                 json& out) {
  od::json_type type;
  if (value.type().get(type)) return false;
  if (type != od::json_type::object) {
    out = nullptr;
    return true;
  }
  od::object members;
  if (value.get_object().get(members)) return false;
  out = json::object();
  for (auto member : members) {
    std::string_view key;
    if (member.unescaped_key().get(key)) return false;
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) continue;
    od::value item;
    if (member.value().get(item)) return false;
    if (!converter.convert(item, out[std::string(key)])) return false;
  }
  return true;
}

// The raw text of `value`, as it stands in the input.
std::optional<std::string_view> raw_text_of(od::value& value) {
  od::json_type type;
  if (value.type().get(type)) return std::nullopt;
  std::string_view raw;
  if (type == od::json_type::object) {
    od::object o;
    if (value.get_object().get(o) || o.raw_json().get(raw)) return std::nullopt;
  } else if (type == od::json_type::array) {
    od::array a;
    if (value.get_array().get(a) || a.raw_json().get(raw)) return std::nullopt;
  } else {
    raw = value.raw_json_token();
  }
  return raw;
}

// Where the members of a plain object stand in a text, found by a scan that builds nothing and
// indexes nothing: a call whose ignored arguments dwarf the rest is read at the cost of one
// pass. "Plain": keys without escapes. Anything else is left to the parser.
struct Span {
  std::size_t at = 0;
  std::size_t size = 0;
};

constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_space(std::string_view text, std::size_t i) {
  while (i < text.size() && is_space(text[i])) ++i;
  return i;
}

// Past the string opening at `i`; npos when it does not close. A database's Base64 is one
// string of tens of megabytes: it is crossed with memchr, not byte by byte.
std::size_t skip_string(std::string_view text, std::size_t i, bool* escaped = nullptr) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin + i + 1;
  const char* quote = nullptr;
  while (p < end) {
    if (!quote || quote < p) quote = static_cast<const char*>(std::memchr(p, '"', end - p));
    if (!quote) break;
    const char* slash = static_cast<const char*>(std::memchr(p, '\\', quote - p));
    if (!slash) return static_cast<std::size_t>(quote + 1 - begin);
    if (escaped) *escaped = true;
    p = slash + 2;  // past the escaped character, which may be a quote
  }
  return std::string_view::npos;
}

// Past the value starting at `i` (its brackets pair up: the nesting scan saw to that).
std::size_t skip_value(std::string_view text, std::size_t i) {
  if (i >= text.size()) return std::string_view::npos;
  if (text[i] == '"') return skip_string(text, i);
  if (text[i] == '[' || text[i] == '{') {
    std::size_t depth = 0;
    while (i < text.size()) {
      const char c = text[i];
      if (c == '"') {
        i = skip_string(text, i);
        if (i == std::string_view::npos) return i;
        continue;
      }
      if (c == '[' || c == '{') ++depth;
      if ((c == ']' || c == '}') && --depth == 0) return i + 1;
      ++i;
    }
    return std::string_view::npos;
  }
  while (i < text.size() && !is_space(text[i]) && text[i] != ',' && text[i] != ']' &&
         text[i] != '}')
    ++i;
  return i;
}

// Calls `member(key, value)` for each member of the object opening at `at`; false when the
// object is not plain. `at` ends past the object.
template <class F>
bool plain_members(std::string_view text, std::size_t& at, F&& member) {
  std::size_t i = skip_space(text, at);
  if (i >= text.size() || text[i] != '{') return false;
  i = skip_space(text, i + 1);
  if (i < text.size() && text[i] == '}') {
    at = i + 1;
    return true;
  }
  for (;;) {
    if (i >= text.size() || text[i] != '"') return false;
    bool escaped = false;
    const std::size_t key_end = skip_string(text, i, &escaped);
    if (key_end == std::string_view::npos || escaped) return false;
    const std::string_view key = text.substr(i + 1, key_end - i - 2);
    i = skip_space(text, key_end);
    if (i >= text.size() || text[i] != ':') return false;
    i = skip_space(text, i + 1);
    const std::size_t value_end = skip_value(text, i);
    if (value_end == std::string_view::npos || value_end == i) return false;
    member(key, Span{i, value_end - i});
    i = skip_space(text, value_end);
    if (i < text.size() && text[i] == ',') {
      i = skip_space(text, i + 1);
      continue;
    }
    if (i < text.size() && text[i] == '}') {
      at = i + 1;
      return true;
    }
    return false;
  }
}

// Converts the one value standing at `span` of the padded `text`.
bool convert_span(od::parser& parser, std::string& text, Span span, Converter& converter,
                  json& out) {
  od::document doc;
  if (parser.iterate(text.data() + span.at, span.size, text.capacity() - span.at).get(doc))
    return false;
  od::json_type type;
  if (doc.type().get(type)) return false;
  if (type == od::json_type::object || type == od::json_type::array) {
    od::value value;
    if (doc.get_value().get(value) || !converter.convert(value, out)) return false;
  } else if (!converter.convert(doc, out)) {
    return false;
  }
  const char* rest = nullptr;
  return doc.current_location().get(rest) != simdjson::SUCCESS;
}

// The members `keys` of the plain object at `span` (null when it is no object); nullopt when
// it is not plain. Each member read is checked whole by the parser.
std::optional<bool> read_plain_members(od::parser& parser, std::string& text, Span span,
                                       const std::vector<std::string_view>& keys,
                                       Converter& converter, json& out) {
  const std::string_view view(text.data(), span.at + span.size);
  if (text[span.at] != '{') {
    out = nullptr;
    return true;
  }
  std::vector<std::pair<std::string_view, Span>> found;
  std::size_t at = span.at;
  const bool plain = plain_members(view, at, [&](std::string_view key, Span value) {
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) found.emplace_back(key, value);
  });
  if (!plain) return std::nullopt;
  out = json::object();
  for (const auto& [key, value] : found)
    if (!convert_span(parser, text, value, converter, out[std::string(key)])) return false;
  return true;
}

std::optional<json> parse(std::string& text, bool take_buffer) {
  if (nesting_of(text) != Nesting::ok) return std::nullopt;
  const std::size_t size = text.size();
  if (text.capacity() < size + kJsonReadPadding) text.reserve(size + kJsonReadPadding);
  od::parser parser;
  od::document doc;
  if (parser.iterate(text.data(), size, text.capacity()).get(doc)) return std::nullopt;
  Converter converter(std::string_view(text.data(), size));
  json root;
  od::json_type type;
  if (doc.type().get(type)) return std::nullopt;
  if (type == od::json_type::object || type == od::json_type::array) {
    od::value value;
    if (doc.get_value().get(value) || !converter.convert(value, root)) return std::nullopt;
  } else if (!converter.convert(doc, root)) {
    return std::nullopt;
  }
  // Anything after the value is trailing content.
  const char* rest = nullptr;
  if (!doc.current_location().get(rest)) return std::nullopt;
  converter.finish(root, take_buffer ? &text : nullptr);
  return root;
}

}  // namespace

std::optional<json> read_json(std::string_view text) {
  std::string copy;
  copy.reserve(text.size() + kJsonReadPadding);
  advise_huge_pages(copy.data(), copy.capacity());
  copy.append(text);
  return parse(copy, true);
}

std::optional<json> read_json(std::string&& text) {
  std::string owned(std::move(text));
  return parse(owned, true);
}

}  // namespace varnelo

namespace varnelo {
namespace {

// A call read by the scan alone, or nullopt for the parser to read it.
std::optional<Result<Invocation>> read_plain_invocation(od::parser& parser, std::string& text,
                                                        const WantedArgsFn& wanted) {
  const std::string_view view(text.data(), text.size());
  std::optional<Span> cmd_span, args_span;
  std::size_t at = 0;
  const bool plain = plain_members(view, at, [&](std::string_view key, Span value) {
    if (key != "cmd" && key != "args") return;
    (key == "cmd" ? cmd_span : args_span) = value;
  });
  if (!plain || !cmd_span || view[cmd_span->at] != '"') return std::nullopt;
  const std::string_view cmd = view.substr(cmd_span->at + 1, cmd_span->size - 2);
  if (cmd.find('\\') != std::string_view::npos ||
      !simdjson::validate_utf8(cmd.data(), cmd.size()) ||
      std::any_of(cmd.begin(), cmd.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
    return std::nullopt;
  Invocation call;
  call.cmd.assign(cmd);
  const ArgsWanted want = wanted(call.cmd);
  if (!args_span) {
    if (want.raw_text) call.args_text = "{}";
    return Result<Invocation>(std::move(call));
  }
  if (want.raw_text) {
    call.args_text.emplace(view.substr(args_span->at, args_span->size));
    return Result<Invocation>(std::move(call));
  }
  Converter converter(view);
  auto read = read_plain_members(parser, text, *args_span, want.keys, converter, call.args);
  if (!read) return std::nullopt;
  if (!*read) return Result<Invocation>(fail(kMalformedInvocation));
  converter.finish(call.args, &text);
  return Result<Invocation>(std::move(call));
}

}  // namespace

std::string duplicate_key_invocation_text(std::string_view key) {
  return std::string(kMalformedInvocation) + ": duplicate key " +
         json(std::string(key)).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string too_deep_invocation_text() {
  return std::string(kMalformedInvocation) + ": nested deeper than " +
         std::to_string(kMaxJsonDepth) + " levels";
}

Result<Invocation> read_invocation(std::string&& input, const WantedArgsFn& wanted) {
  std::string text(std::move(input));
  switch (nesting_of(text)) {
    case Nesting::too_deep:
      return fail(too_deep_invocation_text());
    case Nesting::malformed:
      return fail(kMalformedInvocation);
    case Nesting::ok:
      break;
  }
  if (auto key = duplicate_key_of(text)) return fail(duplicate_key_invocation_text(*key));
  const std::size_t size = text.size();
  pad(text);
  od::parser parser;
  if (auto call = read_plain_invocation(parser, text, wanted)) return std::move(*call);
  od::document doc;
  od::object top;
  if (parser.iterate(text.data(), size, text.capacity()).get(doc) || doc.get_object().get(top))
    return fail(kMalformedInvocation);
  od::value cmd_value;
  std::string_view cmd;
  if (top.find_field_unordered("cmd").get(cmd_value) || cmd_value.get_string().get(cmd))
    return fail(kMalformedInvocation);
  Invocation call;
  call.cmd.assign(cmd);
  const ArgsWanted want = wanted(call.cmd);
  od::value args;
  const auto found = top.find_field_unordered("args").get(args);
  if (found == simdjson::NO_SUCH_FIELD) {
    if (want.raw_text) call.args_text = "{}";
    return call;
  }
  if (found) return fail(kMalformedInvocation);
  if (want.raw_text) {
    auto raw = raw_text_of(args);
    if (!raw) return fail(kMalformedInvocation);
    call.args_text.emplace(*raw);
    return call;
  }
  Converter converter(std::string_view(text.data(), size));
  if (!read_wanted(args, want.keys, converter, call.args)) return fail(kMalformedInvocation);
  converter.finish(call.args, &text);
  return call;
}

std::optional<json> read_members(std::string&& input, const std::vector<std::string_view>& keys) {
  std::string text(std::move(input));
  if (nesting_of(text) != Nesting::ok) return std::nullopt;
  const std::size_t size = text.size();
  pad(text);
  od::parser parser;
  {
    const std::size_t start = skip_space(text, 0);
    Converter converter(std::string_view(text.data(), size));
    json out;
    if (start < size && text[start] == '{') {
      auto read = read_plain_members(parser, text, Span{start, size - start}, keys, converter, out);
      if (read) {
        if (!*read) return std::nullopt;
        converter.finish(out, &text);
        return out;
      }
    }
  }
  od::document doc;
  od::json_type type;
  if (parser.iterate(text.data(), size, text.capacity()).get(doc) || doc.type().get(type))
    return std::nullopt;
  if (type != od::json_type::object) return json(nullptr);
  od::value value;
  if (doc.get_value().get(value)) return std::nullopt;
  Converter converter(std::string_view(text.data(), size));
  json out;
  if (!read_wanted(value, keys, converter, out)) return std::nullopt;
  converter.finish(out, &text);
  return out;
}

}  // namespace varnelo
