// Devices sharing one project folder on the server: locks that cut runs left, servers without
// locks, the in-page client's files beside the engine's, a database no state names, and this
// installation's own credentials put back into a download.
#include "dav_support.hpp"

namespace varnelo::testing {
namespace {

bool server_keeps_locks() { return env_or_empty("VARNELO_DAV_LOCKS") != "0"; }

class DavDevices : public DavTest {
 protected:
  std::string lock_url() const { return url_ + "/VarneloSync/" + slug_ + "/sync/lock.json"; }
  DavClient dav_{basic_authorization("demo", "demo"), TransportLimits{}};
};

// A run cut between its LOCK and its UNLOCK (a window closed, a lost connection) leaves the
// server's lock behind; lighttpd with a lock database never lets it go.
// A server that names no lock in lockdiscovery (rclone) gives no token to release one with:
// there the lock is waited out, as its time runs.
TEST_F(DavDevices, LocksLeftByCutRunsAreTakenBack) {
  if (!server_keeps_locks()) GTEST_SKIP() << "the server keeps no locks";
  const std::string base_slug = slug_;
  const long long now = now_millis();
  const struct {
    const char* name;
    std::string owner;
    std::optional<SyncLock> claim;
    bool busy;
  } cases[] = {
      {"another's lock, no claim", kClientB, std::nullopt, false},
      {"another's lock, its claim past its time", kClientB,
       SyncLock{1, kClientB, now - 3 * kLockTtlMs, now - kLockTtlMs}, false},
      {"another's lock under its standing claim", kClientB,
       SyncLock{1, kClientB, now, now + kLockTtlMs}, true},
      {"this installation's, after a restart", kClientA,
       SyncLock{1, kClientA, now, now + kLockTtlMs}, false},
      {"a lock that names no owner, no claim", "", std::nullopt, false},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    slug_ = base_slug + "-" + std::to_string(round);
    ASSERT_TRUE(run(args("up", fake_db(900, 70 + round))).success);
    fs::remove(server("sync/lock.json"));
    auto token = dav_.lock(lock_url(), 600, c.owner);
    ASSERT_TRUE(token.ok()) << token.error();
    const bool named = !dav_.active_locks(lock_url()).empty();
    if (c.claim) write_text(server("sync/lock.json"), compact_json(*c.claim));
    const Bytes next = fake_db(900, 80 + round++);
    auto r = run(args("up", next, true));
    if (c.busy || !named) {
      EXPECT_EQ(r.error, std::string(kAnotherDeviceSyncing));
      if (named) {
        EXPECT_EQ(dav_.active_locks(lock_url()).size(), 1u) << "the standing lock went";
      }
      (void)dav_.unlock(lock_url(), *token);
      continue;
    }
    EXPECT_TRUE(r.success) << r.error.value_or("");
    EXPECT_EQ(r.server_locks, std::optional<bool>(true));
    EXPECT_EQ(sha256_hex(read_bytes(server("db.sqlite"))), sha256_hex(next));
    expect_server_whole();
    EXPECT_TRUE(dav_.active_locks(lock_url()).empty()) << "a lock was left";
  }
}

// This installation's own run cut before its lock was let go: its token is kept in the
// folder, and the next run takes the lock back at once, on every server.
TEST_F(DavDevices, OwnCutRunsLockIsTakenBackAtOnce) {
  if (!server_keeps_locks()) GTEST_SKIP() << "the server keeps no locks";
  ASSERT_TRUE(run(args("up", fake_db(900, 75))).success);
  set_local_state(fake_db(900, 75));
  rule({{"method", "UNLOCK"}, {"status", 500}});
  rule({{"method", "DELETE"}, {"path", "lock.json"}, {"status", 500}});
  ASSERT_TRUE(run(args("up", fake_db(900, 76))).success);
  clear_rules();
  EXPECT_TRUE(fs::exists(folder_ / "sync" / "server-lock"));
  clear_log();
  const Bytes next = fake_db(900, 77);
  auto r = run(args("up", next));
  EXPECT_TRUE(r.success) << r.error.value_or("");
  EXPECT_EQ(read_bytes(server("db.sqlite")), next);
  EXPECT_FALSE(fs::exists(folder_ / "sync" / "server-lock"));
}

// A server without class-2 locks (lighttpd without its lock database, nginx without a lock
// zone) still syncs: the claim in lock.json is all the lock there is, and the answer says so.
TEST_F(DavDevices, ServerLocksAreSaidInTheAnswer) {
  const std::optional<bool> locks(server_keeps_locks());
  const Bytes x = fake_db(1200, 91), y = fake_db(1200, 92);
  auto up = run(args("up", x));
  EXPECT_TRUE(up.success) << up.error.value_or("");
  EXPECT_EQ(up.server_locks, locks);
  ScratchDir other;
  write_text(other / "project.json", "{}");
  const fs::path other_folder = other.path();
  auto down = run(args("down", y, false, kClientB, &other_folder));
  EXPECT_TRUE(down.success) << down.error.value_or("");
  EXPECT_EQ(down.server_locks, locks);
  EXPECT_EQ(read_bytes(other / "db.sqlite"), x);
  // A standing claim of another installation keeps this one out all the same.
  const long long now = now_millis();
  write_text(server("sync/lock.json"), compact_json(SyncLock{1, kClientB, now, now + kLockTtlMs}));
  EXPECT_EQ(run(args("up", y, true)).error, std::string(kAnotherDeviceSyncing));
  if (!*locks) {
    for (const auto& r : requests()) EXPECT_NE(r.rfind("LOCK ", 0), 0u) << r;
  }
}

// Lock support is what the server names: without class 2 (or without any DAV header) a LOCK
// it fails is no lock at all; with class 2, a failed LOCK is the server's own fault.
TEST_F(DavDevices, FailedLockIsNoLockOnlyWhereNoneIsOffered) {
  if (!server_keeps_locks()) GTEST_SKIP() << "the server keeps no locks";
  const Bytes x = fake_db(800, 141), y = fake_db(800, 142);
  rule({{"method", "OPTIONS"}, {"status", 404}});
  rule({{"method", "LOCK"}, {"status", 500}, {"body", "<html>no locks here</html>"}});
  auto without = run(args("up", x));
  EXPECT_TRUE(without.success) << without.error.value_or("");
  EXPECT_EQ(without.server_locks, std::optional<bool>(false));
  clear_rules();
  set_local_state(x);
  rule({{"method", "LOCK"}, {"status", 500}, {"body", "<html>broken</html>"}});
  auto broken = run_webdav_sync(args("up", y), {});
  clear_rules();
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error(), status_message(500));
  EXPECT_EQ(read_bytes(server("db.sqlite")), x);
}

// The in-page client's older files beside the database, and a database no state names: an
// upload never overwrites them unseen, a download takes what a state names.
TEST_F(DavDevices, SharedFolderIsNeverOverwrittenUnseen) {
  const Bytes page = fake_db(1500, 101), mine = fake_db(1500, 102);
  // the page's older layout: its state beside the database
  fs::create_directories(server(""));
  write_bytes(server("db.sqlite"), page);
  write_text(server("state.json"), compact_json(SyncState{1, 5, sha256_hex(page), kClientB}));
  auto up = run(args("up", mine));
  EXPECT_TRUE(up.conflict);
  EXPECT_EQ(up.error, std::string(kConflictNeverSynced));
  EXPECT_EQ(read_bytes(server("db.sqlite")), page);
  auto down = run(args("down", mine));
  EXPECT_TRUE(down.success) << down.error.value_or("");
  EXPECT_EQ(local_db(), page);
  EXPECT_EQ(local_state()->sha256, sha256_hex(page));

  // no state at all (an upload cut before its state, or another writer's)
  slug_ += "-bare";
  fs::create_directories(server(""));
  write_bytes(server("db.sqlite"), page);
  fs::remove(folder_ / "sync" / "state.json");
  auto bare = run(args("up", mine));
  EXPECT_TRUE(bare.conflict);
  EXPECT_EQ(read_bytes(server("db.sqlite")), page);
  EXPECT_TRUE(fs::exists(bare.conflict_paths->remote_copy.value_or("")));
  // the same bytes here: the upload only writes the state that names them
  auto same = run(args("up", page));
  EXPECT_TRUE(same.success) << same.error.value_or("");
  EXPECT_EQ(server_state()->sha256, sha256_hex(page));
  auto forced = run(args("up", mine, true));
  EXPECT_TRUE(forced.success) << forced.error.value_or("");
  EXPECT_EQ(read_bytes(server("db.sqlite")), mine);
}

// A database that is not the one its state names (a writer that never wrote the state): a
// download says what to do; a forced one takes it as it is and names it, so the next device
// downloads it without a fault.
TEST_F(DavDevices, DownloadOfUnnamedBytesIsForcedOrRefused) {
  const Bytes named = fake_db(1300, 111), written = fake_db(1300, 112);
  put_on_server(named);
  write_bytes(server("db.sqlite"), written);
  auto refused = run(args("down", fake_db(10)));
  EXPECT_EQ(refused.error, std::string(kDownloadMismatch));
  auto forced = run(args("down", fake_db(10), true));
  EXPECT_TRUE(forced.success) << forced.error.value_or("");
  EXPECT_EQ(local_db(), written);
  EXPECT_EQ(server_state()->sha256, sha256_hex(written));
  ScratchDir other;
  write_text(other / "project.json", "{}");
  const fs::path other_folder = other.path();
  auto next = run(args("down", fake_db(10), false, kClientB, &other_folder));
  EXPECT_TRUE(next.success) << next.error.value_or("");
  EXPECT_EQ(read_bytes(other / "db.sqlite"), written);
}

// The page puts this installation's own credentials back into a download and writes the
// folder: once it says so, those bytes are no local change, both ways.
TEST_F(DavDevices, OwnCredentialsPutBackAreNoLocalChange) {
  const Bytes theirs = fake_db(1400, 121), with_mine = fake_db(1400, 122),
              newer = fake_db(1400, 123);
  put_on_server(theirs);
  ASSERT_TRUE(run(args("down", fake_db(10))).success);
  const auto settle = [&](const Bytes& remote, const Bytes& local) {
    return run_cmd(dir_.path(), "webdav_sync_settled",
                   {{"args",
                     {{"projectPath", folder_.string()},
                      {"slug", slug_},
                      {"sha256", sha256_hex(remote)},
                      {"localSha256", sha256_hex(local)}}}});
  };
  EXPECT_EQ(settle(theirs, with_mine)["ok"], true);
  // a state that names another version is left as it is
  EXPECT_EQ(settle(newer, with_mine)["ok"], false);
  auto up = run(args("up", with_mine));
  EXPECT_TRUE(up.success) << up.error.value_or("");
  EXPECT_EQ(up.applied, std::optional<bool>(false));
  EXPECT_EQ(read_bytes(server("db.sqlite")), theirs);
  put_on_server(newer);
  auto down = run(args("down", with_mine));
  EXPECT_TRUE(down.success) << down.error.value_or("");
  EXPECT_FALSE(down.conflict);
  EXPECT_EQ(local_db(), newer);
  // a real change after it still is one
  ASSERT_EQ(settle(newer, with_mine)["ok"], true);
  auto changed = run(args("down", fake_db(1400, 124)));
  EXPECT_TRUE(changed.conflict);
  EXPECT_EQ(changed.error, std::string(kConflictLocalChanged));
}

// The server going away after the upload was moved into place is a lost connection, not
// another device.
TEST_F(DavDevices, ConnectionLostMidRunIsSaid) {
  SyncEngineOptions quick;
  quick.limits.low_speed_seconds = 2;
  ASSERT_TRUE(run(args("up", fake_db(700, 131))).success);
  set_local_state(fake_db(700, 131));
  rule({{"method", "HEAD"}, {"path", "db.sqlite$"}, {"silence", true}});
  auto r = run(args("up", fake_db(700, 132)), quick);
  clear_rules();
  EXPECT_EQ(r.error, std::string(kConnectionLost));
}

}  // namespace
}  // namespace varnelo::testing
