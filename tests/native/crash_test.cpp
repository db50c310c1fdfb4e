// A process killed in the middle of a save must leave either the old or the new database.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/base.base64.hpp"
#include "test_support.hpp"
#include "workspace/workspace.hpp"

namespace varnelo::testing {
namespace {

TEST(CrashSafety, KilledSavesLeaveOldOrNewBytes) {
  ScratchDir ws;
  call_ok("setup_workspace", {{"path", ws.str()}});
  // Large enough that a kill often lands while the bytes are being written.
  const Bytes a = fake_db(24 << 20, 1);
  const Bytes b = fake_db(32 << 20, 2);
  const std::string a64 = base64_encode(a);
  const std::string b64 = base64_encode(b);
  call_ok("save_workspace", {{"path", ws.str()}, {"dbB64", a64}});

  // Kills land anywhere in up to two save pairs, however fast the disk is today.
  const auto started = std::chrono::steady_clock::now();
  call_ok("save_workspace", {{"path", ws.str()}, {"dbB64", b64}});
  call_ok("save_workspace", {{"path", ws.str()}, {"dbB64", a64}});
  const auto pair_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - started)
                           .count();
  const unsigned window_ms = static_cast<unsigned>(std::max<long long>(400, 2 * pair_ms));

  std::mt19937 rng(42);
  int saw_b = 0;
  for (int round = 0; round < 30; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) {
        (void)save_workspace(ws.str(), b64);
        (void)save_workspace(ws.str(), a64);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(rng() % window_ms));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    Bytes on_disk = read_bytes(ws / "database.sqlite");
    ASSERT_TRUE(on_disk == a || on_disk == b)
        << "round " << round << ": torn database of " << on_disk.size() << " bytes";
    saw_b += on_disk == b;
  }
  // The saves really ran: some kills landed after a completed save of the other bytes.
  EXPECT_GT(saw_b, 0);
}

}  // namespace
}  // namespace varnelo::testing
