// The sync engine against a real WebDAV server: request sequences, the two decision tables,
// the lock, conflict copies, concurrent runs and HTTPS.
#include <thread>

#include "dav_support.hpp"

namespace varnelo::testing {
namespace {

// Each test sets up a server folder and a project folder, runs the engine through the fixture's
// run(), then compares the response, the files on both sides and sometimes the proxy's request log
// with what must follow. The helpers put_on_server and set_local_state write state files directly,
// so a run can start from any mix of server copy, last synced copy and page bytes. All runs of a
// test share slug_ and folder_, so what one run leaves is the next one's starting point unless the
// test clears it. A clear_log() before a run keeps earlier requests out of the comparison.
TEST_F(DavTest, RequestSequences) {
  const Bytes x = fake_db(4000, 1);
  const Bytes y = fake_db(4000, 2);
  EXPECT_TRUE(run(args("up", x)).success);
  // The upload's temporary name carries the client id and the time that the run also stores in its
  // state, so it can be built only after the run, from the state on the server.
  const std::string temp = "~/db.sqlite.uploading." + std::string(kClientA) + "." +
                           std::to_string(server_state()->last_modified);
  // The order matters: the state is read again once the lock is held, the database goes up under
  // the temporary name and reaches db.sqlite only by MOVE, and the state naming it is written
  // after that, before the claim is deleted.
  EXPECT_EQ(
      requests_on_any_server(),
      (std::vector<std::string>{
          "MKCOL /VarneloSync/", "MKCOL ~/", "MKCOL ~/sync/", "GET ~/sync/state.json",
          "GET ~/state.json", "OPTIONS ~/sync/", "LOCK ~/sync/lock.json", "GET ~/sync/lock.json",
          "PUT ~/sync/lock.json", "PROPFIND ~/", "HEAD ~/db.sqlite", "GET ~/sync/state.json",
          "PUT " + temp, "HEAD " + temp, "LOCK ~/sync/lock.json", "MOVE " + temp,
          "HEAD ~/db.sqlite", "PUT ~/sync/state.json", "DELETE ~/sync/lock.json"}));
  // The local state still names x and the page sends x, so only the server has moved on and the
  // run is a plain download, not a conflict.
  put_on_server(y);
  clear_log();
  auto down = run(args("down", x));
  EXPECT_TRUE(down.success) << down.error.value_or("");
  EXPECT_EQ(
      requests_on_any_server(),
      (std::vector<std::string>{"MKCOL /VarneloSync/", "MKCOL ~/", "MKCOL ~/sync/",
                                "GET ~/sync/state.json", "OPTIONS ~/sync/", "LOCK ~/sync/lock.json",
                                "GET ~/sync/lock.json", "PUT ~/sync/lock.json", "PROPFIND ~/",
                                "GET ~/db.sqlite", "DELETE ~/sync/lock.json"}));
  // Another installation's live claim: the server's lock is let go at once, the claim stays.
  const long long now = now_millis();
  write_text(server("sync/lock.json"), compact_json(SyncLock{1, kClientB, now, now + kLockTtlMs}));
  clear_log();
  auto locked = run(args("up", x));
  EXPECT_EQ(locked.error, std::string(kAnotherDeviceSyncing));
  EXPECT_EQ(requests(), (std::vector<std::string>{
                            "MKCOL /VarneloSync/", "MKCOL ~/", "MKCOL ~/sync/",
                            "GET ~/sync/state.json", "OPTIONS ~/sync/", "LOCK ~/sync/lock.json",
                            "GET ~/sync/lock.json", "UNLOCK ~/sync/lock.json"}));
  EXPECT_TRUE(fs::exists(server("sync/lock.json")));
}

// The four conflict values must stay adjacent and in this order, because DecisionTables subtracts
// conflict_a from them to index its messages.
enum class Outcome {
  upload,
  adopt,
  conflict_a,
  conflict_b,
  conflict_c,
  conflict_d,
  download,
  empty
};

TEST_F(DavTest, DecisionTables) {
  const Bytes X = fake_db(3000, 11), Y = fake_db(3000, 12), Z = fake_db(3000, 13);
  const Bytes* none = nullptr;
  // A null remote means no database on the server, a null local no earlier sync. For example, "up"
  // with R=Y, L=X, D=Z unforced: Y and Z both differ from X, so both sides changed and conflict_c
  // follows. With D=X only the server changed, which gives conflict_b.
  struct Row {
    const char* mode;
    const Bytes* remote;  // R: the server's database (and a state naming it)
    const Bytes* local;   // L: what the local state names
    const Bytes* bytes;   // D: what the page sends
    bool force;
    Outcome outcome;
  } rows[] = {
      {"up", none, &X, &Y, false, Outcome::upload},
      {"up", &Y, none, &X, false, Outcome::conflict_a},
      {"up", &Y, none, &X, true, Outcome::upload},
      {"up", &Y, &X, &Z, false, Outcome::conflict_c},
      {"up", &Y, &X, &X, false, Outcome::conflict_b},
      {"up", &Y, &X, &Z, true, Outcome::upload},
      {"up", &X, &X, &X, true, Outcome::adopt},
      {"up", &X, &X, &Z, false, Outcome::upload},
      {"down", none, &X, &Y, false, Outcome::empty},
      {"down", &X, &X, &Z, false, Outcome::conflict_d},
      {"down", &Y, &X, &Z, false, Outcome::conflict_c},
      {"down", &X, &X, &X, false, Outcome::adopt},
      {"down", &Y, &X, &X, false, Outcome::download},
      {"down", &Y, none, &Y, false, Outcome::adopt},
      {"down", &Y, none, &X, false, Outcome::download},
      {"Up", &Y, &X, &Y, true, Outcome::adopt},
      {"down", &Y, &X, &Z, true, Outcome::download},
  };
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE("row " + std::to_string(index));
    // A new slug gives each row an untouched server folder. The project folder is shared by all
    // rows, so its sync folder and database are removed by hand below.
    slug_ = "table-" + std::to_string(::getpid()) + "-" + std::to_string(index++);
    fs::remove_all(folder_ / "sync");
    fs::remove(folder_ / "db.sqlite");
    if (row.remote) put_on_server(*row.remote);
    if (row.local) set_local_state(*row.local);
    const auto before_local = local_state();
    auto r = run(args(row.mode, *row.bytes, row.force));
    const std::string error = r.error.value_or("");
    auto names = [&](const char* sub) { return names_in(folder_ / "sync" / sub); };
    switch (row.outcome) {
      case Outcome::upload:
        EXPECT_TRUE(r.success) << error;
        EXPECT_EQ(r.applied, true);
        EXPECT_EQ(read_bytes(server("db.sqlite")), *row.bytes);
        EXPECT_EQ(server_state()->sha256, sha256_hex(*row.bytes));
        EXPECT_EQ(local_state(), server_state());
        EXPECT_EQ(local_db(), *row.bytes);
        break;
      case Outcome::adopt:
        EXPECT_TRUE(r.success) << error;
        EXPECT_EQ(r.applied, false);
        EXPECT_EQ(local_state(), server_state());
        // The page already holds the server's bytes, so none are sent back; only the local state
        // is brought level.
        EXPECT_FALSE(r.db);
        break;
      case Outcome::download:
        EXPECT_TRUE(r.success) << error;
        EXPECT_EQ(r.applied, true);
        ASSERT_TRUE(r.db);
        EXPECT_EQ(*r.db, *row.remote);
        EXPECT_EQ(local_db(), *row.remote);
        EXPECT_EQ(local_state(), server_state());
        // The sync folder was emptied before the row, so the single backup comes from this run and
        // holds the page's bytes that the download replaced.
        ASSERT_EQ(names("backups").size(), 1u);
        EXPECT_EQ(read_bytes(folder_ / "sync" / "backups" / names("backups")[0]), *row.bytes);
        break;
      case Outcome::empty:
        EXPECT_TRUE(r.success) << error;
        EXPECT_EQ(r.applied, false);
        EXPECT_FALSE(r.remote_state);
        EXPECT_EQ(r.local_state, before_local);
        EXPECT_FALSE(fs::exists(server("db.sqlite")));
        break;
      default: {
        EXPECT_TRUE(r.conflict);
        EXPECT_FALSE(r.success);
        // This checks that the optional is empty, unlike the adopt and empty rows, where it holds
        // false.
        EXPECT_FALSE(r.applied);
        ASSERT_TRUE(r.conflict_paths);
        // A side is copied only if it moved away from the last synced bytes: in conflict_b the
        // page still sends those, in conflict_d the server still has them.
        const bool local_copy = row.outcome != Outcome::conflict_b;
        const bool remote_copy = row.outcome != Outcome::conflict_d;
        EXPECT_EQ(r.conflict_paths->local_copy.has_value(), local_copy);
        EXPECT_EQ(r.conflict_paths->remote_copy.has_value(), remote_copy);
        if (local_copy) {
          EXPECT_EQ(read_bytes(*r.conflict_paths->local_copy), *row.bytes);
        }
        if (remote_copy) {
          EXPECT_EQ(read_bytes(*r.conflict_paths->remote_copy), *row.remote);
        }
        EXPECT_EQ(r.local_state.has_value(), row.outcome != Outcome::conflict_a);
        const char* messages[] = {kConflictNeverSynced.data(), kConflictRemoteChanged.data(),
                                  kConflictBothChanged.data(), kConflictLocalChanged.data()};
        // For conflict_c this is 4 - 2 = 2, the message for both sides changed.
        EXPECT_EQ(error,
                  messages[static_cast<int>(row.outcome) - static_cast<int>(Outcome::conflict_a)]);
        // A conflict writes neither side's database.
        if (row.remote) {
          EXPECT_EQ(read_bytes(server("db.sqlite")), *row.remote);
        }
        // The file was removed before the run, so finding it here would mean that the conflict
        // wrote it.
        EXPECT_FALSE(fs::exists(folder_ / "db.sqlite"));
      }
    }
    EXPECT_FALSE(claim_left()) << "the lock is released";
  }
}

TEST_F(DavTest, LockBoundaryAndOwnLock) {
  const Bytes x = fake_db(500, 3);
  const long long now = 1'900'000'000'000;
  SyncEngineOptions at_now;
  // With the clock fixed, a claim's expiry can be set to the exact millisecond at which the answer
  // changes.
  at_now.now = [&] { return now; };
  ASSERT_TRUE(run(args("up", x), at_now).success);
  const struct {
    const char* holder;
    long long expires;
    // A claim that expires at now has already run out, while one at now + 1 still blocks. The
    // client's own claim never blocks it, even with 100 seconds left.
    bool locked;
  } cases[] = {{kClientB, now, false}, {kClientB, now + 1, true}, {kClientA, now + 100'000, false}};
  for (const auto& c : cases) {
    write_text(server("sync/lock.json"),
               compact_json(SyncLock{1, c.holder, now - 1000, c.expires}));
    auto r = run(args("up", x), at_now);
    EXPECT_EQ(r.error == std::optional<std::string>(kAnotherDeviceSyncing), c.locked)
        << c.holder << " " << c.expires << ": " << r.error.value_or("");
    EXPECT_EQ(claim_left(), c.locked);
  }
  // A record that cannot be parsed counts as no claim, so a damaged lock file does not block the
  // project.
  write_text(server("sync/lock.json"), "{not json");
  EXPECT_TRUE(run(args("up", x), at_now).success);
}

TEST_F(DavTest, RemoteCopyNameTakesOnlyHexDigits) {
  const Bytes x = fake_db(500, 4);
  fs::create_directories(server("sync"));
  write_bytes(server("db.sqlite"), x);
  // The literal is split because a hex escape takes every hex digit after it: \xb1 followed
  // directly by ef0123 would be read as one oversized escape.
  write_text(server("sync/state.json"), compact_json(SyncState{1, 1,
                                                               "../../AB/cd\xc3\xb1"
                                                               "ef0123",
                                                               kClientB}));
  SyncEngineOptions at;
  at.now = [] { return 77LL; };
  auto r = run(args("up", fake_db(500, 5)), at);
  ASSERT_TRUE(r.conflict) << r.error.value_or("");
  // Dropping all but hex digits from the state's hash leaves ABcdef0123, and the name takes the
  // first eight. The 77 is the clock's time.
  EXPECT_EQ(fs::path(*r.conflict_paths->remote_copy).filename(), "remote-77-ABcdef01.sqlite");
  // The slashes and dots in the hash must not move the copy out of the conflicts folder.
  EXPECT_EQ(fs::path(*r.conflict_paths->remote_copy).parent_path(), folder_ / "sync" / "conflicts");
}

TEST_F(DavTest, FilesAreWrittenPrivately) {
  // With no local state and different page bytes, the run downloads and so writes the database,
  // the state and a backup, whose modes are checked below.
  put_on_server(fake_db(800, 6));
  auto r = run(args("down", fake_db(800, 7)));
  ASSERT_TRUE(r.success) << r.error.value_or("");
  EXPECT_EQ(mode_of(folder_ / "db.sqlite"), 0600u);
  EXPECT_EQ(mode_of(folder_ / "sync" / "state.json"), 0600u);
  for (const char* d : {"sync", "sync/backups", "sync/conflicts"})
    EXPECT_EQ(mode_of(folder_ / d), 0700u) << d;
  for (const auto& name : names_in(folder_ / "sync" / "backups"))
    EXPECT_EQ(mode_of(folder_ / "sync" / "backups" / name), 0600u);
}

TEST_F(DavTest, RunsOnOneFolderTakeTurns) {
  // Two uploads of one installation at once: the second starts once the first let go.
  ASSERT_TRUE(run(args("up", fake_db(200'000, 8))).success);
  clear_log();
  // Both threads use the same client id, and a client's own claim does not stop it, so the claim
  // record alone would not keep these runs apart. Whichever goes second finds the server matching
  // the local state and uploads without a conflict.
  std::thread first([&] { EXPECT_TRUE(run(args("up", fake_db(200'000, 9))).success); });
  std::thread second([&] { EXPECT_TRUE(run(args("up", fake_db(200'000, 10))).success); });
  first.join();
  second.join();
  auto seen = requests_on_any_server();
  const auto release = std::find(seen.begin(), seen.end(), "DELETE ~/sync/lock.json");
  ASSERT_NE(release, seen.end());
  // The iterator is read one past the first release, so there must be a request after it.
  ASSERT_NE(release + 1, seen.end());
  // The second run's first request comes right after the first run's release, so nothing of the
  // two is interleaved.
  EXPECT_EQ(*(release + 1), "MKCOL /VarneloSync/");
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "DELETE ~/sync/lock.json"), 2);
  expect_server_whole();
  // Either upload may come last, so the checks ask only that database and states agree, not whose
  // bytes won.
  EXPECT_EQ(sha256_hex(local_db()), local_state()->sha256);
  EXPECT_EQ(local_state(), server_state());
}

TEST_F(DavTest, HttpsVerifiesAgainstTheGivenAuthority) {
  const std::string https = env_or_empty("VARNELO_DAV_HTTPS_URL");
  const std::string ca = env_or_empty("VARNELO_DAV_CA");
  if (https.empty() || ca.empty())
    GTEST_SKIP() << env_or_empty("VARNELO_DAV_SERVER") << " is tested over HTTP only";
  auto a = args("up", fake_db(1000, 20));
  a.url = https;
  SyncEngineOptions trusting;
  trusting.limits.ca_file = ca;
  auto r = run(a, trusting);
  EXPECT_TRUE(r.success) << r.error.value_or("");
  EXPECT_EQ(read_bytes(server("db.sqlite")), fake_db(1000, 20));
  // The command trusts the system's store only.
  json record = {
      {"mode", "down"},       {"url", https},   {"user", "demo"},
      {"pass", "demo"},       {"slug", slug_},  {"projectPath", folder_.string()},
      {"clientId", kClientB}, {"force", false}, {"localDbBase64", base64_encode(fake_db(100))}};
  // The record has no field for an authority file, so this run must fail where the one above
  // succeeded.
  auto refused = run_cmd(dir_.path(), "webdav_sync", {{"args", record}});
  // A refused certificate is an answer, not a failed command: ok stays true and the failure is
  // inside value.
  ASSERT_EQ(refused["ok"], true) << refused.dump();
  EXPECT_EQ(refused["value"]["success"], false);
  const std::string error = refused["value"]["error"];
  EXPECT_EQ(error, std::string(kUntrustedCertificate));
}

}  // namespace
}  // namespace varnelo::testing
