#pragma once
// The WebDAV requests of one sync run over libcurl: one client per run, HTTP/1.1, no user
// agent, no redirects, certificates verified. Each operation answers success (GET: the body)
// or one error text; none retries and none logs.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/base.base64.hpp"
#include "base/base.result.hpp"

namespace varnelo {

// What a run may be given besides its arguments (tests shorten the limits and bring a CA).
struct TransportLimits {
  long connect_timeout_ms = 15'000;
  // A transfer slower than this many bytes per second for `low_speed_seconds` is cut off.
  long low_speed_bytes = 1024;
  long low_speed_seconds = 60;
  // The largest body a GET reads.
  std::size_t max_body_bytes = std::size_t{2} << 30;
  // A CA bundle to verify servers against instead of the system's store.
  std::optional<std::string> ca_file;
};

// The most of a refusing server's body an error quotes.
inline constexpr std::size_t kQuotedBodyBytes = 2048;

// "NOT_FOUND": a GET answered 404.
inline constexpr std::string_view kNotFound = "NOT_FOUND";

// What a write asks of the resource's current state (RFC 7232): nothing, that it does not
// exist ("If-None-Match: *"), or that it is still the version with this ETag ("If-Match").
// Or that the writer holds the WebDAV lock with this token (RFC 4918 "If: (<token>)").
struct Precondition {
  enum class Kind { none, absent, matches, holding };
  Kind kind = Kind::none;
  std::string etag;  // or the lock token
  static Precondition unconditional() { return {}; }
  static Precondition absent() { return {Kind::absent, {}}; }
  static Precondition matching(std::string etag) { return {Kind::matches, std::move(etag)}; }
  static Precondition holding(std::string token) { return {Kind::holding, std::move(token)}; }
};

// "El servidor WebDAV rechazó el usuario o la contraseña.": any request answered 401.
inline constexpr std::string_view kBadCredentials =
    "El servidor WebDAV rechaz\xc3\xb3 el usuario o la contrase\xc3\xb1"
    "a.";

// A run whose requests stopped getting answers; one that cannot reach the server at all; one
// whose server's certificate is not trusted.
inline constexpr std::string_view kConnectionLost =
    "Se perdi\xc3\xb3 la conexi\xc3\xb3n con el servidor WebDAV: comprueba la red y vuelve a "
    "intentarlo.";
inline constexpr std::string_view kCannotConnect =
    "No se pudo conectar con el servidor WebDAV: comprueba la direcci\xc3\xb3n y que el servidor "
    "est\xc3\xa9 en marcha.";
inline constexpr std::string_view kUntrustedCertificate =
    "No se pudo verificar el certificado del servidor WebDAV: usa una direcci\xc3\xb3n con un "
    "certificado v\xc3\xa1lido.";
// A request refused (423) because another holds the resource's lock.
inline constexpr std::string_view kAnotherDeviceSyncing =
    "Otro dispositivo est\xc3\xa1 sincronizando este proyecto: vuelve a intentarlo en un momento.";

// The Spanish sentence for a refusing status (the request line and the server's page go only
// to the log).
std::string status_message(long status);

// One lock the server names on a resource (RFC 4918 lockdiscovery).
struct ActiveLock {
  std::string token;
  std::string owner;  // the owner element's text, as sent
};

// What a HEAD says of a file.
struct DavFileInfo {
  long long size = -1;  // -1: not given
  std::string etag;     // strong only
};

class DavClient {
 public:
  // `authorization` is the whole header value ("Basic ...").
  DavClient(std::string authorization, const TransportLimits& limits);
  ~DavClient();
  DavClient(const DavClient&) = delete;
  DavClient& operator=(const DavClient&) = delete;

  Status mkcol(const std::string& url);
  Status put(const std::string& url, const Bytes& body, const char* content_type,
             const Precondition& precondition = {});
  Status put(const std::string& url, std::string_view body, const char* content_type,
             const Precondition& precondition = {});
  // With `sha256`, the body's digest (lower-case hexadecimal) is computed while it arrives.
  Result<Bytes> get(const std::string& url, std::string* sha256 = nullptr);
  Status remove(const std::string& url, const Precondition& precondition = {});
  Status move(const std::string& from, const std::string& to);
  // The names (decoded) of a collection's members, by PROPFIND with depth 1.
  Result<std::vector<std::string>> list(const std::string& collection_url);
  // Whether the server has the resource: PROPFIND with depth 0 (false only on 404).
  Result<bool> exists(const std::string& url);
  Result<DavFileInfo> head(const std::string& url);
  // An exclusive write lock (RFC 4918) with depth 0 for `timeout_seconds`: its token.
  // A server without locks answers 405 or 501, one that sees it held 423 (last_status()).
  Result<std::string> lock(const std::string& url, long timeout_seconds, std::string_view owner);
  // The token of a lock on `url` whose owner is `owner`, as PROPFIND lockdiscovery names it;
  // empty when the server names none (nginx keeps no owner).
  std::string lock_owned_by(const std::string& url, std::string_view owner);
  // Every lock PROPFIND lockdiscovery names on `url` (none when it answers otherwise).
  std::vector<ActiveLock> active_locks(const std::string& url);
  // The compliance classes of the DAV header an OPTIONS answer carries ("1,2" or "1, 3"...),
  // empty when it carries none. Only the headers are read (some servers never end the body).
  Result<std::string> compliance(const std::string& url);
  // Extends a held lock by `timeout_seconds` again.
  Status refresh_lock(const std::string& url, const std::string& token, long timeout_seconds);
  Status unlock(const std::string& url, const std::string& token);

  // Of the last request: the status (0 when no answer came) and the resource's strong ETag
  // (empty when the server sent none, or a weak one, which "If-Match" can never match).
  long last_status() const;
  const std::string& last_etag() const;
  // What the last refused or failed request was, for the log: method, address without
  // credentials, status or the client's cause, and the start of the server's page.
  const std::string& last_failure() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// "Basic " + Base64 of the UTF-8 bytes "user:pass", as given.
std::string basic_authorization(std::string_view user, std::string_view pass);

// base without its trailing "/", one "/", path without its leading "/".
std::string join_base(std::string_view base, std::string_view path);

// The standard reason phrase of a status, or "<unknown status code>".
std::string_view reason_phrase(long status);

// The URL text with any "user:pass@" taken out, for error texts.
std::string without_userinfo(std::string_view text);

}  // namespace varnelo
