// The engine against servers as people set them up: base folders with any name, addresses
// with credentials or a raw "?"/"#", a folder that is not there, leftovers of cut uploads,
// a lock from a wrong clock, 50 MB databases, two devices at once and a server that dies
// mid-upload and is started again.
#include <signal.h>

#include <barrier>
#include <chrono>
#include <thread>

#include "dav_support.hpp"

namespace varnelo::testing {
namespace {

std::string host_of(const std::string& url) {
  return url.substr(0, url.find('/', url.find("://") + 3));
}

TEST_F(DavTest, BaseFoldersWithAnyName) {
  const struct {
    const char* folder;  // as stored on the server's disk
    const char* typed;   // as the user types it in the address
  } cases[] = {
      {"Mis copias", "Mis copias"},
      {"A\xc3\xb1o \xc3\xb1"
       "and\xc3\xba",
       "A\xc3\xb1o \xc3\xb1"
       "and\xc3\xba"},
      {"caf\xc3\xa9 r\xc3\xa9sum\xc3\xa9", "caf\xc3\xa9 r\xc3\xa9sum\xc3\xa9"},
      {"50% menos", "50% menos"},
      {"n\xc3\xbam #1", "n%C3%BAm%20%231"},  // typed already encoded: kept as it is
      {"a/b c", "a/b c"},
  };
  const Bytes db = fake_db(6000, 60);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    fs::create_directories(fs::path(root_) / c.folder);
    clear_log();
    auto up = args("up", db);
    up.url = url_ + "/" + c.typed + "/";
    auto r = run(up);
    ASSERT_TRUE(r.success) << r.error.value_or("");
    const fs::path project = fs::path(root_) / c.folder / "VarneloSync" / slug_;
    EXPECT_EQ(read_bytes(project / "db.sqlite"), db);
    EXPECT_TRUE(fs::exists(project / "sync" / "state.json"));
    for (const auto& name : names_in(project)) EXPECT_EQ(name.find("uploading"), std::string::npos);
    // Every request went to the folder, and so did the MOVE's Destination (encoded).
    for (const auto& e : proxy_log()) {
      EXPECT_EQ(e["path"].get<std::string>().rfind(std::string("/") + c.folder + "/", 0), 0u)
          << e.dump();
      if (e.contains("destination")) {
        const std::string d = e["destination"];
        EXPECT_EQ(d.find_first_of(" #"), std::string::npos) << d;
        EXPECT_TRUE(std::all_of(d.begin(), d.end(), [](char ch) { return ch > 0; })) << d;
      }
    }
    // Another installation finds it there.
    ScratchDir other;
    write_text(other / "project.json", "{}");
    auto down = args("down", fake_db(100, 61), false, kClientB, &other.path());
    down.url = up.url;
    auto d = run(down);
    EXPECT_TRUE(d.success) << d.error.value_or("");
    EXPECT_EQ(read_bytes(other / "db.sqlite"), db);
  }
}

TEST_F(DavTest, AddressesRefusedOrCleaned) {
  // A raw "?" or "#" is refused before any request.
  for (const char* tail : {"/datos?x=1", "/datos#parte", "/?", "/a#"}) {
    clear_log();
    auto a = args("up", fake_db(100, 62));
    a.url = url_ + tail;
    auto r = run(a);
    EXPECT_FALSE(r.success);
    EXPECT_NE(r.error.value_or("").find("no puede llevar \xc2\xab?\xc2\xbb ni \xc2\xab#\xc2\xbb"),
              std::string::npos)
        << r.error.value_or("");
    EXPECT_TRUE(proxy_log().empty()) << tail;
  }
  // Credentials in the address travel only in the Authorization header (UTF-8, decoded).
  const std::string host = host_of(url_);
  const std::string with_user = "http://ana:cl%C3%A1ve-%C3%B1%E2%82%AC@" + host.substr(7) + "/";
  clear_log();
  auto a = args("up", fake_db(800, 63));
  a.url = with_user;
  a.user = "";
  a.pass = "";
  auto r = run(a);
  ASSERT_TRUE(r.success) << r.error.value_or("");
  bool moved = false;
  for (const auto& e : proxy_log()) {
    if (!e.contains("destination")) continue;
    moved = true;
    const std::string d = e["destination"];
    EXPECT_EQ(d.find('@'), std::string::npos) << d;
    EXPECT_EQ(d.rfind(host + "/VarneloSync/", 0), 0u) << d;
  }
  EXPECT_TRUE(moved);
  // A refusal is said in Spanish; the log names the address without them.
  rule({{"method", "GET"}, {"status", 403}, {"body", "no"}});
  std::string logged;
  SyncEngineOptions logging;
  logging.log = [&](const std::string& line) { logged += line + "\n"; };
  auto refused = run(a, logging);
  EXPECT_EQ(refused.error, status_message(403));
  EXPECT_EQ(logged.find("cl%C3%A1ve"), std::string::npos) << logged;
  EXPECT_NE(logged.find("403 Forbidden"), std::string::npos) << logged;
}

TEST_F(DavTest, MissingBaseFolderIsNamed) {
  for (const char* mode : {"up", "down"}) {
    auto a = args(mode, fake_db(100, 64));
    a.url = url_ + "/A\xc3\xb1o perdido/";
    auto r = run(a);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.error.value_or(""),
              "La carpeta \xc2\xab/A\xc3\xb1o perdido\xc2\xbb no existe en el servidor: "
              "cr\xc3\xa9"
              "ala o corrige la direcci\xc3\xb3n WebDAV.");
  }
  EXPECT_FALSE(fs::exists(fs::path(root_) / "A\xc3\xb1o perdido"));
}

TEST_F(DavTest, CutUploadsLeaveNothingForLong) {
  const Bytes x = fake_db(5000, 65);
  ASSERT_TRUE(run(args("up", x)).success);
  set_local_state(x);
  rule({{"method", "MOVE"}, {"status", 500}, {"body", "gone"}});
  auto cut = run(args("up", fake_db(5000, 66)));
  EXPECT_FALSE(cut.success);
  clear_rules();
  auto leftovers = [&] {
    std::vector<std::string> out;
    for (const auto& name : names_in(server(""))) {
      if (name.find("uploading") != std::string::npos) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  ASSERT_EQ(leftovers().size(), 1u);
  // nginx keeps what a full disk cut short under the name with a number of its own after it
  write_bytes(server(leftovers()[0] + ".0000000013"), x);
  // Another installation's and the in-page client's temporaries are theirs to clean.
  const std::string others = std::string("db.sqlite.uploading.") + kClientB + ".12";
  write_bytes(server(others), x);
  write_bytes(server("db.sqlite.uploading"), x);
  // a local state file a killed run never finished
  write_text(folder_ / "sync" / "state.json.tmp.4242.Ab12Cd", "{\"version\":1");
  auto next = run(args("down", x));
  EXPECT_TRUE(next.success) << next.error.value_or("");
  EXPECT_EQ(leftovers(), (std::vector<std::string>{"db.sqlite.uploading", others}));
  EXPECT_FALSE(fs::exists(folder_ / "sync" / "state.json.tmp.4242.Ab12Cd"));
}

TEST_F(DavTest, LockFromAWrongClockIsStale) {
  const Bytes x = fake_db(500, 67);
  const long long now = 1'900'000'000'000;
  SyncEngineOptions at_now;
  at_now.now = [&] { return now; };
  ASSERT_TRUE(run(args("up", x), at_now).success);
  const struct {
    long long expires;
    bool locked;
  } cases[] = {{now + kLockTtlMs, true},
               {now + kLockTtlMs + kClockSkewMs, true},
               {now + kLockTtlMs + kClockSkewMs + 1, false},
               {now + 365LL * 24 * 3600 * 1000, false}};
  for (const auto& c : cases) {
    write_text(server("sync/lock.json"), compact_json(SyncLock{1, kClientB, now, c.expires}));
    auto r = run(args("up", x, true), at_now);
    EXPECT_EQ(r.error == std::optional<std::string>(kAnotherDeviceSyncing), c.locked)
        << c.expires - now << ": " << r.error.value_or("");
  }
}

TEST_F(DavTest, FiftyMegabytesUpAndDown) {
  const Bytes big = fake_db(50u << 20, 68);
  auto up = run(args("up", big));
  ASSERT_TRUE(up.success) << up.error.value_or("");
  EXPECT_EQ(sha256_hex(read_bytes(server("db.sqlite"))), sha256_hex(big));
  ScratchDir other;
  write_text(other / "project.json", "{}");
  auto down = run(args("down", fake_db(100, 69), false, kClientB, &other.path()));
  ASSERT_TRUE(down.success) << down.error.value_or("");
  ASSERT_TRUE(down.db.has_value());
  EXPECT_EQ(sha256_hex(*down.db), sha256_hex(big));
  EXPECT_EQ(sha256_hex(read_bytes(other / "db.sqlite")), sha256_hex(big));
}

// Every server tested grants WebDAV locks, so exclusion is real on each: never both told
// "uploaded", and after every round the server's state names the database there and the
// device told "uploaded" finds its change on the server.
TEST_F(DavTest, TwoDevicesAtOnceNeverBothUpload) {
  ScratchDir second;
  write_text(second / "project.json", "{}");
  const fs::path folders[] = {folder_, second.path()};
  const char* clients[] = {kClientA, kClientB};
  ASSERT_TRUE(run(args("up", fake_db(3000, 70))).success);
  int both = 0, none = 0;
  constexpr int kRounds = 30;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    // Both installations start from the server's state, each with its own change.
    const SyncState current = *server_state();
    for (const auto& f : folders)
      ASSERT_TRUE(write_state_file(f / "sync" / "state.json", current).ok());
    WebDavSyncResponse answers[2];
    std::barrier start(2);
    std::thread devices[2];
    for (int i = 0; i < 2; ++i) {
      devices[i] = std::thread([&, i] {
        auto a = args("up", fake_db(3000, 1000 + round * 2 + i), false, clients[i], &folders[i]);
        start.arrive_and_wait();
        auto r = run_webdav_sync(std::move(a), {});
        answers[i] = r.ok() ? std::move(*r) : WebDavSyncResponse{};
      });
    }
    for (auto& d : devices) d.join();
    const bool first = answers[0].success && answers[0].applied == true;
    const bool second_up = answers[1].success && answers[1].applied == true;
    if (first && second_up) ++both;
    if (!first && !second_up) ++none;
    // The server holds the winner's database under the winner's state.
    expect_server_whole();
    if (first || second_up) {
      const int winner = first ? 0 : 1;
      EXPECT_EQ(server_state(), answers[winner].remote_state);
      EXPECT_EQ(sha256_hex(read_bytes(server("db.sqlite"))),
                sha256_hex(fake_db(3000, 1000 + round * 2 + winner)))
          << "the device told \"uploaded\" lost its change";
    }
    for (const auto& a : answers) {
      if (!a.success) {
        EXPECT_TRUE(a.error.has_value());
      }
    }
    EXPECT_FALSE(claim_left()) << "lock left behind";
  }
  EXPECT_EQ(both, 0) << "rounds in which both devices were told \"uploaded\"";
  EXPECT_LT(none, kRounds);
}

TEST_F(DavTest, ServerKilledMidUpload) {
  const Bytes old_db = fake_db(4000, 71);
  ASSERT_TRUE(run(args("up", old_db)).success);
  set_local_state(old_db);
  const auto state_before = server_state();
  const std::string pid_text = env_or_empty("VARNELO_DAV_SERVER_PID");
  ASSERT_FALSE(pid_text.empty());
  rule({{"method", "PUT"}, {"path", "uploading"}, {"holdRequestAfter", 4 << 20}});
  const Bytes new_db = fake_db(20u << 20, 72);
  WebDavSyncResponse answer;
  std::thread device([&] { answer = run(args("up", new_db)); });
  // The server has part of the body: kill it whole.
  for (;;) {
    bool held = false;
    for (const auto& e : proxy_log()) held = held || e.value("held", false);
    if (held) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const pid_t pid = static_cast<pid_t>(std::stol(pid_text));
  ASSERT_EQ(::kill(-pid, SIGKILL), 0);
  device.join();
  EXPECT_FALSE(answer.success);
  EXPECT_FALSE(answer.applied.has_value());
  EXPECT_EQ(answer.error, std::string(kConnectionLost));
  // Nothing on either side claims the cut upload.
  EXPECT_EQ(local_state(), (SyncState{1, 1, sha256_hex(old_db), kClientA}));
  EXPECT_EQ(server_state(), state_before);
  EXPECT_EQ(read_bytes(server("db.sqlite")), old_db);

  // Started again on the same folder, the retry uploads and clears what the cut left.
  clear_rules();
  const json restarted = json::parse(http_call("POST", url_ + "/__proxy/restart-server"));
  ASSERT_TRUE(restarted.contains("pid")) << restarted.dump();
  auto retry = run(args("up", new_db));
  ASSERT_TRUE(retry.success) << retry.error.value_or("");
  EXPECT_EQ(retry.applied, std::optional<bool>(true));
  expect_server_whole();
  EXPECT_EQ(server_state()->sha256, sha256_hex(new_db));
  for (const auto& name : names_in(server("")))
    EXPECT_EQ(name.find("uploading"), std::string::npos);
  EXPECT_FALSE(claim_left());
  // Whatever else the server kept of the cut body confuses no download.
  ScratchDir other;
  write_text(other / "project.json", "{}");
  auto down = run(args("down", fake_db(100, 73), false, kClientB, &other.path()));
  EXPECT_TRUE(down.success) << down.error.value_or("");
  EXPECT_EQ(sha256_hex(read_bytes(other / "db.sqlite")), sha256_hex(new_db));
}

}  // namespace
}  // namespace varnelo::testing
