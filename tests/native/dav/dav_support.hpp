#pragma once
// The sync engine against the test WebDAV server (tests/webdav/serve.mjs) through its fault
// proxy: VARNELO_DAV_URL (the proxy), VARNELO_DAV_ROOT (the server's files), for HTTPS
// VARNELO_DAV_HTTPS_URL and VARNELO_DAV_CA, VARNELO_DAV_SERVER (which server: lighttpd or
// apache) and VARNELO_DAV_SERVER_PID (its process group, for the test that kills it).
#include <curl/curl.h>

#include <atomic>
#include <cstdlib>
#include <regex>

#include "../test_support.hpp"
#include "sync/sync.hpp"

namespace varnelo::testing {

inline std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

inline const char* kClientA = "aaaaaaaa-1111-4111-8111-111111111111";
inline const char* kClientB = "bbbbbbbb-2222-4222-8222-222222222222";

// A plain HTTP call for the proxy's control paths.
inline std::string http_call(const std::string& method, const std::string& url,
                             const std::string& body = "") {
  CURL* c = curl_easy_init();
  std::string out;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  if (!body.empty()) curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(
      c, CURLOPT_WRITEFUNCTION, +[](char* p, std::size_t s, std::size_t n, void* u) {
        static_cast<std::string*>(u)->append(p, s * n);
        return s * n;
      });
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &out);
  curl_easy_perform(c);
  curl_easy_cleanup(c);
  return out;
}

// Lets go every WebDAV lock the server names on `url` (as its time running out would).
inline void expire_server_locks(const std::string& url) {
  CURL* c = curl_easy_init();
  std::string out;
  const std::string ask =
      "<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\"><D:prop><D:lockdiscovery/></D:prop>"
      "</D:propfind>";
  curl_slist* headers = curl_slist_append(nullptr, "Depth: 0");
  headers = curl_slist_append(headers, "Content-Type: application/xml; charset=utf-8");
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_USERPWD, "demo:demo");
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PROPFIND");
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, ask.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(
      c, CURLOPT_WRITEFUNCTION, +[](char* p, std::size_t s, std::size_t n, void* u) {
        static_cast<std::string*>(u)->append(p, s * n);
        return s * n;
      });
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &out);
  curl_easy_perform(c);
  curl_easy_cleanup(c);
  curl_slist_free_all(headers);
  static const std::regex token("locktoken>\\s*<(?:[A-Za-z]+:)?href>\\s*([^<\\s]+)");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), token); it != std::sregex_iterator();
       ++it) {
    CURL* u = curl_easy_init();
    const std::string line = "Lock-Token: <" + (*it)[1].str() + ">";
    curl_slist* h = curl_slist_append(nullptr, line.c_str());
    curl_easy_setopt(u, CURLOPT_URL, url.c_str());
    curl_easy_setopt(u, CURLOPT_USERPWD, "demo:demo");
    curl_easy_setopt(u, CURLOPT_CUSTOMREQUEST, "UNLOCK");
    curl_easy_setopt(u, CURLOPT_HTTPHEADER, h);
    curl_easy_setopt(u, CURLOPT_NOBODY, 1L);
    curl_easy_perform(u);
    curl_easy_cleanup(u);
    curl_slist_free_all(h);
  }
}

class DavTest : public ::testing::Test {
 protected:
  void SetUp() override {
    url_ = env_or_empty("VARNELO_DAV_URL");
    root_ = env_or_empty("VARNELO_DAV_ROOT");
    if (url_.empty() || root_.empty()) GTEST_FAIL() << "run through tests/webdav/suite.sh";
    static std::atomic<int> counter{0};
    slug_ = "t" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    folder_ = dir_ / "project";
    fs::create_directories(folder_);
    write_text(folder_ / "project.json", "{}");
    clear_rules();
    clear_log();
  }
  void TearDown() override { clear_rules(); }

  void rule(const json& r) { http_call("POST", url_ + "/__proxy/rules", r.dump()); }
  void clear_rules() { http_call("DELETE", url_ + "/__proxy/rules"); }
  void clear_log() { http_call("DELETE", url_ + "/__proxy/log"); }
  json proxy_log() { return json::parse(http_call("GET", url_ + "/__proxy/log")); }
  // "METHOD path-below-the-project" for each logged request.
  std::vector<std::string> requests() {
    std::vector<std::string> out;
    const std::string project = "/VarneloSync/" + slug_;
    for (const auto& e : proxy_log()) {
      std::string path = e["path"];
      if (path.rfind(project, 0) == 0) path = "~" + path.substr(project.size());
      out.push_back(e["method"].get<std::string>() + " " + path);
    }
    return out;
  }

  // requests() without what only some servers make a run send: the read-back of an upload
  // whose ETag proves nothing, and the emptied claim and UNLOCK after a DELETE the server
  // refused under the lock's token.
  std::vector<std::string> requests_on_any_server() {
    std::vector<std::string> out;
    for (const auto& r : requests()) {
      if (r == "GET ~/db.sqlite" && !out.empty() && out.back() == "HEAD ~/db.sqlite") continue;
      const bool after_release = !out.empty() && (out.back() == "DELETE ~/sync/lock.json" ||
                                                  out.back() == "PUT ~/sync/lock.json (release)");
      if (after_release && r == "PUT ~/sync/lock.json") {
        out.push_back("PUT ~/sync/lock.json (release)");
        continue;
      }
      if (after_release && r == "UNLOCK ~/sync/lock.json") continue;
      out.push_back(r);
    }
    out.erase(std::remove(out.begin(), out.end(), "PUT ~/sync/lock.json (release)"), out.end());
    return out;
  }

  WebDavSyncArgs args(const std::string& mode, const Bytes& db, bool force = false,
                      const char* client = kClientA, const fs::path* folder = nullptr) {
    WebDavSyncArgs a;
    a.mode = mode;
    a.url = url_ + "/";
    a.user = "demo";
    a.pass = "demo";
    a.slug = slug_;
    a.project_path = (folder ? *folder : folder_).string();
    a.client_id = client;
    a.force = force;
    a.local_db = db;
    return a;
  }

  WebDavSyncResponse run(WebDavSyncArgs a, const SyncEngineOptions& options = {}) {
    auto r = run_webdav_sync(std::move(a), options);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? std::move(*r) : WebDavSyncResponse{};
  }

  fs::path server(const std::string& rel) const {
    return fs::path(root_) / "VarneloSync" / slug_ / rel;
  }
  std::optional<SyncState> server_state() const {
    auto text = read_file(server("sync/state.json"));
    if (!text) return std::nullopt;
    return read_sync_state(
        std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
  }
  // The server holds `db` as written by client `client` (another installation's upload).
  void put_on_server(const Bytes& db, const char* client = kClientB) {
    fs::create_directories(server("sync"));
    write_bytes(server("db.sqlite"), db);
    write_text(server("sync/state.json"), compact_json(SyncState{1, 1, sha256_hex(db), client}));
  }
  void set_local_state(const Bytes& db) {
    ASSERT_TRUE(
        write_state_file(folder_ / "sync" / "state.json", SyncState{1, 1, sha256_hex(db), kClientA})
            .ok());
  }
  std::optional<SyncState> local_state() const {
    return read_state_file(folder_ / "sync" / "state.json");
  }
  Bytes local_db() const { return read_bytes(folder_ / "db.sqlite"); }

  // A lock record is left in sync/lock.json (an emptied one, where the server refuses a
  // DELETE under the lock's token, claims nothing).
  bool claim_left() const {
    return fs::exists(server("sync/lock.json")) && fs::file_size(server("sync/lock.json")) > 0;
  }

  // The server is whole: its database hashes to what its state names.
  void expect_server_whole() {
    auto state = server_state();
    if (!state) return;
    EXPECT_EQ(sha256_hex(read_bytes(server("db.sqlite"))), state->sha256)
        << "server db and state disagree";
  }

  ScratchDir dir_;
  std::string url_, root_, slug_;
  fs::path folder_;
};

}  // namespace varnelo::testing
