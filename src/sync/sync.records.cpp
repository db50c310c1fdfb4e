/*
 * Turns the JSON texts of a sync run into records and records back into JSON. State and lock texts
 * share one path: read_four checks a text against a table of four fields, and the public readers
 * move the values into their structs. The command's arguments take another:
 * decode_webdav_sync_args walks the record once and hands each value to ArgsDecoder, which stores
 * it or keeps the first error text. simdjson reads a value where the walk stands, so each one is
 * taken before the walk moves on, and the text must outlive it. encode_response appends its answer
 * piece by piece to one string.
 */
#include "sync/sync.records.hpp"

#include <simdjson.h>

#include <array>
#include <cstring>
#include <limits>

#include "base/base.memory.hpp"

namespace varnelo {
namespace {

namespace od = simdjson::ondemand;
using nlohmann::json;

// ---- state and lock readers ----------------------------------------------------------

// One field of a four-field record, read with the type rules of the record.
enum class FieldKind { u32, i64, text };

// The position of a spec in its table is also the index of the value read for it and its place in
// the array form of the record.
struct FieldSpec {
  const char* name;
  FieldKind kind;
};

// Just the member that belongs to the field's kind is written; the others keep their defaults.
struct FieldValue {
  std::uint64_t u = 0;
  std::int64_t i = 0;
  std::string text;
};

// Tests the JSON type before converting, so a number in quotes is refused and not converted. The
// output is written after the last check, so a failed read leaves it as it was.
template <class V>
bool read_field(V& v, FieldKind kind, FieldValue& out) {
  od::json_type type;
  if (v.type().get(type)) return false;
  switch (kind) {
    case FieldKind::u32: {
      if (type != od::json_type::number) return false;
      od::number_type nt;
      if (v.get_number_type().get(nt)) return false;
      // A number with a fraction or exponent is refused even when its value is whole: 1 passes,
      // 1.0 does not.
      if (nt == od::number_type::floating_point_number) return false;
      std::uint64_t u = 0;
      // This read fails on a negative number, so -1 ends here.
      if (v.get_uint64().get(u)) return false;
      // 4294967295 is the last value that passes; 4294967296 would be cut to 0 by the readers'
      // cast to 32 bits.
      if (u > std::numeric_limits<std::uint32_t>::max()) return false;
      out.u = u;
      return true;
    }
    case FieldKind::i64: {
      if (type != od::json_type::number) return false;
      od::number_type nt;
      if (v.get_number_type().get(nt)) return false;
      if (nt != od::number_type::signed_integer && nt != od::number_type::unsigned_integer)
        return false;
      std::int64_t i = 0;
      // The type test lets large unsigned integers through, and this read refuses those beyond the
      // signed range, such as 9223372036854775808.
      if (v.get_int64().get(i)) return false;
      out.i = i;
      return true;
    }
    case FieldKind::text: {
      if (type != od::json_type::string) return false;
      std::string_view s;
      if (v.get_string().get(s)) return false;
      // The view points into the parser's own buffer, which ends with read_four, so the text is
      // copied.
      out.text.assign(s);
      return true;
    }
  }
  return false;
}

// Reads a record of four fields from a JSON object or an array of four values.
std::optional<std::array<FieldValue, 4>> read_four(std::string_view text,
                                                   const std::array<FieldSpec, 4>& spec) {
  // simdjson may read some bytes past the end of its input; this copy has the padding for that and
  // must live as long as the document.
  simdjson::padded_string padded(text);
  od::parser parser;
  od::document doc;
  if (parser.iterate(padded).get(doc)) return std::nullopt;
  std::array<FieldValue, 4> values;
  // Tells a field that was absent from one whose value was zero or empty.
  std::array<bool, 4> seen{};
  od::json_type type;
  if (doc.type().get(type)) return std::nullopt;
  if (type == od::json_type::object) {
    od::object object;
    if (doc.get_object().get(object)) return std::nullopt;
    for (auto field : object) {
      std::string_view key;
      if (field.unescaped_key().get(key)) return std::nullopt;
      od::value value;
      if (field.value().get(value)) return std::nullopt;
      bool known = false;
      for (std::size_t i = 0; i < 4; ++i) {
        if (key != spec[i].name) continue;
        known = true;
        if (seen[i]) return std::nullopt;  // a key given twice
        seen[i] = true;
        if (!read_field(value, spec[i].kind, values[i])) return std::nullopt;
      }
      (void)known;  // keys not listed are skipped
    }
    // Each of the four keys must have come; there are no defaults for a missing one.
    for (bool s : seen)
      if (!s) return std::nullopt;
  } else if (type == od::json_type::array) {
    od::array array;
    if (doc.get_array().get(array)) return std::nullopt;
    std::size_t n = 0;
    for (auto item : array) {
      od::value value;
      if (item.get(value)) return std::nullopt;
      // The count is tested first, so a fifth element is refused before it could index past the
      // end of the tables.
      if (n >= 4 || !read_field(value, spec[n].kind, values[n])) return std::nullopt;
      ++n;
    }
    if (n != 4) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // Anything after the value is trailing content.
  const char* rest = nullptr;
  // The test is the reverse of the others: at the end of the text this call reports an error, so
  // success means that something follows the value, as in a record with a second one behind it.
  if (!doc.current_location().get(rest)) return std::nullopt;
  return values;
}

// The order here fixes both the array form and the indexes that read_sync_state uses.
constexpr std::array<FieldSpec, 4> kStateFields{{{"version", FieldKind::u32},
                                                 {"lastModified", FieldKind::i64},
                                                 {"sha256", FieldKind::text},
                                                 {"clientId", FieldKind::text}}};
// The order differs from the state's: clientId is second here and fourth there, so the indexes in
// read_sync_lock are its own.
constexpr std::array<FieldSpec, 4> kLockFields{{{"version", FieldKind::u32},
                                                {"clientId", FieldKind::text},
                                                {"createdAt", FieldKind::i64},
                                                {"expiresAt", FieldKind::i64}}};

// ---- argument decoder -----------------------------------------------------------------

constexpr std::string_view kArgsFields[9] = {
    "mode", "url", "user", "pass", "slug", "projectPath", "clientId", "force", "localDbBase64"};

// The decoder's words for a value of the wrong type.
template <class V>
std::string describe(V& v) {
  od::json_type type;
  if (v.type().get(type)) return "value";
  switch (type) {
    case od::json_type::object:
      return "map";
    case od::json_type::array:
      return "sequence";
    case od::json_type::boolean: {
      bool b = false;
      if (v.get_bool().get(b)) return "boolean";
      return std::string("boolean `") + (b ? "true" : "false") + "`";
    }
    case od::json_type::null:
      return "null";
    case od::json_type::number: {
      od::number_type nt;
      std::string_view raw;
      if (v.get_number_type().get(nt)) return "number";
      // The raw token can run on through the white space before the next token, hence the
      // trimming: "5 " is quoted as integer `5`.
      raw = v.raw_json_token();
      while (!raw.empty() &&
             (raw.back() == ' ' || raw.back() == '\n' || raw.back() == '\t' || raw.back() == '\r'))
        raw.remove_suffix(1);
      return std::string(nt == od::number_type::floating_point_number ? "floating point `"
                                                                      : "integer `") +
             std::string(raw) + "`";
    }
    case od::json_type::string: {
      std::string_view s;
      if (v.get_string().get(s)) return "string";
      // A whole database is not quoted back.
      if (s.size() > 64) return "string";
      // The dump adds the quotes and escapes, and replaces bytes that are not UTF-8 where it would
      // otherwise throw.
      return "string " + json(std::string(s)).dump(-1, ' ', false, json::error_handler_t::replace);
    }
  }
  return "value";
}

// Collects the arguments one field at a time, by index into kArgsFields, for both the object and
// the array form. After a false return, error holds the reason.
class ArgsDecoder {
 public:
  std::string error;
  WebDavSyncArgs args;

  template <class V>
  bool field(std::size_t index, V& v) {
    od::json_type type;
    if (v.type().get(type)) return bad("invalid JSON");
    // Index 7 is "force" and index 8, below, "localDbBase64"; a change in the order of kArgsFields
    // must be followed here.
    const bool want_bool = index == 7;
    if (want_bool) {
      if (type != od::json_type::boolean)
        return bad("invalid type: " + describe(v) + ", expected a boolean");
      bool b = false;
      if (v.get_bool().get(b)) return bad("invalid JSON");
      args.force = b;
      return true;
    }
    if (type != od::json_type::string)
      return bad("invalid type: " + describe(v) + ", expected a string");
    if (index == 8) return database(v);
    std::string_view s;
    if (v.get_string().get(s)) return bad("invalid JSON");
    // Same order as the first seven names of kArgsFields. Indexes 7 and 8 have returned above, so
    // the lookup stays inside the array.
    std::string* target[] = {&args.mode, &args.url,          &args.user,     &args.pass,
                             &args.slug, &args.project_path, &args.client_id};
    target[index]->assign(s);
    return true;
  }

  template <class V>
  bool database(V& v) {
    // Base64 never needs an escape: the text is decoded where it lies, without a copy.
    od::raw_json_string raw;
    // The raw string gives the address after the opening quote but no length, so the closing quote
    // is searched for up to text_end.
    if (v.get_raw_json_string().get(raw)) return bad("invalid JSON");
    const char* start = raw.raw();
    const char* end = text_end;
    const char* quote = static_cast<const char*>(std::memchr(start, '"', end - start));
    if (!quote) return bad("invalid JSON");
    std::string unescaped;
    std::string_view b64(start, static_cast<std::size_t>(quote - start));
    // If the first quote found is itself escaped, its backslash lies before it, so this test
    // catches that case too.
    if (std::memchr(start, '\\', quote - start)) {
      // Each backslash takes the character after it along, so \" does not end the walk. JSON may
      // also write a slash as \/, which is why escapes are handled at all.
      const char* p = start;
      while (p < end && *p != '"') p += *p == '\\' ? 2 : 1;
      if (p >= end) return bad("invalid JSON");
      // The range takes in both quotes, so the parser sees a whole JSON string; with exceptions
      // off, a bad escape gives a discarded value.
      json decoded = json::parse(start - 1, p + 1, nullptr, false);
      if (decoded.is_discarded() || !decoded.is_string()) return bad("invalid JSON");
      unescaped = decoded.get<std::string>();
      b64 = unescaped;
    }
    // Bad Base64 does not reject the command: the field counts as read, and the reason travels in
    // local_db_error for the run to deal with.
    auto bytes = base64_decode(b64);
    if (bytes) {
      args.local_db = std::move(*bytes);
      args.local_db_error.reset();
    } else {
      args.local_db.clear();
      args.local_db_error = bytes.error();
    }
    return true;
  }

  // Keeps the first reason and returns false, so a check can refuse and leave in one statement.
  bool bad(std::string text) {
    if (error.empty()) error = std::move(text);
    return false;
  }

  // One past the last byte of the JSON, not of the padded buffer. It must be set before a database
  // field is read.
  const char* text_end = nullptr;
};

std::string rejection(std::string_view cause) {
  return "invalid args `args` for command `webdav_sync`: " + std::string(cause);
}

// Keys come out in the order they are added, so the order of these lines is the order in the
// answer; compact_json uses another one.
void append_state(std::string& out, const std::optional<SyncState>& s) {
  if (!s) {
    out += "null";
    return;
  }
  // Alphabetical key order in the answer.
  nlohmann::ordered_json j;
  j["clientId"] = s->client_id;
  j["lastModified"] = s->last_modified;
  j["sha256"] = s->sha256;
  j["version"] = s->version;
  out += j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string json_text(const std::string& s) {
  return json(s).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

// Checks types and number ranges only: the form of the digest and the meaning of the version are
// left to the caller.
std::optional<SyncState> read_sync_state(std::string_view text) {
  auto v = read_four(text, kStateFields);
  if (!v) return std::nullopt;
  SyncState s;
  s.version = static_cast<std::uint32_t>((*v)[0].u);
  s.last_modified = (*v)[1].i;
  s.sha256 = std::move((*v)[2].text);
  s.client_id = std::move((*v)[3].text);
  return s;
}

// Whether the lock has expired is not judged here; the times are handed on as read.
std::optional<SyncLock> read_sync_lock(std::string_view text) {
  auto v = read_four(text, kLockFields);
  if (!v) return std::nullopt;
  SyncLock l;
  l.version = static_cast<std::uint32_t>((*v)[0].u);
  l.client_id = std::move((*v)[1].text);
  l.created_at = (*v)[2].i;
  l.expires_at = (*v)[3].i;
  return l;
}

ordered_json to_ordered_json(const SyncState& s) {
  ordered_json j;
  j["version"] = s.version;
  j["lastModified"] = s.last_modified;
  j["sha256"] = s.sha256;
  j["clientId"] = s.client_id;
  return j;
}

// The result has no spaces or line breaks and can be read back by read_sync_state.
std::string compact_json(const SyncState& s) {
  return to_ordered_json(s).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string compact_json(const SyncLock& l) {
  ordered_json j;
  j["version"] = l.version;
  j["clientId"] = l.client_id;
  j["createdAt"] = l.created_at;
  j["expiresAt"] = l.expires_at;
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

Result<WebDavSyncArgs> decode_webdav_sync_args(std::string&& text) {
  std::string owned(std::move(text));
  const std::size_t size = owned.size();
  // The padding is made in the string's own buffer, which spares a second copy of a text that
  // holds a database. Reserving can move the buffer, so pointers into it are taken after this.
  if (owned.capacity() < size + simdjson::SIMDJSON_PADDING)
    owned.reserve(size + simdjson::SIMDJSON_PADDING);
  od::parser parser;
  od::document doc;
  const std::string missing = "command webdav_sync missing required key args";
  if (parser.iterate(owned.data(), size, owned.capacity()).get(doc))
    return fail(rejection("invalid JSON"));
  od::object top;
  if (doc.get_object().get(top)) return fail(rejection(missing));
  ArgsDecoder d;
  d.text_end = owned.data() + size;
  bool found = false;
  for (auto member : top) {
    std::string_view key;
    if (member.unescaped_key().get(key)) return fail(rejection("invalid JSON"));
    if (key != "args") continue;
    found = true;
    od::value value;
    if (member.value().get(value)) return fail(rejection("invalid JSON"));
    od::json_type type;
    if (value.type().get(type)) return fail(rejection("invalid JSON"));
    if (type == od::json_type::object) {
      od::object record;
      if (value.get_object().get(record)) return fail(rejection("invalid JSON"));
      bool seen[9] = {};
      for (auto field : record) {
        std::string_view name;
        if (field.unescaped_key().get(name)) return fail(rejection("invalid JSON"));
        od::value v;
        if (field.value().get(v)) return fail(rejection("invalid JSON"));
        std::size_t index = 9;
        for (std::size_t i = 0; i < 9; ++i)
          if (name == kArgsFields[i]) index = i;
        if (index == 9) continue;
        // Tested before the value is read, so a second value never overwrites the first.
        if (seen[index]) return fail(rejection("duplicate field `" + std::string(name) + "`"));
        seen[index] = true;
        if (!d.field(index, v)) return fail(rejection(d.error));
      }
      // Reported in the order of kArgsFields, and after any wrong type, since those end the walk
      // above.
      for (std::size_t i = 0; i < 9; ++i)
        if (!seen[i]) return fail(rejection("missing field `" + std::string(kArgsFields[i]) + "`"));
    } else if (type == od::json_type::array) {
      od::array record;
      if (value.get_array().get(record)) return fail(rejection("invalid JSON"));
      std::size_t n = 0;
      bool failed = false;
      for (auto item : record) {
        od::value v;
        if (item.get(v)) return fail(rejection("invalid JSON"));
        // After a failure the elements are still counted but no longer decoded. A wrong type is
        // then reported ahead of a wrong length.
        if (n < 9 && !failed && !d.field(n, v)) failed = true;
        ++n;
      }
      if (failed) return fail(rejection(d.error));
      if (n > 9)
        return fail(rejection("invalid length " + std::to_string(n) +
                              ", expected fewer elements in array"));
      if (n < 9)
        return fail(rejection("invalid length " + std::to_string(n) +
                              ", expected struct WebDavSyncArgs with 9 elements"));
    } else {
      return fail(
          rejection("invalid type: " + describe(value) + ", expected struct WebDavSyncArgs"));
    }
    // The walk ends with the first "args"; what follows it is not read.
    break;
  }
  if (!found) return fail(rejection(missing));
  // A member is not moved out implicitly on return, and without the move the whole database would
  // be copied.
  return std::move(d.args);
}

std::string encode_response(const WebDavSyncResponse& r) {
  std::string out;
  // Base64 turns each started group of 3 bytes into 4 characters: 10 bytes give (10 + 2) / 3 * 4 =
  // 16. The 256 is a start for the rest, and the string grows if that is too little.
  out.reserve(256 + (r.db ? (r.db->size() + 2) / 3 * 4 : 0));
  advise_huge_pages(out.data(), out.capacity());
  out += "{\"success\":";
  out += r.success ? "true" : "false";
  out += ",\"error\":";
  out += r.error ? json_text(*r.error) : "null";
  out += ",\"conflict\":";
  out += r.conflict ? "true" : "false";
  out += ",\"remoteState\":";
  append_state(out, r.remote_state);
  out += ",\"localState\":";
  append_state(out, r.local_state);
  out += ",\"conflictPaths\":";
  // Paths that are present but both unset give {}, while no paths at all give null.
  if (r.conflict_paths) {
    ordered_json paths = ordered_json::object();
    if (r.conflict_paths->local_copy) paths["localCopy"] = *r.conflict_paths->local_copy;
    if (r.conflict_paths->remote_copy) paths["remoteCopy"] = *r.conflict_paths->remote_copy;
    out += paths.dump(-1, ' ', false, json::error_handler_t::replace);
  } else {
    out += "null";
  }
  out += ",\"dbBase64\":";
  if (r.db) {
    out += '"';
    // Written straight into the answer, since the Base64 alphabet has nothing that JSON must
    // escape.
    base64_append(out, r.db->data(), r.db->size());
    out += '"';
  } else {
    out += "null";
  }
  out += ",\"applied\":";
  out += r.applied ? (*r.applied ? "true" : "false") : "null";
  out += ",\"serverLocks\":";
  out += r.server_locks ? (*r.server_locks ? "true" : "false") : "null";
  out += '}';
  return out;
}

bool is_canonical_uuid(std::string_view t) {
  if (t.size() != 36) return false;
  for (std::size_t i = 0; i < 36; ++i) {
    const char c = t[i];
    // Eight digits fill positions 0 to 7, so the first hyphen is at 8; four more digits put the
    // next at 13, then 18 and 23. Upper-case digits are refused.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

}  // namespace varnelo
