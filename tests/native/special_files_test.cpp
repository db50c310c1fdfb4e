// FIFOs, devices and huge files where the host expects small regular files. Each command
// runs in its own process, so that a hang or a runaway read fails the test, not the suite.
#include <sys/stat.h>

#include "base/base.base64.hpp"
#include "test_support.hpp"

namespace varnelo::testing {
namespace {

enum class Kind { fifo, dev_zero, huge };

void make_special(const fs::path& p, Kind kind, std::uintmax_t huge_size = 0) {
  fs::remove(p);
  switch (kind) {
    case Kind::fifo:
      ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
      break;
    case Kind::dev_zero:
      fs::create_symlink("/dev/zero", p);
      break;
    case Kind::huge:  // sparse: costs no disk
      write_bytes(p, fake_db(16));
      fs::resize_file(p, huge_size);
      break;
  }
}

const char* kind_name(Kind k) {
  return k == Kind::fifo ? "FIFO" : k == Kind::dev_zero ? "/dev/zero link" : "huge file";
}

class SpecialFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    call_ok("setup_workspace", {{"path", ws.str()}});
    call_ok("save_workspace", {{"path", ws.str()}, {"dbB64", base64_encode(db)}});
    call_ok("write_project_folder", {{"path", project.string()},
                                     {"projectJson", "{}"},
                                     {"dbBase64", base64_encode(db)},
                                     {"overwrite", true}});
  }
  json run(const std::string& command, json args) {
    return run_cmd(work.path(), command, args, {}, std::chrono::seconds(20));
  }
  static json failed(const std::string& error) { return {{"ok", false}, {"error", error}}; }

  ScratchDir ws, work, dirs;
  fs::path project = dirs / "project";
  Bytes db = fake_db(4000, 3);
};

TEST_F(SpecialFiles, DatabasesAndDescriptorsMustBeRegularFilesWithinTheCap) {
  const std::string ws_db = (ws / "database.sqlite").string();
  struct Case {
    fs::path file;
    std::uintmax_t huge_size;
    std::string command;
    std::string cause_prefix;  // then the cause; empty: the command succeeds
  };
  const Case cases[] = {
      {ws / "database.sqlite", (2ull << 30) + 1, "open_workspace",
       "Failed reading " + ws_db + ": "},
      {ws / "database.sqlite", (2ull << 30) + 1, "create_backup", "Failed reading " + ws_db + ": "},
      {project / "db.sqlite", (2ull << 30) + 1, "open_project_folder",
       "Failed reading db.sqlite: "},
      {project / "project.json", (16u << 20) + 1, "open_project_folder",
       "Failed reading project.json: "},
      // An unreadable workspace.json is read as "{}".
      {ws / "workspace.json", (16u << 20) + 1, "open_workspace", ""},
      {ws / "workspace.json", (16u << 20) + 1, "create_backup", ""},
  };
  for (const auto& c : cases) {
    for (Kind kind : {Kind::fifo, Kind::dev_zero, Kind::huge}) {
      SCOPED_TRACE(c.command + " with " + c.file.filename().string() + " as " + kind_name(kind));
      const std::string kept = read_text(c.file);
      make_special(c.file, kind, c.huge_size);
      const fs::path folder = c.file.parent_path();
      const json reply = run(c.command, {{"path", folder.string()}});
      if (c.cause_prefix.empty()) {
        ASSERT_EQ(reply.value("ok", false), true) << reply;
        if (c.command == "open_workspace") {
          EXPECT_EQ(reply["value"]["workspace_json"], "{}");
        } else {
          const fs::path zip = ws / "backups" / reply["value"].get<std::string>();
          EXPECT_EQ(shell("unzip -p " + zip.string() + " workspace.json"), "{}");
        }
      } else {
        std::string error =
            c.cause_prefix + (kind == Kind::huge ? "file too large" : "not a regular file");
        if (kind == Kind::huge && c.command == "create_backup")
          error =
              "Failed creating backup: database.sqlite is larger than 2 GiB, the most a backup can "
              "restore";
        EXPECT_EQ(reply, failed(error));
      }
      fs::remove(c.file);
      write_text(c.file, kept);
      const bool backed_up = c.command == "create_backup" && c.cause_prefix.empty();
      EXPECT_EQ(names_in(ws / "backups").size(), backed_up ? 1u : 0u);
      for (const auto& name : names_in(ws / "backups")) fs::remove(ws / "backups" / name);
    }
  }
}

TEST_F(SpecialFiles, RestoreAndResetNeitherHangNorReadDevices) {
  for (Kind kind : {Kind::fifo, Kind::dev_zero}) {
    SCOPED_TRACE(kind_name(kind));
    const fs::path backup = ws / "backups" / "special.zip";
    make_special(backup, kind);
    EXPECT_EQ(run("restore_backup", {{"path", ws.str()}, {"backupName", "special.zip"}}),
              failed("Failed opening backup " + backup.string() + ": not a regular file"));
    EXPECT_EQ(read_bytes(ws / "database.sqlite"), db);
    fs::remove(backup);

    // A database that is no regular file needs no safety copy: it is replaced or removed.
    std::string kept = call_ok("create_backup", {{"path", ws.str()}});
    make_special(ws / "database.sqlite", kind);
    EXPECT_EQ(run("restore_backup", {{"path", ws.str()}, {"backupName", kept}})["ok"], true);
    ASSERT_TRUE(fs::is_regular_file(ws / "database.sqlite"));
    EXPECT_EQ(read_bytes(ws / "database.sqlite"), db);
    make_special(ws / "database.sqlite", kind);
    EXPECT_EQ(run("reset_workspace", {{"path", ws.str()}})["ok"], true);
    EXPECT_FALSE(fs::exists(ws / "database.sqlite"));
    EXPECT_FALSE(fs::is_symlink(ws / "database.sqlite"));
    write_bytes(ws / "database.sqlite", db);
  }
}

}  // namespace
}  // namespace varnelo::testing

namespace varnelo::testing {
namespace {

// A database sent as Base64 is read into the end of the room its symbols take: a file that is
// cut short after it was opened sends what it still holds, one that grows sends what it held.
TEST(FileAsBase64, IsWhatTheFileHeldWhenRead) {
  ScratchDir dir;
  const fs::path file = dir / "database.sqlite";
  Bytes bytes(5000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  for (std::size_t keep : {5000u, 4999u, 100u, 1u, 0u}) {
    write_text(file, std::string(bytes.begin(), bytes.end()));
    auto opened = open_file_to_read(file);
    ASSERT_TRUE(opened.ok()) << opened.error();
    fs::resize_file(file, keep);
    std::string out = "{\"db\":\"";
    ASSERT_TRUE(append_file_base64(out, *opened).ok());
    EXPECT_EQ(out, "{\"db\":\"" + base64_encode(Bytes(bytes.begin(), bytes.begin() + keep)))
        << keep;
  }
  write_text(file, std::string(bytes.begin(), bytes.end()));
  auto opened = open_file_to_read(file);
  ASSERT_TRUE(opened.ok());
  fs::resize_file(file, 6000);
  std::string out;
  ASSERT_TRUE(append_file_base64(out, *opened).ok());
  EXPECT_EQ(out, base64_encode(bytes));
  EXPECT_EQ(open_file_to_read(file, 5999).error(), "file too large");
}

}  // namespace
}  // namespace varnelo::testing
