#pragma once
// The WebDAV base address as the user typed it, made fit for requests: a raw "?" or "#" is
// refused (everything after it would stop being part of the path), every path segment is
// percent-encoded, and a "user:pass@" part is taken out so it only travels in the
// Authorization header.
#include <string>
#include <string_view>

#include "base/base.result.hpp"

namespace varnelo {

struct DavAddress {
  // scheme://host[:port]/encoded/path, without userinfo and without a trailing "/".
  std::string base;
  // The base folder's path as a person reads it ("/" when the address has none).
  std::string folder;
  // From the address's userinfo, percent-decoded; empty when it had none.
  std::string user, pass;
  bool had_userinfo = false;
};

// The error is the Spanish text shown to the user.
Result<DavAddress> parse_dav_address(std::string_view url);

// A name as one path segment: every byte outside A-Z a-z 0-9 "-" "." "_" "~" as %XX.
std::string encode_segment(std::string_view name);

// Each segment of a path typed by a person: a valid "%XX" is kept (the address may come
// encoded already), every other byte outside the characters a segment may hold is encoded.
std::string encode_typed_path(std::string_view path);

// %XX turned back into bytes (a malformed "%" stays as it is).
std::string percent_decode(std::string_view text);

// The web view's CORS allowlist entry for the WebDAV server at `url`: "scheme://host/*" (its
// patterns cannot name a port), or empty for an empty url. Refused in Spanish: a scheme other
// than http/https, http to another machine, a user or password written into it, no host.
Result<std::string> sync_server_pattern(std::string_view url);

// "La carpeta «…» no existe en el servidor…"
std::string missing_folder_message(std::string_view folder);

}  // namespace varnelo
