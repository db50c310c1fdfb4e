// A process killed in the middle of a save must leave either the old or the new database.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "base/base.base64.hpp"
#include "test_support.hpp"

namespace varnelo::testing {
namespace {

TEST(CrashSafety, KilledSavesLeaveOldOrNewBytes) {
  ScratchDir ws;
  call_ok("setup_workspace", {{"path", ws.str()}});
  const Bytes a = fake_db(1 << 20, 1);
  const Bytes b = fake_db(3 << 19, 2);
  call_ok("save_workspace", {{"path", ws.str()}, {"dbB64", base64_encode(a)}});
  const std::string request_a =
      json{{"cmd", "save_workspace"}, {"args", {{"path", ws.str()}, {"dbB64", base64_encode(a)}}}}.dump();
  const std::string request_b =
      json{{"cmd", "save_workspace"}, {"args", {{"path", ws.str()}, {"dbB64", base64_encode(b)}}}}.dump();
  write_text(ws / "req_a.json", request_a);
  write_text(ws / "req_b.json", request_b);
  const std::string loop = "while :; do " VARNELO_CMD " < " + (ws / "req_b.json").string() + " >/dev/null; " VARNELO_CMD
                           " < " + (ws / "req_a.json").string() + " >/dev/null; done";

  std::mt19937 rng(42);
  int saw_b = 0;
  for (int round = 0; round < 20; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::setpgid(0, 0);
      ::execl("/bin/sh", "sh", "-c", loop.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(40 + rng() % 400));
    ::kill(-child, SIGKILL);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // let the group's last writer die
    Bytes on_disk = read_bytes(ws / "database.sqlite");
    ASSERT_TRUE(on_disk == a || on_disk == b) << "round " << round << ": torn database of "
                                              << on_disk.size() << " bytes";
    saw_b += on_disk == b;
  }
  // The saves really ran: at least one kill landed after a completed save of the other bytes.
  EXPECT_GT(saw_b, 0);
}

}  // namespace
}  // namespace varnelo::testing
