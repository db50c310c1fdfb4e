// The sync records, their strict readers, the argument decoder's texts, the answer's form
// and the small transport and file helpers.
#include "sync/sync.hpp"
#include "test_support.hpp"

namespace varnelo::testing {
namespace {

const char* kId = "0b9c2f4e-7a1d-4e2b-9c3f-5d6e7f8a9b0c";

json good_record() {
  return {{"mode", "up"},
          {"url", "https://dav.example/x"},
          {"user", "u"},
          {"pass", "p"},
          {"slug", "s"},
          {"projectPath", "/tmp/p"},
          {"clientId", kId},
          {"force", false},
          {"localDbBase64", "U1FMaXRl"}};
}

std::string decode_error(const std::string& text) {
  std::string copy = text;
  auto r = decode_webdav_sync_args(std::move(copy));
  EXPECT_FALSE(r.ok()) << text;
  return r.ok() ? std::string() : r.error();
}

TEST(SyncArgs, DecoderTexts) {
  const std::string prefix = "invalid args `args` for command `webdav_sync`: ";
  json array =
      json::array({"up", "https://dav.example/x", "u", "p", "s", "/tmp/p", kId, false, "U1FMaXRl"});
  json eight = array;
  eight.erase(eight.end() - 1);
  json ten = array;
  ten.push_back("extra");
  json force_text = good_record();
  force_text["force"] = "true";
  json force_zero = good_record();
  force_zero["force"] = 0;
  json url_null = good_record();
  url_null["url"] = nullptr;
  json no_slug = good_record();
  no_slug.erase("slug");
  std::string duplicate = good_record().dump();
  duplicate.insert(1, "\"mode\":\"down\",");

  struct Case {
    std::string text;
    std::string cause;
  } cases[] = {
      {good_record().dump(), "command webdav_sync missing required key args"},
      {"{}", "command webdav_sync missing required key args"},
      {json{{"args", eight}}.dump(),
       "invalid length 8, expected struct WebDavSyncArgs with 9 elements"},
      {json{{"args", ten}}.dump(), "invalid length 10, expected fewer elements in array"},
      {json{{"args", force_text}}.dump(), "invalid type: string \"true\", expected a boolean"},
      {json{{"args", force_zero}}.dump(), "invalid type: integer `0`, expected a boolean"},
      {json{{"args", url_null}}.dump(), "invalid type: null, expected a string"},
      {json{{"args", no_slug}}.dump(), "missing field `slug`"},
      {"{\"args\":" + duplicate + "}", "duplicate field `mode`"},
      {"{\"args\":null}", "invalid type: null, expected struct WebDavSyncArgs"},
      {"{\"args\":\"x\"}", "invalid type: string \"x\", expected struct WebDavSyncArgs"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_error(c.text), prefix + c.cause) << c.text;
}

TEST(SyncArgs, ObjectAndArrayFormsReadAlike) {
  json array =
      json::array({"up", "https://dav.example/x", "u", "p", "s", "/tmp/p", kId, true, "U1FMaXRl"});
  json object = good_record();
  object["force"] = true;
  object["unlisted"] = {{"deep", 1}};
  for (const json& record : {json(array), object}) {
    auto r = decode_webdav_sync_args(json{{"args", record}, {"other", 1}}.dump());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->mode, "up");
    EXPECT_EQ(r->client_id, kId);
    EXPECT_TRUE(r->force);
    EXPECT_EQ(std::string(r->local_db.begin(), r->local_db.end()), "SQLite");
    EXPECT_FALSE(r->local_db_error);
  }
}

TEST(SyncArgs, BadBase64IsKeptAsTheDecodersCause) {
  for (const char* b64 : {"U1FMaXRlIA", "U1FM aXRl", "U1FMaXRl\n"}) {
    json record = good_record();
    record["localDbBase64"] = b64;
    auto r = decode_webdav_sync_args(json{{"args", record}}.dump());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->local_db_error) << b64;
  }
}

TEST(SyncRecords, StateReader) {
  const std::string good =
      R"({"version":1,"lastModified":1700000000000,"sha256":"ab","clientId":"c"})";
  EXPECT_TRUE(read_sync_state(good));
  EXPECT_TRUE(read_sync_state(
      R"({"extra":[1,2],"version":1,"lastModified":-5,"sha256":"ab","clientId":"c"})"));
  EXPECT_TRUE(read_sync_state(R"([1,1700000000000,"ab","c"])"));
  const char* bad[] = {
      R"({"version":1,"lastModified":1,"sha256":"ab"})",
      R"({"version":1.5,"lastModified":1,"sha256":"ab","clientId":"c"})",
      R"({"version":"1","lastModified":1,"sha256":"ab","clientId":"c"})",
      R"({"version":-1,"lastModified":1,"sha256":"ab","clientId":"c"})",
      R"({"version":4294967296,"lastModified":1,"sha256":"ab","clientId":"c"})",
      R"({"version":1,"lastModified":9223372036854775808,"sha256":"ab","clientId":"c"})",
      R"({"version":1,"lastModified":1.0,"sha256":"ab","clientId":"c"})",
      R"({"version":1,"version":1,"lastModified":1,"sha256":"ab","clientId":"c"})",
      R"([1,1,"ab"])",
      R"([1,1,"ab","c","d"])",
      R"({"version":1,"lastModified":1,"sha256":"ab","clientId":"c"} x)",
      "",
      "{}",
      "null",
      "not json",
  };
  for (const char* text : bad) EXPECT_FALSE(read_sync_state(text)) << text;
  auto s = read_sync_state(good);
  EXPECT_EQ(compact_json(*s), good);
}

TEST(SyncRecords, LockReader) {
  auto lock = read_sync_lock(R"({"clientId":"c","version":1,"expiresAt":120001,"createdAt":1})");
  ASSERT_TRUE(lock);
  EXPECT_EQ(lock->expires_at, 120001);
  EXPECT_EQ(compact_json(*lock),
            R"({"version":1,"clientId":"c","createdAt":1,"expiresAt":120001})");
  EXPECT_TRUE(read_sync_lock(R"([1,"c",1,2])"));
  EXPECT_FALSE(read_sync_lock(R"({"version":1,"clientId":"c","createdAt":1})"));
  EXPECT_FALSE(read_sync_lock("{not json"));
  EXPECT_FALSE(read_sync_lock(R"({"version":1,"clientId":7,"createdAt":1,"expiresAt":2})"));
}

TEST(SyncRecords, ResponseKeepsOrderAndNulls) {
  WebDavSyncResponse empty;
  EXPECT_EQ(
      encode_response(empty),
      R"({"success":false,"error":null,"conflict":false,"remoteState":null,"localState":null,)"
      R"("conflictPaths":null,"dbBase64":null,"applied":null,"serverLocks":null})");
  WebDavSyncResponse full;
  full.success = true;
  full.remote_state = SyncState{1, 5, "ab", "c"};
  full.conflict_paths = ConflictPaths{std::nullopt, "/p/sync/conflicts/remote-5-ab.sqlite"};
  full.db = Bytes{'S', 'Q', 'L'};
  full.applied = true;
  full.server_locks = false;
  EXPECT_EQ(
      encode_response(full),
      R"({"success":true,"error":null,"conflict":false,)"
      R"("remoteState":{"clientId":"c","lastModified":5,"sha256":"ab","version":1},)"
      R"("localState":null,"conflictPaths":{"remoteCopy":"/p/sync/conflicts/remote-5-ab.sqlite"},)"
      R"("dbBase64":"U1FM","applied":true,"serverLocks":false})");
}

TEST(SyncTransport, JoinBaseAndReasonPhrases) {
  EXPECT_EQ(join_base("https://h/dav///", "//VarneloSync"), "https://h/dav/VarneloSync");
  EXPECT_EQ(join_base("", "a"), "/a");
  EXPECT_EQ(join_base("https://h/a/", "b/c/"), "https://h/a/b/c/");
  EXPECT_EQ(remote_layout("https://h/d", "p").state, "https://h/d/VarneloSync/p/sync/state.json");
  EXPECT_EQ(remote_layout("https://h/d", "p").database, "https://h/d/VarneloSync/p/db.sqlite");
  const std::pair<long, const char*> phrases[] = {{403, "Forbidden"},
                                                  {409, "Conflict"},
                                                  {412, "Precondition Failed"},
                                                  {423, "Locked"},
                                                  {507, "Insufficient Storage"},
                                                  {401, "Unauthorized"},
                                                  {299, "<unknown status code>"}};
  for (const auto& [status, phrase] : phrases) EXPECT_EQ(reason_phrase(status), phrase) << status;
}

TEST(SyncTransport, AuthorizationAndUrlRules) {
  EXPECT_EQ(basic_authorization("", ""), "Basic Og==");
  // UTF-8 bytes, as given.
  EXPECT_EQ(basic_authorization("ñ", "€"),
            "Basic " + base64_encode(Bytes{0xc3, 0xb1, ':', 0xe2, 0x82, 0xac}));
  EXPECT_EQ(without_userinfo("GET https://me:secret@h/x -> 401"), "GET https://h/x -> 401");
  EXPECT_EQ(without_userinfo("PUT failed: http://a@b:1/c and https://x:y@z"),
            "PUT failed: http://b:1/c and https://z");
  const std::pair<const char*, bool> urls[] = {{"https://dav.example/remote.php", true},
                                               {"HTTPS://dav.example", true},
                                               {"http://127.0.0.1:8080/dav", true},
                                               {"http://localhost/dav", true},
                                               {"http://[::1]:1/", true},
                                               {"http://127.1.2.3", true},
                                               {"http://dav.example/", false},
                                               {"http://127.0.0.1.evil.example/", false},
                                               {"http://user:pw@dav.example/", false},
                                               {"ftp://h/", false},
                                               {"https://", false},
                                               {"file:///etc/passwd", false}};
  for (const auto& [url, ok] : urls) EXPECT_EQ(allowed_webdav_url(url), ok) << url;
  EXPECT_TRUE(is_canonical_uuid(kId));
  EXPECT_FALSE(is_canonical_uuid("0B9C2F4E-7A1D-4E2B-9C3F-5D6E7F8A9B0C"));
  EXPECT_FALSE(is_canonical_uuid("../../x"));
}

TEST(SyncFiles, DigestAndStateFile) {
  EXPECT_EQ(sha256_hex(Bytes{}),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  ScratchDir dir;
  const fs::path state = dir / "sync" / "state.json";
  EXPECT_FALSE(read_state_file(state));  // missing
  ASSERT_TRUE(write_state_file(state, SyncState{1, 42, "ab", "c"}).ok());
  EXPECT_EQ(read_text(state),
            "{\n  \"version\": 1,\n  \"lastModified\": 42,\n  \"sha256\": \"ab\",\n  \"clientId\": "
            "\"c\"\n}");
  EXPECT_EQ(mode_of(state), 0600u);
  EXPECT_EQ(read_state_file(state)->last_modified, 42);
  for (const char* text : {"", "{}", "\xff\xfe"}) {
    write_text(state, text);
    EXPECT_FALSE(read_state_file(state)) << text;
  }
  // A deleted sync folder is made again; a file where it should be is the error.
  fs::remove_all(dir / "sync");
  EXPECT_TRUE(write_state_file(state, SyncState{1, 1, "a", "c"}).ok());
  EXPECT_EQ(mode_of(dir / "sync"), 0700u);
  fs::remove_all(dir / "sync");
  write_text(dir / "sync", "not a folder");
  auto blocked = write_state_file(state, SyncState{1, 1, "a", "c"});
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().rfind("Failed creating dir " + (dir / "sync").string() + ": ", 0), 0u)
      << blocked.error();
}

TEST(SyncCommand, RefusesBeforeAnyRequest) {
  // An address nothing listens on: an answer that reached the network would say so.
  ScratchDir dir;
  write_text(dir / "project.json", "{}");
  const std::string db = base64_encode(fake_db(64));
  auto answer = [&](json record) {
    json full = good_record();
    full["url"] = "http://127.0.0.1:9/dav";
    full["projectPath"] = dir.str();
    full["localDbBase64"] = db;
    for (auto& [k, v] : record.items()) full[k] = v;
    auto r = webdav_sync_command(json{{"args", full}}.dump());
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? json::parse(*r) : json();
  };
  const std::pair<json, std::string> cases[] = {
      {{{"slug", "   "}}, "Missing slug"},
      {{{"url", " /// "}},
       "Falta la direcci\xc3\xb3n WebDAV: escr\xc3\xad"
       "bela en la pesta\xc3\xb1"
       "a de sincronizaci\xc3\xb3n."},
      {{{"slug", "../etc"}}, "Invalid slug: use 1 to 60 of a-z, 0-9, '-' and '_'"},
      {{{"slug", std::string(61, 'a')}}, "Invalid slug: use 1 to 60 of a-z, 0-9, '-' and '_'"},
      {{{"url", "http://dav.example/"}},
       "La direcci\xc3\xb3n WebDAV debe empezar por https:// (http:// solo hacia este equipo)."},
      {{{"clientId", "x/../y"}}, "Invalid client id: expected a canonical UUID"},
      {{{"projectPath", "relative/dir"}}, "Invalid path: relative/dir"},
      {{{"projectPath", "/nonexistent-folder-x"}}, "Not a project folder: project.json is missing"},
      {{{"localDbBase64", "U1FMaXRlIA"}}, "Invalid local DB base64: Invalid padding"},
      {{{"localDbBase64", "bm90IHNxbGl0ZQ=="}},
       "Refusing to write: db.sqlite is not valid SQLite bytes"},
  };
  for (const auto& [record, error] : cases) {
    json r = answer(record);
    EXPECT_EQ(r["error"], error) << record.dump();
    EXPECT_EQ(r["success"], false);
    EXPECT_TRUE(r["applied"].is_null());
  }
  fs::create_directory_symlink("/tmp", dir / "sync");
  EXPECT_EQ(answer({})["error"], "Refusing project folder: sync is a symbolic link");
  EXPECT_FALSE(fs::exists(dir / "db.sqlite"));
}

TEST(DavAddress, TypedAddressesBecomeRequestBases) {
  const struct {
    const char* typed;
    const char* base;
    const char* folder;
    const char* user;
    const char* pass;
  } cases[] = {
      {"https://h.example/dav/Mis copias", "https://h.example/dav/Mis%20copias", "/dav/Mis copias",
       "", ""},
      {"https://h.example/A\xc3\xb1o", "https://h.example/A%C3%B1o", "/A\xc3\xb1o", "", ""},
      {"https://h.example/50% menos/", "https://h.example/50%25%20menos", "/50% menos", "", ""},
      {"https://h.example/n%C3%BAm%20%231", "https://h.example/n%C3%BAm%20%231", "/n\xc3\xbam #1",
       "", ""},
      {"https://h.example", "https://h.example", "/", "", ""},
      {"https://ana:cl%C3%A1ve%40x@h.example:8443/d", "https://h.example:8443/d", "/d", "ana",
       "cl\xc3\xa1ve@x"},
      {"https://ana@h.example/", "https://h.example", "/", "ana", ""},
  };
  for (const auto& c : cases) {
    auto a = parse_dav_address(c.typed);
    ASSERT_TRUE(a.ok()) << c.typed;
    EXPECT_EQ(a->base, c.base);
    EXPECT_EQ(a->folder, c.folder);
    EXPECT_EQ(a->user, c.user);
    EXPECT_EQ(a->pass, c.pass);
  }
  for (const char* raw : {"https://h.example/a?b", "https://h.example/a#b", "https://u:p#@h/"}) {
    auto a = parse_dav_address(raw);
    ASSERT_FALSE(a.ok()) << raw;
    EXPECT_NE(a.error().find("%3F y %23"), std::string::npos);
  }
  EXPECT_EQ(encode_segment("db.sqlite.uploading.a-b_c~"), "db.sqlite.uploading.a-b_c~");
  EXPECT_EQ(encode_segment("a b#%/\xc3\xb1"), "a%20b%23%25%2F%C3%B1");
}

// The one origin the window lets the page reach without CORS, and the addresses it refuses.
TEST(DavAddress, SyncServerPatternNamesOneOrigin) {
  const struct {
    const char* url;
    const char* pattern;
  } allowed[] = {
      {"", ""},
      {"  ", ""},
      {"https://Nube.Example/remote.php/dav/files/ana/", "https://nube.example/*"},
      {"HTTPS://nube.example:443/dav", "https://nube.example/*"},
      {"https://nube.example:8443", "https://nube.example/*"},
      {"http://127.0.0.1:8080/dav", "http://127.0.0.1/*"},
      {"http://localhost/dav", "http://localhost/*"},
      {"http://[::1]:9000/", "http://[::1]/*"},
  };
  for (const auto& c : allowed) {
    auto p = sync_server_pattern(c.url);
    ASSERT_TRUE(p.ok()) << c.url << ": " << p.error();
    EXPECT_EQ(*p, c.pattern) << c.url;
  }
  const struct {
    const char* url;
    const char* says;
  } refused[] = {
      {"https://ana:secreto@nube.example/dav", "usuario ni contrase"},
      {"https://ana@nube.example/dav", "usuario ni contrase"},
      {"ftp://nube.example/", "https://"},
      {"javascript://x/", "https://"},
      {"http://nube.example/dav", "https://"},
      {"http://127.0.0.1.nip.io/", "https://"},
      {"nube.example/dav", "no es v"},
      {"https://*.example/", "no es v"},
      {"https://nube.example:0/", "no es v"},
      {"https://nube.example:70000/", "no es v"},
      {"https://nube.example:8a/", "no es v"},
      {"https:///dav", "no es v"},
  };
  for (const auto& c : refused) {
    auto p = sync_server_pattern(c.url);
    ASSERT_FALSE(p.ok()) << c.url;
    EXPECT_NE(p.error().find(c.says), std::string::npos) << c.url << ": " << p.error();
  }
}

}  // namespace
}  // namespace varnelo::testing
