// Faults of the server and the network, natively: after each the local database holds the
// old or the new bytes, the server's database matches its state (or a download refuses it),
// and the next clean run completes. Also a kill during downloads and a password that must
// never show.
#include <chrono>
#include <thread>

#include "dav_support.hpp"

namespace varnelo::testing {
namespace {

struct Fault {
  const char* name;
  const char* mode;
  json rule;
  const char* error_start;
};

TEST_F(DavTest, FaultsLoseNothing) {
  const Fault faults[] = {
      {"silence", "up", {{"method", "GET"}, {"silence", true}}, kConnectionLost.data()},
      {"401", "up", {{"method", "GET"}, {"status", 401}, {"body", "who?"}}, kBadCredentials.data()},
      {"403 on MKCOL", "up", {{"method", "MKCOL"}, {"status", 403}}, nullptr},
      {"412 on MOVE",
       "up",
       {{"method", "MOVE"}, {"status", 412}, {"body", "no"}},
       "El servidor WebDAV rechaz\xc3\xb3 la petici\xc3\xb3n (412)"},
      {"500 on MOVE",
       "up",
       {{"method", "MOVE"}, {"status", 500}, {"body", "<html><body>Internal</body></html>"}},
       "El servidor WebDAV respondi\xc3\xb3 con un error (500): "},
      {"423 on PUT",
       "up",
       {{"method", "PUT"}, {"path", "uploading"}, {"status", 423}},
       kAnotherDeviceSyncing.data()},
      {"507 on PUT",
       "up",
       {{"method", "PUT"}, {"path", "uploading"}, {"status", 507}},
       "El servidor WebDAV no tiene espacio (507): "},
      {"507 on state",
       "up",
       {{"method", "PUT"}, {"path", "state.json"}, {"status", 507}},
       "El servidor WebDAV no tiene espacio (507): "},
      {"cut upload",
       "up",
       {{"method", "PUT"}, {"path", "uploading"}, {"cutRequestAfter", 300000}},
       kConnectionLost.data()},
      {"silence download",
       "down",
       {{"method", "GET"}, {"path", "db.sqlite$"}, {"silence", true}},
       kConnectionLost.data()},
      {"cut download",
       "down",
       {{"method", "GET"}, {"path", "db.sqlite$"}, {"cutResponseAfter", 300000}},
       kConnectionLost.data()},
      {"507 on lock", "down", {{"method", "PUT"}, {"path", "lock.json"}, {"status", 507}}, nullptr},
  };
  SyncEngineOptions quick;
  quick.limits.low_speed_seconds = 2;
  for (const auto& f : faults) {
    SCOPED_TRACE(f.name);
    slug_ = std::string("fault-") + std::to_string(::getpid()) + "-" + std::to_string(&f - faults);
    fs::remove_all(folder_ / "sync");
    const Bytes old_bytes = fake_db(1 << 20, 31), new_bytes = fake_db(1 << 20, 32);
    ASSERT_TRUE(run(args("up", old_bytes)).success);
    const bool up = std::string(f.mode) == "up";
    if (!up) {
      // another installation uploaded a newer copy
      WebDavSyncArgs other = args("up", new_bytes, true, kClientB, nullptr);
      ScratchDir elsewhere;
      write_text(elsewhere / "project.json", "{}");
      other.project_path = elsewhere.str();
      ASSERT_TRUE(run(std::move(other)).success);
    }
    rule(f.rule);
    auto result = run_webdav_sync(args(f.mode, up ? new_bytes : old_bytes), quick);
    clear_rules();
    if (!result.ok()) {
      // a lock that cannot be written rejects the command
      EXPECT_EQ(std::string(f.name), "507 on lock") << result.error();
    } else if (f.error_start) {
      EXPECT_FALSE(result->success);
      const std::string error = result->error.value_or("");
      EXPECT_EQ(error.rfind(f.error_start, 0), 0u) << error;
      // a sentence for the owner: never the request line or the server's page
      EXPECT_EQ(error.find_first_of("<>"), std::string::npos) << error;
      EXPECT_EQ(error.find("/VarneloSync"), std::string::npos) << error;
    } else {
      EXPECT_TRUE(result->success) << result->error.value_or("");
    }
    const Bytes local = local_db();
    EXPECT_TRUE(local == old_bytes || local == new_bytes) << "local db.sqlite is torn";
    auto state = server_state();
    ASSERT_TRUE(state);
    if (sha256_hex(read_bytes(server("db.sqlite"))) != state->sha256) {
      // the server holds bytes its state does not name: a download refuses them
      ScratchDir elsewhere;
      write_text(elsewhere / "project.json", "{}");
      WebDavSyncArgs check = args("down", fake_db(10), false, kClientB, nullptr);
      check.project_path = elsewhere.str();
      EXPECT_EQ(run(std::move(check)).error, std::string(kDownloadMismatch));
    }
    // The next clean run completes, from whatever the fault left (a forced one when both
    // sides moved on).
    auto next = run(args(f.mode, up ? new_bytes : local, false));
    if (next.conflict) next = run(args(f.mode, up ? new_bytes : local, true));
    EXPECT_TRUE(next.success) << next.error.value_or("");
    EXPECT_EQ(local_db(), new_bytes);
    expect_server_whole();
    EXPECT_EQ(server_state()->sha256, sha256_hex(new_bytes));
  }
}

// A server may end an idle kept-alive connection just as the next request goes out on it:
// the upload and the state after it go again on a fresh connection, and the run completes.
TEST_F(DavTest, UploadOnAConnectionClosedAsItIsReusedGoesAgain) {
  const Bytes old_bytes = fake_db(1 << 20, 41), new_bytes = fake_db(1 << 20, 42);
  ASSERT_TRUE(run(args("up", old_bytes)).success);
  for (const char* path : {"uploading", "state\\.json"})
    rule({{"method", "PUT"}, {"path", path}, {"closeReused", true}, {"times", 1}});
  clear_log();
  const auto result = run(args("up", new_bytes));
  EXPECT_TRUE(result.success) << result.error.value_or("");
  int closed = 0;
  for (const auto& e : proxy_log()) closed += e.value("closed", false) ? 1 : 0;
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(local_db(), new_bytes);
  expect_server_whole();
  EXPECT_EQ(server_state()->sha256, sha256_hex(new_bytes));
}

// The server stored everything, then the answer was lost: the local state still names the
// copy before. Both directions find the server holding these very bytes and agree.
TEST_F(DavTest, RunCutAfterTheServerStoredEverythingEndsInAgreement) {
  const Bytes before = fake_db(2000, 51), now = fake_db(2000, 52);
  ASSERT_TRUE(run(args("up", before)).success);
  ASSERT_TRUE(run(args("up", now)).success);
  for (const char* mode : {"up", "down"}) {
    SCOPED_TRACE(mode);
    set_local_state(before);
    auto r = run(args(mode, now));
    EXPECT_TRUE(r.success) << r.error.value_or("");
    EXPECT_FALSE(r.conflict);
    EXPECT_EQ(r.applied, std::optional<bool>(false));
    EXPECT_EQ(local_state()->sha256, sha256_hex(now));
    EXPECT_TRUE(names_in(folder_ / "sync" / "conflicts").empty());
  }
}

TEST_F(DavTest, KilledDuringDownloadsTheFolderKeepsWholeBytes) {
  const Bytes a = fake_db(24 << 20, 41), b = fake_db(24 << 20, 42);
  const std::string b64a = base64_encode(a), b64b = base64_encode(b);
  ASSERT_TRUE(run(args("up", a)).success);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    // the other installation replaces the server copy
    const Bytes& next = round % 2 == 0 ? b : a;
    put_on_server(next);
    json record = {
        {"mode", "down"},       {"url", url_},   {"user", "demo"},
        {"pass", "demo"},       {"slug", slug_}, {"projectPath", folder_.string()},
        {"clientId", kClientA}, {"force", true}, {"localDbBase64", round % 2 == 0 ? b64a : b64b}};
    const fs::path request = dir_ / "request.json";
    write_text(request, json{{"cmd", "webdav_sync"}, {"args", {{"args", record}}}}.dump());
    {
      CmdProcess process(request, dir_ / "reply.json");
      std::this_thread::sleep_for(std::chrono::milliseconds(60 + 70 * round));
    }  // killed
    const Bytes local = local_db();
    EXPECT_TRUE(local == a || local == b) << "db.sqlite holds " << local.size() << " bytes";
    for (const auto& name : names_in(folder_ / "sync" / "backups")) {
      if (name.find(".tmp.") != std::string::npos) continue;  // a killed writer's temporary
      const Bytes backup = read_bytes(folder_ / "sync" / "backups" / name);
      EXPECT_TRUE(backup == a || backup == b) << name;
    }
    // The killed run's lock is its own: the next run of this installation takes it over, or,
    // when the kill came while the server was granting it, finds it until it runs out.
    auto again = run(args("down", local, true));
    const std::optional<std::string> locked{std::string(kAnotherDeviceSyncing)};
    if (again.error == locked) {
      expire_server_locks(url_ + "/VarneloSync/" + slug_ + "/sync/lock.json");
      again = run(args("down", local, true));
    }
    if (again.error == locked) {
      // A server that names no locks (rclone) keeps it its whole time: the project goes on
      // under another folder, as the owner would after waiting.
      slug_ += "n";
      put_on_server(next);
      again = run(args("down", local, true));
    }
    EXPECT_TRUE(again.success) << again.error.value_or("");
    EXPECT_EQ(local_db(), next);
  }
}

TEST_F(DavTest, PasswordNeverShows) {
  const std::string user = "ana";
  const std::string pass = "cl\xc3\xa1ve-\xc3\xb1\xe2\x82\xac";  // "cláve-ñ€"
  const std::string token =
      base64_encode(reinterpret_cast<const std::uint8_t*>((user + ":" + pass).data()),
                    user.size() + pass.size() + 1);
  auto record = [&](const char* mode, const Bytes& db, const fs::path& folder, const char* client) {
    return json{{"mode", mode},       {"url", url_},    {"user", user},
                {"pass", pass},       {"slug", slug_},  {"projectPath", folder.string()},
                {"clientId", client}, {"force", false}, {"localDbBase64", base64_encode(db)}};
  };
  const Bytes db = fake_db(5000, 50);
  auto expect_clean = [&](const std::string& text) {
    EXPECT_EQ(text.find(pass), std::string::npos);
    EXPECT_EQ(text.find("\xc3\xb1\xe2\x82\xac"), std::string::npos);
    EXPECT_EQ(text.find(token), std::string::npos);
  };
  const fs::path err = dir_ / "stderr.txt";
  auto cmd = [&](const json& r) {
    const fs::path request = dir_ / "pw-request.json";
    write_text(request, json{{"cmd", "webdav_sync"}, {"args", {{"args", r}}}}.dump());
    return shell(std::string(VARNELO_CMD) + " < " + request.string() + " 2> " + err.string());
  };
  const std::string up = cmd(record("up", db, folder_, kClientA));
  EXPECT_NE(up.find("\"success\":true"), std::string::npos) << up;
  ScratchDir other;
  write_text(other / "project.json", "{}");
  const std::string down = cmd(record("down", fake_db(10), other.path(), kClientB));
  EXPECT_NE(down.find("\"success\":true"), std::string::npos);
  EXPECT_EQ(read_bytes(other / "db.sqlite"), db);
  rule({{"method", "GET"}, {"status", 401}, {"body", "refused"}});
  const std::string refused = cmd(record("up", db, folder_, kClientA));
  // said in Spanish, never with the server's page
  EXPECT_NE(refused.find(std::string(kBadCredentials)), std::string::npos) << refused;
  EXPECT_EQ(refused.find("refused"), std::string::npos) << refused;
  for (const std::string& text : {up, down, refused, read_text(err), proxy_log().dump()})
    expect_clean(text);
  // A wrong password is the server's refusal, not a success.
  clear_rules();
  json wrong = record("up", db, folder_, kClientA);
  wrong["pass"] = "cl\xc3\xa1ve-n\xe2\x82\xac";
  EXPECT_NE(cmd(wrong).find(std::string(kBadCredentials)), std::string::npos);
}

}  // namespace
}  // namespace varnelo::testing
