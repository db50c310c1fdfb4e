/*
 * Finds the embedded file that answers a request path, unpacks it and supplies the headers that go
 * with it. find_asset decodes the path and tries several keys in turn through find_asset_key. The
 * entry it gives leads to the rest: unpack_asset reads its stream from the blob,
 * asset_content_type takes its key, and content_security_policy takes its script hashes. The
 * bundle is only read, so calls share no changing state.
 */
#include "app/app.assets.hpp"

#include <brotli/decode.h>

#include <algorithm>

#include "base/base.files.hpp"

namespace varnelo {
namespace {

// Gives -1 for a character that is no hex digit, which percent_decode tests before it combines two
// digits.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-escapes decoded; byte sequences that are then not UTF-8 become U+FFFD.
std::string percent_decode(std::string_view in) {
  std::string raw;
  raw.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    // Both digits must exist and be hex, otherwise the '%' is kept as it stands: "%41" becomes "A"
    // (4 * 16 + 1 = 65), while "%4" and "%zz" pass unchanged. Decoded output is not read again, so
    // "%2541" gives "%41".
    if (in[i] == '%' && i + 2 < in.size() && hex_value(in[i + 1]) >= 0 &&
        hex_value(in[i + 2]) >= 0) {
      raw += static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2]));
      i += 2;
    } else {
      raw += in[i];
    }
  }
  return path_text(fs::path(raw));
}

// Only `s` is lowered, so `tail` must already be in lower case. The cast keeps bytes above 127
// from reaching std::tolower as negative values, which it does not accept.
bool ends_with_folded(std::string_view s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  auto part = s.substr(s.size() - tail.size());
  return std::equal(part.begin(), part.end(), tail.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

}  // namespace

const AssetEntry* find_asset_key(const AssetBundle& bundle, std::string_view key) {
  const AssetEntry* end = bundle.entries + bundle.count;
  // The binary search relies on the entries being sorted by key. It stops at the first key not
  // less than the wanted one, which may be a different key or the end, hence the test below.
  const AssetEntry* it = std::lower_bound(
      bundle.entries, end, key, [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  return it != end && it->key == key ? it : nullptr;
}

const AssetEntry* find_asset(const AssetBundle& bundle, std::string_view request_path) {
  std::string_view path = request_path;
  // "/docs/" is looked up as "/docs", "/docs.html", "/docs/index.html" and last "/index.html"; "/"
  // becomes empty and goes straight to "index.html".
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = percent_decode(path);
  std::string rel = decoded.empty() ? std::string("index.html")
                                    : (decoded.front() == '/' ? decoded.substr(1) : decoded);
  for (const std::string& key :
       {"/" + rel, "/" + rel + ".html", "/" + rel + "/index.html", std::string("/index.html")}) {
    if (const AssetEntry* e = find_asset_key(bundle, key)) return e;
  }
  return nullptr;
}

Result<Bytes> unpack_asset(const AssetBundle& bundle, const AssetEntry& entry) {
  // Widened before the addition, so that with a 64-bit size_t two large 32-bit values cannot wrap
  // round and pass the check.
  if (std::size_t(entry.offset) + entry.packed_size > bundle.blob_size)
    return fail("Asset " + std::string(entry.key) + " lies outside the bundle");
  Bytes out(entry.size);
  // Goes in as the room available and comes back as the length written. A stream longer than the
  // table says fails in the decoder; a shorter one is caught by comparing the two sizes.
  std::size_t out_size = out.size();
  auto status =
      BrotliDecoderDecompress(entry.packed_size, bundle.blob + entry.offset, &out_size, out.data());
  if (status != BROTLI_DECODER_RESULT_SUCCESS || out_size != entry.size)
    return fail("Asset " + std::string(entry.key) + " is damaged");
  return out;
}

std::string_view asset_content_type(std::string_view key) {
  struct Kind {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr Kind kKinds[] = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".ics", "text/calendar; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
  };
  // Without a slash rfind gives npos, and npos + 1 is 0, so the whole key is the name.
  std::string_view name = key.substr(key.rfind('/') + 1);
  // The name must be longer than the extension: a file called just ".html" falls through to the
  // binary default.
  for (const auto& kind : kKinds)
    if (name.size() > kind.extension.size() && ends_with_folded(name, kind.extension))
      return kind.type;
  if (name == "_headers") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

std::string content_security_policy(std::string_view script_hashes) {
  // Scripts only from the app itself (and the boot page's inline script by hash);
  // WebAssembly compiled from those scripts. The page fetches feeds, proxies and
  // WebDAV servers the user configures, so connections stay open to http(s).
  std::string csp = "default-src 'self'; script-src 'self'";
  // The script-src directive is still open here: the hashes join its source list, and the text
  // appended next adds the last source and the closing semicolon.
  if (!script_hashes.empty()) {
    csp += ' ';
    csp += script_hashes;
  }
  csp +=
      " 'wasm-unsafe-eval'; worker-src 'self' blob:; style-src 'self' 'unsafe-inline'; "
      "img-src 'self' data: blob: https: http:; font-src 'self' data:; media-src 'self' data: "
      "blob:; "
      "connect-src 'self' data: blob: https: http:; frame-src 'self' blob: data: https: http:; "
      "object-src 'none'; base-uri 'self'; form-action 'self'; frame-ancestors 'self'";
  return csp;
}

}  // namespace varnelo
