// Two host processes on one folder: real varnelo-cmd processes, started together.
#include <sys/file.h>

#include "base/base.base64.hpp"
#include "test_support.hpp"
#include "workspace/workspace.hpp"

namespace varnelo::testing {
namespace {

TEST(TwoProcesses, ConcurrentSavesLeaveOneWholeDatabase) {
  ScratchDir ws;
  ScratchDir work;
  call_ok("setup_workspace", {{"path", ws.str()}});
  const Bytes a = fake_db(24 << 20, 1);
  const Bytes b = fake_db(32 << 20, 2);
  const auto save_request = [&](const Bytes& db) {
    return json{{"cmd", "save_workspace"},
                {"args", {{"path", ws.str()}, {"dbB64", base64_encode(db)}}}}
        .dump();
  };
  write_text(work / "a.json", save_request(a));
  write_text(work / "b.json", save_request(b));

  for (int round = 0; round < 10; ++round) {
    CmdProcess first(work / "a.json", work / "a.out");
    CmdProcess second(work / "b.json", work / "b.out");
    const json ra = first.finish();
    const json rb = second.finish();
    EXPECT_EQ(ra, json({{"ok", true}, {"value", nullptr}})) << "round " << round;
    EXPECT_EQ(rb, json({{"ok", true}, {"value", nullptr}})) << "round " << round;
    const Bytes on_disk = read_bytes(ws / "database.sqlite");
    ASSERT_TRUE(on_disk == a || on_disk == b)
        << "round " << round << ": mixed database of " << on_disk.size() << " bytes";
    // A save that answered success while the other failed must be the one on disk.
    if (ra.value("ok", false) && !rb.value("ok", false)) {
      EXPECT_TRUE(on_disk == a) << "round " << round;
    }
    if (rb.value("ok", false) && !ra.value("ok", false)) {
      EXPECT_TRUE(on_disk == b) << "round " << round;
    }
  }
  // Nothing but the workspace's own entries is left.
  EXPECT_EQ(names_in(ws.path()),
            (std::vector<std::string>{"backups", "database.sqlite", "media", "workspace.json"}));
}

// Every command on a folder waits while another process holds the folder's lock, so a
// multi-file write (project.json and db.sqlite) is never seen or mixed half done.
TEST(TwoProcesses, CommandsWaitForTheFolderLockOfAnotherProcess) {
  ScratchDir dir;
  ScratchDir work;
  const fs::path project = dir / "p";
  const Bytes before = fake_db(5000, 1);
  const Bytes after = fake_db(6000, 2);
  call_ok("write_project_folder", {{"path", project.string()},
                                   {"projectJson", "{\"v\":1}"},
                                   {"dbBase64", base64_encode(before)},
                                   {"overwrite", true}});
  call_ok("setup_workspace", {{"path", dir.str()}});
  call_ok("save_workspace", {{"path", dir.str()}, {"dbB64", base64_encode(before)}});

  struct Case {
    fs::path folder;
    json request;
    fs::path changed;
  };
  const Case cases[] = {
      {project,
       {{"cmd", "write_project_folder"},
        {"args",
         {{"path", project.string()},
          {"projectJson", "{\"v\":2}"},
          {"dbBase64", base64_encode(after)},
          {"overwrite", true}}}},
       project / "db.sqlite"},
      {dir.path(),
       {{"cmd", "save_workspace"},
        {"args", {{"path", dir.str()}, {"dbB64", base64_encode(after)}}}},
       dir / "database.sqlite"},
  };
  for (const auto& c : cases) {
    // The lock another process would take: flock on the folder itself.
    int held = ::open(c.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    write_text(work / "request.json", c.request.dump());
    CmdProcess writer(work / "request.json", work / "reply.json");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(read_bytes(c.changed), before) << c.folder << " written under another process's lock";
    ::close(held);
    EXPECT_EQ(writer.finish()["ok"], true) << c.folder;
    EXPECT_EQ(read_bytes(c.changed), after) << c.folder;
  }
  EXPECT_EQ(read_text(project / "project.json"), "{\"v\":2}");

  // Opening removes dead writers' temporaries, never a live writer's: it waits for the lock.
  int held = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const fs::path temp = dir / ("database.sqlite.tmp." + std::to_string(::getpid()) + ".Live00");
  const Bytes latest = fake_db(7000, 3);
  write_bytes(temp, latest);
  write_text(work / "request.json",
             json{{"cmd", "open_workspace"}, {"args", {{"path", dir.str()}}}}.dump());
  CmdProcess opener(work / "request.json", work / "reply.json");
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_TRUE(fs::exists(temp));
  fs::rename(temp, dir / "database.sqlite");
  ::close(held);
  EXPECT_EQ(opener.finish()["value"]["db_base64"], base64_encode(latest));
}

// One window per workspace: this test process plays the window that holds a workspace
// open; other windows are varnelo-cmd processes that ask to hold it too.
TEST(TwoProcesses, AWorkspaceIsOpenInOneWindowAtATime) {
  ScratchDir first, second, empty, work;
  CommandEnvironment window;
  window.hold_open_workspace = true;
  const auto in_window = [&](const char* command, const ScratchDir& ws) {
    return dispatch_parsed_and_wait(command, {{"path", ws.str()}}, window);
  };
  const auto other_window = [&](const char* command, const ScratchDir& ws) {
    return run_cmd(work.path(), command, {{"path", ws.str()}}, {"--hold-open-workspace"});
  };
  const json refused = {{"ok", false}, {"error", "Workspace is already open in another window"}};
  for (const ScratchDir* ws : {&first, &second}) {
    call_ok("setup_workspace", {{"path", ws->str()}});
    call_ok("save_workspace", {{"path", ws->str()}, {"dbB64", base64_encode(fake_db(3000))}});
  }

  ASSERT_TRUE(in_window("setup_workspace", first).ok);
  for (const char* command : {"open_workspace", "setup_workspace"})
    EXPECT_EQ(other_window(command, first), refused) << command;
  // Tools that do not ask to hold a workspace still work on it.
  EXPECT_EQ(run_cmd(work.path(), "open_workspace", {{"path", first.str()}})["ok"], true);
  // The holder opens it again, and again.
  EXPECT_TRUE(in_window("open_workspace", first).ok);
  EXPECT_TRUE(in_window("open_workspace", first).ok);

  // A failed open elsewhere keeps the workspace held.
  call_ok("setup_workspace", {{"path", empty.str()}});
  EXPECT_EQ(in_window("open_workspace", empty).text, "Missing database.sqlite in workspace");
  EXPECT_EQ(other_window("open_workspace", first), refused);
  EXPECT_EQ(other_window("setup_workspace", empty)["ok"], true);

  // Opening another workspace lets the first one go.
  EXPECT_TRUE(in_window("open_workspace", second).ok);
  EXPECT_EQ(other_window("open_workspace", first)["ok"], true);
  EXPECT_EQ(other_window("open_workspace", second), refused);
  release_open_workspace();
  EXPECT_EQ(other_window("open_workspace", second)["ok"], true);
}

}  // namespace
}  // namespace varnelo::testing
