/*
 * Speaks WebDAV through libcurl, one request at a time on a single handle that keeps its
 * connections. A request method builds its headers and perhaps a body, calls Impl::perform, and
 * turns the Answer into a value or a message. perform sets the handle up from nothing, ties the
 * callbacks to structs on its stack, and copies out what the methods need before it returns. Where
 * a transfer broke but an error status had arrived, most methods report the status, as it says
 * more. The status, ETag and failure line of past requests stay in Impl, so a client must not be
 * used by two threads at once.
 */
#include "sync/sync.transport.hpp"

#include <curl/curl.h>
#include <glib.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <regex>

#include "base/base.memory.hpp"
#include "sync/sync.address.hpp"

namespace varnelo {
namespace {

// libcurl's global setup must come before the first handle and is not to be repeated, so clients
// made on several threads share this one call.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Owns the header list. curl keeps just the pointer, so the list must outlive the transfer; the
// lines themselves are copied on append.
struct CurlSlist {
  curl_slist* list = nullptr;
  ~CurlSlist() { curl_slist_free_all(list); }
  void add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

// A view of the caller's bytes with a read position; the bytes must stay in place until the
// transfer ends.
struct Upload {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t sent = 0;
};

// Gives curl the next piece: a body of 5 bytes with room for 4 goes out as 4, then 1. A return of
// 0 tells curl that the body is over.
std::size_t read_body(char* out, std::size_t size, std::size_t count, void* user) {
  auto* up = static_cast<Upload*>(user);
  const std::size_t room = size * count;
  const std::size_t n = std::min(room, up->size - up->sent);
  std::memcpy(out, up->data + up->sent, n);
  up->sent += n;
  return n;
}

// A request the server may get twice with the same outcome (RFC 9110 §9.2.2): the safe
// reads and PUT. A LOCK's body is never read again, nor is a MOVE or DELETE sent again here.
bool may_go_twice(const char* method) {
  for (const char* m : {"GET", "HEAD", "OPTIONS", "PROPFIND", "PUT"})
    if (std::strcmp(method, m) == 0) return true;
  return false;
}

// The transfer broke on a kept-alive connection it reused before any byte of an answer came:
// what a server that ended that idle connection as the request went out leaves. curl sends
// the request again itself when the break shows on reading (the body read again through
// rewind_body), not when it shows while the body is still going out.
bool broke_on_reused_connection(CURL* curl, CURLcode code) {
  if (code != CURLE_SEND_ERROR && code != CURLE_RECV_ERROR && code != CURLE_GOT_NOTHING)
    return false;
  // Zero connects means that no new connection was opened, so an old one was used; zero header
  // bytes means that no answer began. Starting at -1 keeps a failed query from looking like
  // either.
  long connects = -1;
  long header_bytes = -1;
  curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects);
  curl_easy_getinfo(curl, CURLINFO_HEADER_SIZE, &header_bytes);
  return connects == 0 && header_bytes == 0;
}

// Serves curl when it must send a body again: moving the position back is enough, as the bytes are
// still in memory. An offset equal to the size is valid and means the end.
int rewind_body(void* user, curl_off_t offset, int origin) {
  auto* up = static_cast<Upload*>(user);
  if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > up->size)
    return CURL_SEEKFUNC_CANTSEEK;
  up->sent = static_cast<std::size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

// What write_body gathers for one request, together with the limits it works under.
struct Download {
  CURL* curl = nullptr;
  bool keep_all = false;  // a GET: the body of an accepted answer is read whole
  std::size_t max_bytes = 0;
  Bytes body;
  // Tells a transfer stopped by our own limit from one broken by the network; curl reports both as
  // errors.
  bool too_large = false;
  bool sized = false;
  EVP_MD_CTX* digest = nullptr;  // a GET asked for the body's SHA-256 hashes it as it comes
};

bool accepted_2xx(long status) { return status >= 200 && status <= 299; }

// Runs for each piece of body that arrives. The headers have come by then, so the status is
// already known and decides whether the body is kept whole or just quoted.
std::size_t write_body(char* in, std::size_t size, std::size_t count, void* user) {
  auto* d = static_cast<Download*>(user);
  const std::size_t n = size * count;
  long status = 0;
  curl_easy_getinfo(d->curl, CURLINFO_RESPONSE_CODE, &status);
  const bool whole = d->keep_all && accepted_2xx(status);
  if (whole) {
    if (!d->sized) {
      d->sized = true;
      curl_off_t length = -1;
      curl_easy_getinfo(d->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      // The length is -1 when the server gives none, and the vector then grows as needed. A length
      // above the limit reserves nothing; the test below ends such a transfer.
      if (length > 0 && static_cast<std::size_t>(length) <= d->max_bytes) {
        d->body.reserve(static_cast<std::size_t>(length));
        advise_huge_pages(d->body.data(), d->body.capacity());
      }
    }
    // Tested before the piece is added, so the body never exceeds the limit. Returning 0 for a
    // piece that is not empty makes curl abort.
    if (d->body.size() + n > d->max_bytes) {
      d->too_large = true;
      return 0;
    }
    d->body.insert(d->body.end(), in, in + n);
    // Hashes exactly the bytes that were stored, in the same order.
    if (d->digest) EVP_DigestUpdate(d->digest, in, n);
    return n;
  }
  // Anything else is only quoted in an error: its first bytes are enough.
  if (d->body.size() < kQuotedBodyBytes) {
    const std::size_t keep = std::min(n, kQuotedBodyBytes - d->body.size());
    d->body.insert(d->body.end(), in, in + keep);
  }
  // The full count is returned even when part was dropped, since a smaller one would make curl
  // abort the transfer.
  return n;
}

// Makes valid UTF-8 of a server's page, whatever its encoding. The cut at kQuotedBodyBytes may
// split a character, and that remainder is replaced as well.
std::string lossy_text(const Bytes& bytes) {
  if (bytes.empty()) return {};
  const std::size_t n = std::min(bytes.size(), kQuotedBodyBytes);
  gchar* valid =
      g_utf8_make_valid(reinterpret_cast<const char*>(bytes.data()), static_cast<gssize>(n));
  std::string text(valid ? valid : "");
  g_free(valid);
  return text;
}

// OPTIONS: the DAV header lines of the final answer are kept, and the transfer ends with the
// headers (lighttpd never ends the body of an OPTIONS on some paths).
struct HeadersOnly {
  long status = 0;
  std::string dav;
  // Set when read_header stops the transfer on purpose, so that compliance can tell this from a
  // failure.
  bool done = false;
};

// curl hands over one whole header line per call, with its line ending.
std::size_t read_header(char* in, std::size_t size, std::size_t count, void* user) {
  auto* h = static_cast<HeadersOnly*>(user);
  const std::size_t n = size * count;
  std::string_view line(in, n);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  // A status line begins a new answer, for instance after an interim 1xx, so the DAV lines
  // gathered until then are dropped. From "HTTP/1.1 200 OK" the three characters after the space
  // give 200.
  if (line.rfind("HTTP/", 0) == 0) {
    const auto space = line.find(' ');
    h->status = space == std::string_view::npos
                    ? 0
                    : std::atol(std::string(line.substr(space + 1, 3)).c_str());
    h->dav.clear();
  } else if (line.empty()) {
    // An empty line ends a block of headers. Below 200 the answer is only interim, and reading
    // goes on to the final one.
    if (h->status >= 200) {
      h->done = true;
      return 0;  // all that is wanted has come
    }
  } else if (line.size() > 4 && (line[0] == 'D' || line[0] == 'd') &&
             (line[1] == 'A' || line[1] == 'a') && (line[2] == 'V' || line[2] == 'v') &&
             line[3] == ':') {
    std::string_view value = line.substr(4);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    // A server may spread the header over several lines; joined by commas they mean the same: "1"
    // and "2" give "1,2".
    if (!h->dav.empty()) h->dav += ',';
    h->dav.append(value);
  }
  return n;
}

// Copies of what one request left behind. curl's own header pointers and error text do not outlast
// the next request, so nothing here refers to them.
struct Answer {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string cause;  // the client's description of a failure
  Bytes body;
  bool too_large = false;
  std::string etag;  // strong only
  std::string lock_token;
  long long length = -1;
};

// At most one header comes of a precondition. For holding, the etag member carries a lock token,
// which WebDAV's If header takes in angle brackets; for matches, the ETag goes out with the quotes
// it came with.
std::vector<std::string> precondition_headers(const Precondition& p) {
  switch (p.kind) {
    case Precondition::Kind::absent:
      return {"If-None-Match: *"};
    case Precondition::Kind::matches:
      return {"If-Match: " + p.etag};
    case Precondition::Kind::holding:
      return {"If: (<" + p.etag + ">)"};
    case Precondition::Kind::none:
      break;
  }
  return {};
}

}  // namespace

struct DavClient::Impl {
  CURL* curl = nullptr;
  std::string authorization;
  TransportLimits limits;
  // curl keeps a pointer to this buffer, so it lives beside the handle and not on perform's stack.
  char errbuf[CURL_ERROR_SIZE] = {};
  long last_status = 0;
  std::string last_etag;

  // The detailed line about the latest failure that was put into words; a later success does not
  // clear it.
  std::string last_failure;

  // Sends one request and waits for its end. With keep_body an accepted answer's body is kept
  // whole; otherwise just its first bytes are. Whether the status is good is for the caller to
  // judge.
  Answer perform(const char* method, const std::string& url, const std::vector<std::string>& extra,
                 const Upload* upload, bool keep_body, EVP_MD_CTX* digest = nullptr,
                 bool head = false, HeadersOnly* headers_only = nullptr) {
    Answer a;
    // Clears the options of the request before, such as its method and its pointers to structs
    // that are gone, but leaves open connections alive for reuse.
    curl_easy_reset(curl);
    errbuf[0] = 0;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // Keeps curl from using signals for its timeouts, which a program with several threads cannot
    // have.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A redirect is not followed: its 3xx status comes back and ends as a refusal in the methods.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits.connect_timeout_ms);
    // No limit is set on the total time, as a large database may need long. A transfer is given up
    // when it stays below this many bytes per second for the time set next.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.low_speed_seconds);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (limits.ca_file) curl_easy_setopt(curl, CURLOPT_CAINFO, limits.ca_file->c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    // Larger pieces than the defaults: a database moves in far fewer callbacks.
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, 2L * 1024 * 1024);
    CurlSlist headers;
    headers.add("Authorization: " + authorization);
    for (const auto& h : extra) headers.add(h);
    headers.add("Expect:");  // no wait for "100 Continue" before a body
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    Upload body;
    if (upload) {
      // A copy, so the read position belongs to this request and the caller's struct stays
      // unchanged.
      body = *upload;
      curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
      curl_easy_setopt(curl, CURLOPT_READFUNCTION, read_body);
      curl_easy_setopt(curl, CURLOPT_READDATA, &body);
      curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(body.size));
      // Without a seek function curl cannot rewind the body, so it cannot repeat a LOCK by itself.
      if (may_go_twice(method)) {
        curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, rewind_body);
        curl_easy_setopt(curl, CURLOPT_SEEKDATA, &body);
      }
      // The upload option already makes the request a PUT; PROPFIND and LOCK keep that way of
      // sending a body and only replace the name.
      if (std::strcmp(method, "PUT") != 0) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    } else if (head) {
      // This option makes a HEAD. Setting just the method name would leave curl waiting for a body
      // that never comes.
      curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (std::strcmp(method, "GET") != 0) {
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    }
    Download down;
    down.curl = curl;
    down.keep_all = keep_body;
    down.max_bytes = limits.max_body_bytes;
    down.digest = digest;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &down);
    if (headers_only) {
      curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, read_header);
      curl_easy_setopt(curl, CURLOPT_HEADERDATA, headers_only);
    }
    a.code = curl_easy_perform(curl);
    // The download side needs no reset for the second try: no header had arrived, so no body byte
    // had reached the buffer or the digest. If the second try fails, its error stands.
    if (a.code != CURLE_OK && may_go_twice(method) && broke_on_reused_connection(curl, a.code)) {
      // nothing of an answer came: the same request once more, on a connection of its own
      body.sent = 0;
      errbuf[0] = 0;
      curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
      a.code = curl_easy_perform(curl);
    }
    // Read even after an error, because a server can answer and then close the connection while
    // the body is still going out. It stays 0 when no answer came.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &a.status);
    // curl's buffer has the more exact text but can be empty. The text may quote the URL, hence
    // the removal of user and password.
    if (a.code != CURLE_OK)
      a.cause = without_userinfo(errbuf[0] ? errbuf : curl_easy_strerror(a.code));
    a.too_large = down.too_large;
    a.body = std::move(down.body);
    // Weak tags (W/) are dropped, since If-Match compares strongly and would not match them; so
    // are tags without quotes. An empty etag thus means that there is none to use in a
    // precondition.
    curl_header* etag = nullptr;
    if (a.status > 0 && curl_easy_header(curl, "ETag", 0, CURLH_HEADER, -1, &etag) == CURLHE_OK &&
        etag && etag->value && std::strncmp(etag->value, "W/", 2) != 0 && etag->value[0] == '"')
      a.etag = etag->value;
    curl_header* token = nullptr;
    if (a.status > 0 &&
        curl_easy_header(curl, "Lock-Token", 0, CURLH_HEADER, -1, &token) == CURLHE_OK && token &&
        token->value) {
      std::string_view v = token->value;
      const auto open = v.find('<');
      const auto close = v.rfind('>');
      // From "<urn:x>" comes "urn:x"; a token without brackets is taken whole. The brackets are
      // put back where the token is sent.
      a.lock_token =
          open != std::string_view::npos && close != std::string_view::npos && close > open
              ? std::string(v.substr(open + 1, close - open - 1))
              : std::string(v);
    }
    // Stays -1 when the server gave no length.
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
      a.length = length;
    // Set after failures too, so the values always belong to the last request.
    last_status = a.status;
    last_etag = a.etag;
    // The handle keeps no credential between requests.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    return a;
  }

  // The sentence for the page; the request line and the server's page are kept for the log.
  std::string status_text(const char* method, const std::string& url, const Answer& a) {
    // The URL is stripped of user and password before it is kept, and at most 300 bytes of the
    // page follow it.
    last_failure = std::string(method) + " " + without_userinfo(url) + " -> " +
                   std::to_string(a.status) + " " + std::string(reason_phrase(a.status));
    // the page of a refused login says nothing the status does not
    if (a.status != 401) last_failure += " " + lossy_text(a.body).substr(0, 300);
    return status_message(a.status);
  }

  // Sorts curl's many codes into three sentences; the exact cause goes to last_failure alone.
  std::string transport_text(const char* method, const std::string& url, const Answer& a) {
    last_failure = std::string(method) + " " + without_userinfo(url) + " failed: " + a.cause;
    switch (a.code) {
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY:
      case CURLE_COULDNT_CONNECT:
        return std::string(kCannotConnect);
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_SSL_CERTPROBLEM:
      case CURLE_SSL_CACERT_BADFILE:
      case CURLE_SSL_ISSUER_ERROR:
        return std::string(kUntrustedCertificate);
      // Everything not named above counts as a lost connection, timeouts included.
      default:
        return std::string(kConnectionLost);
    }
  }

  // The common rule of the operations without a body to read.
  Status finish(const char* method, const std::string& url, const Answer& a,
                bool (*accepted)(long)) {
    // With a broken transfer, a status of 300 or more is reported as the server's refusal, for
    // example a 413 sent halfway through an upload. Without one, even after a 2xx, it is a
    // transport failure.
    if (a.code != CURLE_OK) {
      // A server that refused while the body was still being sent has said why.
      if (a.status >= 300) return fail(status_text(method, url, a));
      return fail(transport_text(method, url, a));
    }
    if (accepted(a.status)) return ok_status();
    return fail(status_text(method, url, a));
  }
};

DavClient::DavClient(std::string authorization, const TransportLimits& limits)
    : impl_(std::make_unique<Impl>()) {
  global_init();
  // This can give null, which is why each request method tests the handle first.
  impl_->curl = curl_easy_init();
  impl_->authorization = std::move(authorization);
  impl_->limits = limits;
}

DavClient::~DavClient() {
  // Also closes the connections that were kept alive.
  if (impl_->curl) curl_easy_cleanup(impl_->curl);
  // The header value held the password.
  std::fill(impl_->authorization.begin(), impl_->authorization.end(), '\0');
}

Status DavClient::mkcol(const std::string& url) {
  if (!impl_->curl) return fail("MKCOL failed: the HTTP client could not be made");
  Answer a = impl_->perform("MKCOL", url, {}, nullptr, false);
  // WebDAV servers answer 405 when the collection already exists, so making a folder twice
  // succeeds. A missing parent gives 409 and fails.
  return impl_->finish("MKCOL", url, a, [](long s) { return s == 201 || s == 405; });
}

Status DavClient::put(const std::string& url, const Bytes& body, const char* content_type,
                      const Precondition& precondition) {
  // Passes a view, so the bytes are not copied.
  return put(url, std::string_view(reinterpret_cast<const char*>(body.data()), body.size()),
             content_type, precondition);
}

// If the precondition does not hold, the server answers 412 and this fails; last_status tells that
// case from others. After a success last_etag has the new version's tag if the server sent a
// strong one.
Status DavClient::put(const std::string& url, std::string_view body, const char* content_type,
                      const Precondition& precondition) {
  if (!impl_->curl) return fail("PUT failed: the HTTP client could not be made");
  Upload up{reinterpret_cast<const std::uint8_t*>(body.data()), body.size(), 0};
  std::vector<std::string> headers{std::string("Content-Type: ") + content_type};
  for (auto& h : precondition_headers(precondition)) headers.push_back(std::move(h));
  Answer a = impl_->perform("PUT", url, headers, &up, false);
  return impl_->finish("PUT", url, a, accepted_2xx);
}

// Reads a whole file. With sha256 given, write_body hashes each piece as it arrives, which saves a
// second pass over the data; the string is written only on success.
Result<Bytes> DavClient::get(const std::string& url, std::string* sha256) {
  if (!impl_->curl) return fail("GET failed: the HTTP client could not be made");
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> digest(nullptr, EVP_MD_CTX_free);
  if (sha256) {
    digest.reset(EVP_MD_CTX_new());
    // Prepared before the request, so a missing digest fails without a download.
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1)
      return fail("GET failed: SHA-256 is not available");
  }
  Answer a = impl_->perform("GET", url, {}, nullptr, true, digest.get());
  // Must come first: our own abort also shows as a curl error with a 2xx status, and the next test
  // would call it a lost connection. The shift turns bytes into MB: 536870912 >> 20 is 512.
  if (a.too_large)
    return fail("La copia del servidor es mayor de " +
                std::to_string(impl_->limits.max_body_bytes >> 20) + " MB: no se puede descargar.");
  if (a.code != CURLE_OK && a.status < 300) return fail(impl_->transport_text("GET", url, a));
  // A fixed text, so a caller can tell a missing file from other failures. last_failure is not
  // touched here.
  if (a.status == 404) return fail(std::string(kNotFound));
  if (a.code == CURLE_OK && accepted_2xx(a.status)) {
    if (sha256) {
      unsigned char md[EVP_MAX_MD_SIZE];
      unsigned int length = 0;
      if (EVP_DigestFinal_ex(digest.get(), md, &length) != 1)
        return fail("GET failed: SHA-256 is not available");
      static const char* hex = "0123456789abcdef";
      sha256->clear();
      // Two lower-case digits per byte, high half first: 0xa7 gives "a7", and the 32 bytes of a
      // SHA-256 give 64 digits.
      for (unsigned int i = 0; i < length; ++i) {
        *sha256 += hex[md[i] >> 4];
        *sha256 += hex[md[i] & 15];
      }
    }
    return std::move(a.body);
  }
  return fail(impl_->status_text("GET", url, a));
}

Status DavClient::remove(const std::string& url, const Precondition& precondition) {
  if (!impl_->curl) return fail("DELETE failed: the HTTP client could not be made");
  Answer a = impl_->perform("DELETE", url, precondition_headers(precondition), nullptr, false);
  // A 404 counts as success: the file is gone, which is what was asked for.
  return impl_->finish("DELETE", url, a, [](long s) { return accepted_2xx(s) || s == 404; });
}

Status DavClient::move(const std::string& from, const std::string& to) {
  if (!impl_->curl) return fail("MOVE failed: the HTTP client could not be made");
  // Overwrite: T lets the move replace a file already at the target. A MOVE is not repeated after
  // a broken connection, as the first one may have been carried out.
  Answer a = impl_->perform("MOVE", from, {"Destination: " + to, "Overwrite: T"}, nullptr, false);
  return impl_->finish("MOVE", from, a, accepted_2xx);
}

// Gives the last path segment of each entry the server lists. Depth 1 covers the collection itself
// as well, so callers must expect its own name among them.
Result<std::vector<std::string>> DavClient::list(const std::string& collection_url) {
  if (!impl_->curl) return fail("PROPFIND failed: the HTTP client could not be made");
  static constexpr std::string_view kAsk =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
      "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:resourcetype/></D:prop></D:propfind>";
  Upload up{reinterpret_cast<const std::uint8_t*>(kAsk.data()), kAsk.size(), 0};
  Answer a =
      impl_->perform("PROPFIND", collection_url,
                     {"Depth: 1", "Content-Type: application/xml; charset=utf-8"}, &up, true);
  if (a.code != CURLE_OK && a.status < 300)
    return fail(impl_->transport_text("PROPFIND", collection_url, a));
  if (a.status != 207) return fail(impl_->status_text("PROPFIND", collection_url, a));
  const std::string xml(reinterpret_cast<const char*>(a.body.data()), a.body.size());
  // Accepts any namespace prefix or none, in either case, and leaves out white space around the
  // path.
  static const std::regex href("<(?:[A-Za-z_][\\w.-]*:)?href>\\s*([^<]*?)\\s*</",
                               std::regex::icase);
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), href); it != std::sregex_iterator();
       ++it) {
    std::string path = (*it)[1].str();
    while (!path.empty() && path.back() == '/') path.pop_back();
    // The path is split before it is decoded, so an encoded slash inside a name does not cut it:
    // "/dav/p/a%20b/" has lost its last slash above, gives "a%20b" here and "a b" once decoded.
    const std::size_t slash = path.rfind('/');
    names.push_back(percent_decode(slash == std::string::npos ? path : path.substr(slash + 1)));
  }
  return names;
}

Result<bool> DavClient::exists(const std::string& url) {
  if (!impl_->curl) return fail("PROPFIND failed: the HTTP client could not be made");
  Answer a = impl_->perform("PROPFIND", url, {"Depth: 0"}, nullptr, false);
  if (a.code != CURLE_OK && a.status < 300) return fail(impl_->transport_text("PROPFIND", url, a));
  // Only a 404 answers no. Other refusals are errors, so false means that the server itself said
  // the resource is missing.
  if (a.status == 404) return false;
  if (a.status == 207 || accepted_2xx(a.status)) return true;
  return fail(impl_->status_text("PROPFIND", url, a));
}

Result<DavFileInfo> DavClient::head(const std::string& url) {
  if (!impl_->curl) return fail("HEAD failed: the HTTP client could not be made");
  Answer a = impl_->perform("HEAD", url, {}, nullptr, false, nullptr, true);
  if (a.code != CURLE_OK) return fail(impl_->transport_text("HEAD", url, a));
  if (!accepted_2xx(a.status)) return fail(impl_->status_text("HEAD", url, a));
  // The length is -1 and the ETag empty where the server did not give a usable one.
  return DavFileInfo{a.length, a.etag};
}

// Asks for an exclusive write lock on this one resource and returns its token without brackets.
// The owner text goes into the XML as it is, so it must already be valid there.
Result<std::string> DavClient::lock(const std::string& url, long timeout_seconds,
                                    std::string_view owner) {
  if (!impl_->curl) return fail("LOCK failed: the HTTP client could not be made");
  std::string ask =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
      "<D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/></D:lockscope>"
      "<D:locktype><D:write/></D:locktype><D:owner>";
  ask.append(owner);
  ask.append("</D:owner></D:lockinfo>");
  Upload up{reinterpret_cast<const std::uint8_t*>(ask.data()), ask.size(), 0};
  Answer a = impl_->perform("LOCK", url,
                            {"Depth: 0", "Timeout: Second-" + std::to_string(timeout_seconds),
                             "Content-Type: application/xml; charset=utf-8"},
                            &up, false);
  if (a.code != CURLE_OK && a.status < 300) return fail(impl_->transport_text("LOCK", url, a));
  // A success status without a token is still a failure, because such a lock could be neither
  // refreshed nor released.
  if (accepted_2xx(a.status) && !a.lock_token.empty()) return a.lock_token;
  return fail(impl_->status_text("LOCK", url, a));
}

// Any failure gives an empty list, so an empty result does not prove that the resource is
// unlocked.
std::vector<ActiveLock> DavClient::active_locks(const std::string& url) {
  if (!impl_->curl) return {};
  static constexpr std::string_view kAsk =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
      "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:lockdiscovery/></D:prop></D:propfind>";
  Upload up{reinterpret_cast<const std::uint8_t*>(kAsk.data()), kAsk.size(), 0};
  Answer a = impl_->perform(
      "PROPFIND", url, {"Depth: 0", "Content-Type: application/xml; charset=utf-8"}, &up, true);
  if (a.code != CURLE_OK || a.status != 207) return {};
  const std::string xml(reinterpret_cast<const char*>(a.body.data()), a.body.size());
  // [\s\S] also matches line breaks, which a dot does not, and the lazy repeat ends each block at
  // its first closing tag.
  static const std::regex active(
      "<(?:[A-Za-z_][\\w.-]*:)?activelock>([\\s\\S]*?)</(?:[A-Za-z_][\\w.-]*:)?activelock>",
      std::regex::icase);
  // Anchored on locktoken, since a block can hold other href elements, in its owner or its lock
  // root.
  static const std::regex token(
      "<(?:[A-Za-z_][\\w.-]*:)?locktoken>\\s*<(?:[A-Za-z_][\\w.-]*:)?href>\\s*([^<\\s]+)",
      std::regex::icase);
  static const std::regex owner(
      "<(?:[A-Za-z_][\\w.-]*:)?owner>([\\s\\S]*?)</(?:[A-Za-z_][\\w.-]*:)?owner>",
      std::regex::icase);
  std::vector<ActiveLock> out;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), active); it != std::sregex_iterator();
       ++it) {
    const std::string block = (*it)[1].str();
    std::smatch m;
    // A lock without a readable token is left out, as nothing could be done with it.
    if (!std::regex_search(block, m, token)) continue;
    ActiveLock lock{m[1].str(), {}};
    if (std::regex_search(block, m, owner)) lock.owner = m[1].str();
    out.push_back(std::move(lock));
  }
  return out;
}

// The owner is searched for inside the server's text, which may wrap it in markup, so it must be
// distinctive enough not to occur in another's.
std::string DavClient::lock_owned_by(const std::string& url, std::string_view owner) {
  // An empty text would be found in every lock and pass a stranger's off as ours.
  if (owner.empty()) return {};
  for (const auto& lock : active_locks(url))
    if (lock.owner.find(owner) != std::string::npos) return lock.token;
  return {};
}

// Gives the DAV header's value, such as "1,2", where class 2 stands for locking; it is empty when
// a good answer had no such header.
Result<std::string> DavClient::compliance(const std::string& url) {
  if (!impl_->curl) return fail("OPTIONS failed: the HTTP client could not be made");
  HeadersOnly headers;
  Answer a = impl_->perform("OPTIONS", url, {}, nullptr, false, nullptr, false, &headers);
  // read_header stops the transfer once the headers are in, so an error code is expected then and
  // counts only when done was not set.
  if (!headers.done && a.code != CURLE_OK) return fail(impl_->transport_text("OPTIONS", url, a));
  if (!accepted_2xx(headers.status)) {
    a.status = headers.status;
    return fail(impl_->status_text("OPTIONS", url, a));
  }
  return headers.dav;
}

// A LOCK without a body that names the token in If renews that lock and does not create another.
Status DavClient::refresh_lock(const std::string& url, const std::string& token,
                               long timeout_seconds) {
  if (!impl_->curl) return fail("LOCK failed: the HTTP client could not be made");
  Answer a = impl_->perform(
      "LOCK", url, {"If: (<" + token + ">)", "Timeout: Second-" + std::to_string(timeout_seconds)},
      nullptr, false);
  return impl_->finish("LOCK", url, a, accepted_2xx);
}

Status DavClient::unlock(const std::string& url, const std::string& token) {
  if (!impl_->curl) return fail("UNLOCK failed: the HTTP client could not be made");
  Answer a = impl_->perform("UNLOCK", url, {"Lock-Token: <" + token + ">"}, nullptr, false);
  return impl_->finish("UNLOCK", url, a, accepted_2xx);
}

long DavClient::last_status() const { return impl_->last_status; }
// The reference is good while the client lives, but its text changes with the next failure.
const std::string& DavClient::last_failure() const { return impl_->last_failure; }
const std::string& DavClient::last_etag() const { return impl_->last_etag; }

std::string status_message(long status) {
  const std::string code = "(" + std::to_string(status) + ")";
  switch (status) {
    case 401:
      return std::string(kBadCredentials);
    case 403:
      return "El servidor WebDAV no deja escribir en esta carpeta " + code +
             ": revisa los permisos del usuario.";
    case 404:
    // WebDAV uses 409 for a missing parent folder, so it gets the same advice as 404.
    case 409:
      return "El servidor WebDAV no encuentra la carpeta " + code + ": revisa la dirección WebDAV.";
    case 405:
    case 501:
      return "El servidor WebDAV no admite esta operación " + code +
             ": comprueba que WebDAV esté activado y con escritura en esta carpeta.";
    case 413:
      return "El servidor WebDAV no acepta un archivo tan grande " + code +
             ": sube su límite de tamaño.";
    case 423:
      return std::string(kAnotherDeviceSyncing);
    case 507:
      return "El servidor WebDAV no tiene espacio " + code +
             ": libera espacio en el servidor y vuelve a intentarlo.";
    default:
      // Reached by the server errors without a sentence of their own; 501 and 507 have been
      // handled above.
      if (status >= 500)
        return "El servidor WebDAV respondió con un error " + code +
               ": revisa su registro y vuelve a intentarlo.";
      return "El servidor WebDAV rechazó la petición " + code + ": vuelve a intentarlo.";
  }
}

std::string basic_authorization(std::string_view user, std::string_view pass) {
  std::string pair;
  // Room for both parts and the colon up front, so the appends do not move the text and leave
  // pieces of the password in freed memory.
  pair.reserve(user.size() + pass.size() + 1);
  pair.append(user).append(":").append(pass);
  // Base64 of user, colon and password: "a" and "b" give "Basic YTpi".
  std::string value =
      "Basic " + base64_encode(reinterpret_cast<const std::uint8_t*>(pair.data()), pair.size());
  std::fill(pair.begin(), pair.end(), '\0');
  return value;
}

// Leaves exactly one slash at the joint: "dav/" and "/p" give "dav/p". An empty path leaves the
// base with a slash at its end.
std::string join_base(std::string_view base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::string out(base);
  out += '/';
  out += path;
  return out;
}

// Removes user and password from each URL inside a longer text, such as an error message: after
// the scheme, "u:p@h/f" becomes "h/f". Text without "://" comes back unchanged.
std::string without_userinfo(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t scheme = text.find("://", i);
    if (scheme == std::string_view::npos) break;
    const std::size_t start = scheme + 3;
    // The host part ends at a slash, question mark or hash, or at a space or quote, where a URL
    // inside a sentence stops.
    std::size_t end = text.find_first_of("/?# \t\r\n\"'", start);
    if (end == std::string_view::npos) end = text.size();
    // The last @ is the one that counts, so a password containing one goes as a whole: "u:a@b@h"
    // leaves "h".
    const std::size_t at = text.substr(start, end - start).rfind('@');
    out.append(text.substr(i, start - i));
    if (at != std::string_view::npos) {
      out.append(text.substr(start + at + 1, end - start - at - 1));
    } else {
      out.append(text.substr(start, end - start));
    }
    i = end;
  }
  out.append(text.substr(std::min(i, text.size())));
  return out;
}

// Gives the phrase from the number alone, for the log line in status_text; what the server wrote
// there is not used. Numbers outside the list, 0 included, get the text at the end.
std::string_view reason_phrase(long status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return "<unknown status code>";
  }
}

}  // namespace varnelo
