/*
 * Turns a typed WebDAV address into an encoded base for requests, a decoded folder for messages
 * and the credentials, and separately into an allowlist pattern. parse_dav_address cuts the text
 * into scheme, authority and path and passes the parts to the encoder and decoder.
 * sync_server_pattern does its own, stricter split and ends with the engine's allowed_webdav_url
 * check. Encoding works byte by byte, so a UTF-8 letter of two bytes becomes two escapes.
 */
#include "sync/sync.address.hpp"

#include <glib.h>

#include <cctype>

#include "sync/sync.engine.hpp"

namespace varnelo {
namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// What RFC 3986 lets a path segment hold besides unreserved characters and escapes.
bool segment_extra(unsigned char c) {
  return c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' ||
         c == '+' || c == ',' || c == ';' || c == '=' || c == ':' || c == '@';
}

// -1 marks a character that is no hex digit; escape_at tests for it before percent_decode does
// arithmetic with the value.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The length test comes first, so both digits can be indexed: a "%4" that ends the text is no
// escape.
bool escape_at(std::string_view s, std::size_t i) {
  return i + 2 < s.size() && s[i] == '%' && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0;
}

void append_escape(std::string& out, unsigned char c) {
  static const char* hex = "0123456789ABCDEF";
  out += '%';
  out += hex[c >> 4];
  out += hex[c & 15];
}

}  // namespace

// For raw names only: "%" is escaped too, so "a%20b" becomes "a%2520b", and "/" becomes "%2F",
// which keeps the name in one segment.
std::string encode_segment(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (unsigned char c : name) {
    if (unreserved(c))
      out += static_cast<char>(c);
    else
      append_escape(out, c);
  }
  return out;
}

// Encoding the result again changes nothing, as each escape written is kept the next time. "/a
// b%20c%" gives "/a%20b%20c%25".
std::string encode_typed_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (c == '/' || unreserved(c) || segment_extra(c)) {
      out += static_cast<char>(c);
    } else if (escape_at(path, i)) {
      out.append(path.substr(i, 3));
      i += 2;
    } else {
      append_escape(out, c);
    }
  }
  return out;
}

// Decodes once, left to right: "%2541" gives "%41", not "A". The result can be any bytes, so text
// to be shown needs its UTF-8 checked afterwards.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (escape_at(text, i)) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string missing_folder_message(std::string_view folder) {
  std::string text = "La carpeta «";
  text.append(folder);
  text.append("» no existe en el servidor: créala o corrige la dirección WebDAV.");
  return text;
}

Result<DavAddress> parse_dav_address(std::string_view url) {
  // Looked for in the whole text before it is split, so a raw "#" in a password is refused as
  // well; "%23" passes and is decoded later.
  if (url.find_first_of("?#") != std::string_view::npos)
    return fail(std::string(
        "La dirección WebDAV no puede llevar «?» ni «#»: el servidor tomaría lo que sigue por "
        "una consulta o un fragmento, no por parte de la carpeta, y todos los archivos irían a "
        "parar al mismo sitio. Si forman parte del nombre de una carpeta, escríbelos como %3F "
        "y %23."));
  DavAddress a{std::string(), std::string(1, '/'), {}, {}, false};
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) {
    // No authority to split: the other checks refuse it.
    a.base = std::string(url);
    return a;
  }
  const std::size_t start = scheme_end + 3;
  std::size_t slash = url.find('/', start);
  if (slash == std::string_view::npos) slash = url.size();
  std::string_view authority = url.substr(start, slash - start);
  std::string_view path = url.substr(slash);
  // The last "@" ends the credentials, and the first ":" inside them ends the user:
  // "user:a@b:c@host" gives user "user", password "a@b:c" and host "host".
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view info = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    const std::size_t colon = info.find(':');
    a.user = percent_decode(info.substr(0, colon));
    if (colon != std::string_view::npos) a.pass = percent_decode(info.substr(colon + 1));
    a.had_userinfo = true;
  }
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // Scheme and host are case-insensitive: servers compare a MOVE's Destination with their own
  // lower-case name, so "HTTP://LOCALHOST" is written the way they write it.
  auto lower = [](std::string_view text) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  };
  // Only the scheme and authority are lowered; the path keeps its case because folder names may
  // depend on it.
  a.base = lower(url.substr(0, start));
  a.base.append(lower(authority));
  a.base.append(encode_typed_path(path));
  const std::string folder = path.empty() ? "/" : percent_decode(path);
  // Escapes such as "%FF" can decode to bytes that are not UTF-8; they are replaced so the folder
  // can be shown. GLib returns a new buffer, copied and then freed here.
  gchar* valid = g_utf8_make_valid(folder.data(), static_cast<gssize>(folder.size()));
  a.folder = valid ? valid : "";
  g_free(valid);
  return a;
}

namespace {
constexpr std::string_view kSchemeRefused =
    "La dirección WebDAV debe empezar por https:// (http:// solo hacia este equipo).";
}  // namespace

Result<std::string> sync_server_pattern(std::string_view url) {
  while (!url.empty() && (url.front() == ' ' || url.front() == '\t')) url.remove_prefix(1);
  while (!url.empty() && (url.back() == ' ' || url.back() == '\t')) url.remove_suffix(1);
  if (url.empty()) return std::string();
  auto invalid = [] {
    return fail(
        std::string("La dirección WebDAV no es válida: escríbela como https://servidor/carpeta."));
  };
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return invalid();
  std::string scheme(url.substr(0, scheme_end));
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (scheme != "http" && scheme != "https") return fail(std::string(kSchemeRefused));
  const std::size_t start = scheme_end + 3;
  // A backslash ends the host too, as browsers read it as "/" in http addresses.
  std::size_t end = url.find_first_of("/?#\\", start);
  if (end == std::string_view::npos) end = url.size();
  const std::string_view authority = url.substr(start, end - start);
  if (authority.find('@') != std::string_view::npos)
    return fail(std::string(
        "La dirección WebDAV no puede llevar usuario ni contraseña: escríbelos en sus campos."));
  std::string host;
  std::string_view rest;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    // "[::]" is the shortest form accepted, with its "]" at index 3.
    if (close == std::string_view::npos || close < 3) return invalid();
    for (char c : authority.substr(1, close - 1))
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return invalid();
    host = std::string(authority.substr(0, close + 1));
    rest = authority.substr(close + 1);
  } else {
    const std::size_t colon = authority.find(':');
    host = std::string(authority.substr(0, colon));
    // substr(npos) would throw, so a host without a port gets an empty rest.
    rest = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
    if (host.empty() || host.front() == '.' || host.front() == '-') return invalid();
    for (char c : host)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return invalid();
  }
  for (char& c : host)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::string port;  // checked, and kept only for the http rule below
  if (!rest.empty()) {
    // The colon and one to five digits: at most 99999 reaches stol, so it cannot overflow.
    if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6) return invalid();
    for (char c : rest.substr(1))
      if (c < '0' || c > '9') return invalid();
    const long number = std::stol(std::string(rest.substr(1)));
    if (number < 1 || number > 65535) return invalid();
    const bool usual = (scheme == "http" && number == 80) || (scheme == "https" && number == 443);
    if (!usual) port = ":" + std::to_string(number);
  }
  // The address is rebuilt from the checked parts for this test, which accepts https to other
  // machines but http only to localhost, [::1] or 127.x.x.x.
  if (!allowed_webdav_url(scheme + "://" + host + port + "/"))
    return fail(std::string(kSchemeRefused));
  // The web view's patterns name no port: the host is allowed on every port.
  return scheme + "://" + host + "/*";
}

}  // namespace varnelo
