#include "base/base.json_read.hpp"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <unordered_set>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

  // The string of `size` bytes at `offset` of the text, checked already: a long one stands as
  // a marker the tree cannot hold otherwise, replaced in finish().
  json string_at(std::size_t offset, std::size_t size) {
    if (size < kLongString) return std::string(text_.data() + offset, size);
    long_.push_back({offset, size});
    return json::binary({}, static_cast<std::uint64_t>(long_.size() - 1));
  }

  // The long strings, each standing in the tree as a marker whose subtype is its index.
  std::vector<std::string_view> long_views() const {
    std::vector<std::string_view> views;
    for (const LongString& s : long_) views.emplace_back(text_.data() + s.offset, s.size);
    return views;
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
      out = string_at(static_cast<std::size_t>(start - text_.data()),
                      static_cast<std::size_t>(quote - start));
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

// A text the parser may read past: `capacity` bytes from its start are readable, at least
// kJsonReadPadding of them past its end.
struct Padded {
  std::string_view text;
  std::size_t capacity;
};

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

// ---- The one pass over a call ----------------------------------------------------------
//
// Everything a call is refused for before it runs — brackets that do not pair up, nesting
// past kMaxJsonDepth, a key given twice in any object — is found in one pass over the text,
// which also notes where the strings and containers of the top object and its "args" member
// end. The members read are then found from those notes without crossing a long string (a
// database as Base64) again, and such a string is taken as it stands.

constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_space(std::string_view text, std::size_t i) {
  while (i < text.size() && is_space(text[i])) ++i;
  return i;
}

// A string's end and what it holds.
struct StringEnd {
  const char* close = nullptr;  // its closing quote; nullptr when it does not close
  bool escaped = false;         // a backslash
  bool control = false;         // a byte below 0x20, which JSON does not admit raw
  bool non_ascii = false;       // a byte of 0x80 or more (UTF-8 to check)
};

// From just past an opening quote, byte by byte.
StringEnd scan_string_bytes(const char* p, const char* end, StringEnd found) {
  while (p < end) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"') {
      found.close = p;
      return found;
    }
    if (c == '\\') {
      found.escaped = true;
      p += 2;  // past the escaped character, which may be a quote
      continue;
    }
    if (c < 0x20) found.control = true;
    if (c >= 0x80) found.non_ascii = true;
    ++p;
  }
  return found;
}

#if defined(__x86_64__)
bool cpu_has_avx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

// The same, 32 bytes at a time: a database's Base64 is one string of tens of megabytes.
__attribute__((target("avx2"))) StringEnd scan_string_avx2(const char* p, const char* end) {
  StringEnd found;
  const __m256i quote = _mm256_set1_epi8('"');
  const __m256i slash = _mm256_set1_epi8('\\');
  const __m256i below_space = _mm256_set1_epi8(0x1f);
  while (end - p >= 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    if (_mm256_movemask_epi8(v) != 0) found.non_ascii = true;
    const __m256i special =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, quote), _mm256_cmpeq_epi8(v, slash)),
                        _mm256_cmpeq_epi8(_mm256_max_epu8(v, below_space), below_space));
    const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(special));
    if (mask == 0) {
      p += 32;
      continue;
    }
    p += __builtin_ctz(mask);
    const char c = *p;
    if (c == '"') {
      found.close = p;
      return found;
    }
    if (c == '\\') {
      found.escaped = true;
      p += 2;
    } else {
      found.control = true;
      ++p;
    }
  }
  return scan_string_bytes(p, end, found);
}
#endif

StringEnd scan_string(const char* p, const char* end) {
#if defined(__x86_64__)
  if (cpu_has_avx2()) return scan_string_avx2(p, end);
#endif
  return scan_string_bytes(p, end, {});
}

// The keys one object has shown so far.
class KeySet {
 public:
  void clear() {
    few_.clear();
    many_.clear();
  }
  // False when `key` was there already.
  bool insert(std::string_view key) {
    if (!many_.empty()) return many_.insert(key).second;
    if (std::find(few_.begin(), few_.end(), key) != few_.end()) return false;
    few_.push_back(key);
    if (few_.size() > 16) many_.insert(few_.begin(), few_.end());
    return true;
  }

 private:
  std::vector<std::string_view> few_;
  std::unordered_set<std::string_view> many_;
};

// Where a string or a container of the noted levels opens and closes (offsets of its quotes
// or brackets), and for a string what it holds.
struct Noted {
  std::size_t open = 0;
  std::size_t close = 0;
  bool escaped = false;
  bool control = false;
  bool non_ascii = false;
};

struct Scan {
  Nesting nesting = Nesting::ok;
  std::optional<std::string> duplicate;  // the first key given twice
  std::vector<Noted> strings;            // both in the order they open
  std::vector<Noted> containers;

  static const Noted* at(const std::vector<Noted>& list, std::size_t open) {
    auto it = std::lower_bound(list.begin(), list.end(), open,
                               [](const Noted& n, std::size_t o) { return n.open < o; });
    return it != list.end() && it->open == open ? &*it : nullptr;
  }
};

// The one pass. Strings and containers are noted inside the top value and, with
// `note_args`, inside the value of its key "args"; duplicate keys are looked for only with
// `find_duplicates`. Strings end at the first quote not escaped; a key is a string in an
// object followed by a colon.
Scan scan_text(std::string_view text, bool note_args, bool find_duplicates) {
  struct Level {
    char open = 0;
    bool args = false;  // the value of the top object's key "args"
    std::size_t noted = std::string_view::npos;
    KeySet keys;
  };
  Scan scan;
  std::array<Level, kMaxJsonDepth> levels;
  std::size_t depth = 0;
  std::deque<std::string> unescaped;  // keys with escapes, decoded (the sets hold views)
  bool last_top_key_is_args = false;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  const auto noting = [&] { return depth == 1 || (depth == 2 && levels[1].args); };
  while (p < end) {
    while (p < end && !kStructural[static_cast<unsigned char>(*p)]) ++p;
    if (p == end) break;
    const char c = *p++;
    if (c == '"') {
      const StringEnd s = scan_string(p, end);
      if (!s.close) {
        scan.nesting = Nesting::malformed;
        return scan;
      }
      const char* open = p - 1;
      p = s.close + 1;
      if (noting())
        scan.strings.push_back({static_cast<std::size_t>(open - begin),
                                static_cast<std::size_t>(s.close - begin), s.escaped, s.control,
                                s.non_ascii});
      if (depth == 0 || levels[depth - 1].open != '{') continue;
      const char* after = p;
      while (after < end && is_space(*after)) ++after;
      if (after == end || *after != ':') continue;
      std::string_view key(open + 1, static_cast<std::size_t>(s.close - open - 1));
      bool decoded = true;
      if (s.escaped) {
        json value = json::parse(open, s.close + 1, nullptr, false);
        decoded = !value.is_discarded() && value.is_string();
        if (decoded) key = unescaped.emplace_back(value.get<std::string>());
      }
      if (depth == 1) last_top_key_is_args = decoded && key == "args";
      if (!find_duplicates || scan.duplicate) continue;
      // A key that cannot be decoded ends the search: the reader refuses the text anyway.
      if (!decoded) {
        find_duplicates = false;
        continue;
      }
      if (!levels[depth - 1].keys.insert(key)) scan.duplicate.emplace(key);
    } else if (c == '[' || c == '{') {
      if (depth == kMaxJsonDepth) {
        scan.nesting = Nesting::too_deep;
        return scan;
      }
      Level& level = levels[depth];
      level.open = c;
      level.args = note_args && depth == 1 && c == '{' && last_top_key_is_args;
      level.noted = std::string_view::npos;
      level.keys.clear();
      if (noting()) {
        level.noted = scan.containers.size();
        scan.containers.push_back({static_cast<std::size_t>(p - 1 - begin), 0});
      }
      ++depth;
    } else {
      if (depth == 0 || levels[depth - 1].open != (c == ']' ? '[' : '{')) {
        scan.nesting = Nesting::malformed;
        return scan;
      }
      --depth;
      if (levels[depth].noted != std::string_view::npos)
        scan.containers[levels[depth].noted].close = static_cast<std::size_t>(p - 1 - begin);
      if (depth == 0) {
        for (; p < end; ++p)
          if (!is_space(*p)) {
            scan.nesting = Nesting::malformed;
            return scan;
          }
        return scan;
      }
    }
  }
  if (depth != 0) scan.nesting = Nesting::malformed;
  return scan;
}

// Where one value stands in the text.
struct Span {
  std::size_t at = 0;
  std::size_t size = 0;
};

// Past the value starting at `i`, found from the scan's notes; npos when it was not noted.
std::size_t skip_value(std::string_view text, const Scan& scan, std::size_t i) {
  if (i >= text.size()) return std::string_view::npos;
  if (text[i] == '"') {
    const Noted* s = Scan::at(scan.strings, i);
    return s ? s->close + 1 : std::string_view::npos;
  }
  if (text[i] == '[' || text[i] == '{') {
    const Noted* c = Scan::at(scan.containers, i);
    return c ? c->close + 1 : std::string_view::npos;
  }
  while (i < text.size() && !is_space(text[i]) && text[i] != ',' && text[i] != ']' &&
         text[i] != '}')
    ++i;
  return i;
}

// Calls `member(key, value)` for each member of the object opening at `at`; false when the
// object is not plain ("plain": keys without escapes, every member noted by the scan).
// Anything else is left to the parser. `at` ends past the object.
template <class F>
bool plain_members(std::string_view text, const Scan& scan, std::size_t& at, F&& member) {
  std::size_t i = skip_space(text, at);
  if (i >= text.size() || text[i] != '{') return false;
  i = skip_space(text, i + 1);
  if (i < text.size() && text[i] == '}') {
    at = i + 1;
    return true;
  }
  for (;;) {
    if (i >= text.size() || text[i] != '"') return false;
    const Noted* key_string = Scan::at(scan.strings, i);
    if (!key_string || key_string->escaped) return false;
    const std::string_view key = text.substr(i + 1, key_string->close - i - 1);
    i = skip_space(text, key_string->close + 1);
    if (i >= text.size() || text[i] != ':') return false;
    i = skip_space(text, i + 1);
    const std::size_t value_end = skip_value(text, scan, i);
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

// The string at `open` when it can be taken as it stands: no escapes, no raw control
// bytes, valid UTF-8 (what the parser would check).
std::optional<std::string_view> plain_string(std::string_view text, const Scan& scan,
                                             std::size_t open) {
  const Noted* s = Scan::at(scan.strings, open);
  if (!s || s->escaped || s->control) return std::nullopt;
  const std::string_view value = text.substr(open + 1, s->close - open - 1);
  if (s->non_ascii && !simdjson::validate_utf8(value.data(), value.size())) return std::nullopt;
  return value;
}

// Converts the one value standing at `span` of the padded `text`.
bool convert_span(od::parser& parser, Padded in, Span span, Converter& converter, json& out) {
  od::document doc;
  if (parser.iterate(in.text.data() + span.at, span.size, in.capacity - span.at).get(doc))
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
// it is not plain. A string read is taken as it stands when it can be; any other value is
// checked whole by the parser.
std::optional<bool> read_plain_members(od::parser& parser, Padded in, const Scan& scan, Span span,
                                       const std::vector<std::string_view>& keys,
                                       Converter& converter, json& out) {
  const std::string_view text = in.text;
  const std::string_view view = text.substr(0, span.at + span.size);
  if (text[span.at] != '{') {
    out = nullptr;
    return true;
  }
  std::vector<std::pair<std::string_view, Span>> found;
  std::size_t at = span.at;
  const bool plain = plain_members(view, scan, at, [&](std::string_view key, Span value) {
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) found.emplace_back(key, value);
  });
  if (!plain) return std::nullopt;
  out = json::object();
  for (const auto& [key, value] : found) {
    json& slot = out[std::string(key)];
    if (text[value.at] == '"') {
      if (auto taken = plain_string(view, scan, value.at)) {
        slot = converter.string_at(static_cast<std::size_t>(taken->data() - text.data()),
                                   taken->size());
        continue;
      }
    }
    if (!convert_span(parser, in, value, converter, slot)) return false;
  }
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

// Gives the long strings of `value` their text: with `owner` (the buffer the text is in), the
// longest takes over the buffer and the others are copied; without, they stay markers and
// their views go to `views`.
void settle(Converter& converter, json& value, std::string* owner,
            std::vector<std::string_view>& views) {
  if (owner)
    converter.finish(value, owner);
  else
    views = converter.long_views();
}

// A call read from the scan's notes alone, or nullopt for the parser to read it.
std::optional<Result<Invocation>> read_plain_invocation(od::parser& parser, Padded in,
                                                        const Scan& scan,
                                                        const WantedArgsFn& wanted,
                                                        std::string* owner) {
  const std::string_view view = in.text;
  std::optional<Span> cmd_span, args_span;
  std::size_t at = 0;
  const bool plain = plain_members(view, scan, at, [&](std::string_view key, Span value) {
    if (key != "cmd" && key != "args") return;
    (key == "cmd" ? cmd_span : args_span) = value;
  });
  if (!plain || !cmd_span || view[cmd_span->at] != '"') return std::nullopt;
  const auto cmd = plain_string(view, scan, cmd_span->at);
  if (!cmd) return std::nullopt;
  Invocation call;
  call.cmd.assign(*cmd);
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
  auto read = read_plain_members(parser, in, scan, *args_span, want.keys, converter, call.args);
  if (!read) return std::nullopt;
  if (!*read) return Result<Invocation>(fail(kMalformedInvocation));
  settle(converter, call.args, owner, call.long_texts);
  return Result<Invocation>(std::move(call));
}

// A call in the padded text `in`, held by `owner` when it may be taken over.
Result<Invocation> read_call(Padded in, const WantedArgsFn& wanted, std::string* owner) {
  const Scan scan = scan_text(in.text, true, true);
  switch (scan.nesting) {
    case Nesting::too_deep:
      return fail(too_deep_invocation_text());
    case Nesting::malformed:
      return fail(kMalformedInvocation);
    case Nesting::ok:
      break;
  }
  if (scan.duplicate) return fail(duplicate_key_invocation_text(*scan.duplicate));
  od::parser parser;
  if (auto call = read_plain_invocation(parser, in, scan, wanted, owner)) return std::move(*call);
  od::document doc;
  od::object top;
  if (parser.iterate(in.text.data(), in.text.size(), in.capacity).get(doc) ||
      doc.get_object().get(top))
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
  Converter converter(in.text);
  if (!read_wanted(args, want.keys, converter, call.args)) return fail(kMalformedInvocation);
  settle(converter, call.args, owner, call.long_texts);
  return call;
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
  pad(text);
  return read_call({text, text.capacity()}, wanted, &text);
}

Result<Invocation> read_invocation_in_place(std::string_view text, std::size_t readable,
                                            const WantedArgsFn& wanted) {
  if (readable < text.size() + kJsonReadPadding) {
    std::string copy(text);
    return read_invocation(std::move(copy), wanted);
  }
  return read_call({text, readable}, wanted, nullptr);
}

std::optional<json> read_members(std::string&& input, const std::vector<std::string_view>& keys) {
  std::string text(std::move(input));
  const Scan scan = scan_text(text, false, false);
  if (scan.nesting != Nesting::ok) return std::nullopt;
  const std::size_t size = text.size();
  pad(text);
  const Padded in{text, text.capacity()};
  od::parser parser;
  {
    const std::size_t start = skip_space(text, 0);
    Converter converter(in.text);
    json out;
    if (start < size && text[start] == '{') {
      auto read =
          read_plain_members(parser, in, scan, Span{start, size - start}, keys, converter, out);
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
  Converter converter(in.text);
  json out;
  if (!read_wanted(value, keys, converter, out)) return std::nullopt;
  converter.finish(out, &text);
  return out;
}

}  // namespace varnelo
