#include "base/base.json_read.hpp"

#include <simdjson.h>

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

  // Fills in the long strings; the longest takes over `buffer` when given.
  void finish(json& root, std::string* buffer) {
    std::size_t longest = long_.size();
    for (std::size_t i = 0; i < long_.size(); ++i)
      if (longest == long_.size() || long_[i].size > long_[longest].size) longest = i;
    fill(root, buffer, longest);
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

  void fill(json& value, std::string* buffer, std::size_t longest) {
    if (value.is_binary()) {
      const auto index = static_cast<std::size_t>(value.get_binary().subtype());
      const LongString& s = long_[index];
      if (index == longest && buffer) {
        std::memmove(buffer->data(), buffer->data() + s.offset, s.size);
        buffer->resize(s.size);
        value = std::move(*buffer);
        buffer->clear();
      } else {
        value = std::string(text_.data() + s.offset, s.size);
      }
    } else if (value.is_structured()) {
      for (auto& item : value) fill(item, buffer, longest);
    }
  }

  std::string_view text_;
  std::vector<LongString> long_;
};

std::optional<json> parse(std::string& text, bool take_buffer) {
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

std::optional<RawInvocation> scan_invocation(std::string& text) {
  const std::size_t size = text.size();
  if (text.capacity() < size + simdjson::SIMDJSON_PADDING)
    text.reserve(size + simdjson::SIMDJSON_PADDING);
  od::parser parser;
  od::document doc;
  if (parser.iterate(text.data(), size, text.capacity()).get(doc)) return std::nullopt;
  od::object top;
  if (doc.get_object().get(top)) return std::nullopt;
  RawInvocation found;
  bool has_cmd = false;
  bool has_args = false;
  for (auto member : top) {
    std::string_view key;
    if (member.unescaped_key().get(key)) return std::nullopt;
    od::value value;
    if (member.value().get(value)) return std::nullopt;
    if (key == "cmd" && !has_cmd) {
      std::string_view cmd;
      if (value.get_string().get(cmd)) return std::nullopt;
      found.cmd.assign(cmd);
      has_cmd = true;
    } else if (key == "args" && !has_args) {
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
      found.args_offset = static_cast<std::size_t>(raw.data() - text.data());
      found.args_size = raw.size();
      has_args = true;
    }
  }
  if (!has_cmd) return std::nullopt;
  return found;
}

}  // namespace varnelo
