/*
 * Runs the workspace and project commands in-process through the dispatcher and checks both the
 * reply and what is left on disk. Each test works in its own scratch folder, and its steps build
 * on each other: setup creates the descriptor and subfolders, save adds the database, and open
 * reads both back. Bytes from fake_db are kept in the test, so a whole-file comparison shows
 * whether a command replaced a database or left it untouched. Failure cases also compare exact
 * error texts and folder listings, so a reworded message or a stray file fails them.
 */
#include "base/base.base64.hpp"
#include "test_support.hpp"

namespace varnelo::testing {
namespace {

TEST(Workspace, SetupOpenSaveCycle) {
  ScratchDir dir;
  call_ok("setup_workspace", {{"path", dir.str()}});
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"backups", "media", "workspace.json"}));
  const std::string descriptor = read_text(dir / "workspace.json");
  json ws = json::parse(descriptor);
  std::vector<std::string> keys;
  // nlohmann's json iterates object keys in sorted order, so this checks which keys exist, not
  // their order in the file.
  for (auto& [k, v] : ws.items()) keys.push_back(k);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"createdAt", "dbFile", "id", "kind", "schema", "updatedAt"}));
  EXPECT_EQ(ws["kind"], "workspace");
  EXPECT_EQ(ws["schema"], 1);
  EXPECT_EQ(ws["dbFile"], "database.sqlite");
  EXPECT_EQ(ws["id"].get<std::string>().rfind("ws_", 0), 0u);
  // Layout is checked on the raw text, since parsing would lose the two-space indent and the
  // missing final newline.
  EXPECT_EQ(descriptor.find("{\n  \"createdAt\": "), 0u);
  EXPECT_NE(descriptor.back(), '\n');
  EXPECT_EQ(mode_of(dir / "backups"), 0700u);

  // A second setup keeps the first descriptor.
  call_ok("setup_workspace", {{"path", dir.str()}});
  EXPECT_EQ(read_text(dir / "workspace.json"), descriptor);

  // Setup creates no database, so opening fails until the first save.
  EXPECT_EQ(call_error("open_workspace", {{"path", dir.str()}}),
            "Missing database.sqlite in workspace");

  const Bytes db = fake_db(100000);
  call_ok("save_workspace", {{"path", dir.str()}, {"dbB64", base64_encode(db)}});
  EXPECT_EQ(read_bytes(dir / "database.sqlite"), db);
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{"backups", "database.sqlite", "media", "workspace.json"}));
  EXPECT_EQ(mode_of(dir / "database.sqlite"), 0600u);
  // A save leaves the descriptor byte for byte as it was, updatedAt included.
  EXPECT_EQ(read_text(dir / "workspace.json"), descriptor);

  json opened = call_ok("open_workspace", {{"path", dir.str()}});
  std::vector<std::string> fields;
  for (auto it = opened.begin(); it != opened.end(); ++it) fields.push_back(it.key());
  EXPECT_EQ(opened["workspace_json"], descriptor);
  EXPECT_EQ(opened["db_base64"], base64_encode(db));
  EXPECT_EQ(opened["workspace_json_path"], dir.str() + "/workspace.json");
  EXPECT_EQ(opened["db_path"], dir.str() + "/database.sqlite");
  EXPECT_EQ(opened["backups_dir"], dir.str() + "/backups");
  // Field order as the page expects it.
  CommandReply raw = call("open_workspace", {{"path", dir.str()}});
  // Order is looked up in the raw reply because the parsed object sorts its keys.
  EXPECT_LT(raw.text.find("\"workspace_json\""), raw.text.find("\"db_base64\""));
  EXPECT_LT(raw.text.find("\"db_path\""), raw.text.find("\"backups_dir\""));
}

TEST(Workspace, OpenKeepsForeignDescriptorAndCreatesMissingOne) {
  ScratchDir dir;
  // No setup here: the folder holds only a database, so open itself has to create the descriptor.
  write_bytes(dir / "database.sqlite", fake_db(64));
  json opened = call_ok("open_workspace", {{"path", dir.str()}});
  EXPECT_EQ(json::parse(opened["workspace_json"].get<std::string>())["kind"], "workspace");

  // Neither command may reject or repair an unparsable descriptor; open hands the text back
  // unchanged.
  write_text(dir / "workspace.json", "not json {");
  call_ok("setup_workspace", {{"path", dir.str()}});
  EXPECT_EQ(call_ok("open_workspace", {{"path", dir.str()}})["workspace_json"], "not json {");
}

TEST(Workspace, RefusesBadDatabasesAndBadBase64) {
  ScratchDir dir;
  call_ok("setup_workspace", {{"path", dir.str()}});
  // fake_db never returns fewer than 16 bytes, so the file is cut afterwards to one byte less than
  // the header.
  Bytes short_db = fake_db(16);
  short_db.resize(15);
  Bytes wrong = fake_db(64);
  // Index 15 is the NUL after the 15 characters of "SQLite format 3", so only the last header byte
  // is wrong.
  wrong[15] = '!';
  for (const Bytes& bad : {short_db, wrong}) {
    write_bytes(dir / "database.sqlite", bad);
    EXPECT_EQ(call_error("open_workspace", {{"path", dir.str()}}),
              "database.sqlite is not a valid SQLite database");
    EXPECT_EQ(read_bytes(dir / "database.sqlite"), bad);
  }
  EXPECT_EQ(call_error("save_workspace", {{"path", dir.str()}, {"dbB64", ""}}),
            "Refusing to write: database.sqlite is not valid SQLite bytes");
  // The size must not be a multiple of 3, or there would be no padding to strip. 17 bytes encode
  // to 24 characters with one '=', leaving 23.
  std::string unpadded = base64_encode(fake_db(17));
  while (unpadded.back() == '=') unpadded.pop_back();
  EXPECT_EQ(call_error("save_workspace", {{"path", dir.str()}, {"dbB64", unpadded}}),
            "Invalid db base64: Invalid padding");
  // The loop's last write was `wrong`, so finding it here shows that refused saves did not touch
  // the file.
  EXPECT_EQ(read_bytes(dir / "database.sqlite"), wrong);
  // A fault past the first written pieces still leaves the old database and no temp file.
  std::string late_fault = base64_encode(fake_db(5 * 1024 * 1024));
  // '*' is ASCII 42, the symbol the error names, and the offset is the zero-based index in the
  // base64 text. 5 MiB encodes to 6990508 characters, so the fault sits at 6989508.
  late_fault[late_fault.size() - 1000] = '*';
  EXPECT_EQ(call_error("save_workspace", {{"path", dir.str()}, {"dbB64", late_fault}}),
            "Invalid db base64: Invalid symbol 42, offset " +
                std::to_string(late_fault.size() - 1000) + ".");
  EXPECT_EQ(read_bytes(dir / "database.sqlite"), wrong);
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();
}

TEST(Workspace, FolderChecksCreateNothing) {
  ScratchDir dir;
  write_text(dir / "file", "x");
  const char* commands[] = {"setup_workspace", "open_workspace", "create_backup", "list_backups",
                            "reset_workspace"};
  for (const char* c : commands) {
    EXPECT_EQ(call_error(c, {{"path", (dir / "file").string()}}), "Workspace path is not a folder")
        << c;
    EXPECT_EQ(call_error(c, {{"path", (dir / "missing").string()}}),
              "Workspace folder does not exist")
        << c;
  }
  // Called apart from the loop because it also takes dbB64.
  EXPECT_EQ(call_error("save_workspace", {{"path", (dir / "file").string()}, {"dbB64", ""}}),
            "Workspace path is not a folder");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"file"});
}

TEST(Workspace, FailureInjectionReportsTheCause) {
  ScratchDir dir;
  // A file where the backups folder should be.
  write_text(dir / "backups", "");
  std::string error = call_error("setup_workspace", {{"path", dir.str()}});
  EXPECT_EQ(error, "Failed creating dir " + dir.str() + "/backups: File exists (os error 17)");

  // A folder where the database should be: the rename fails and no temporary is left.
  ScratchDir ws;
  call_ok("setup_workspace", {{"path", ws.str()}});
  fs::create_directories(ws / "database.sqlite" / "inside");
  error =
      call_error("save_workspace", {{"path", ws.str()}, {"dbB64", base64_encode(fake_db(32, 2))}});
  // Renaming a regular file onto a directory fails with EISDIR, which is 21 on Linux.
  EXPECT_EQ(error, "Failed renaming temp into " + ws.str() +
                       "/database.sqlite: Is a directory (os error 21)");
  EXPECT_EQ(names_in(ws.path()),
            (std::vector<std::string>{"backups", "database.sqlite", "media", "workspace.json"}));
}

// What killed writers leave behind goes when the folder is opened; look-alikes stay.
TEST(Workspace, OpeningRemovesWhatDeadWritersLeft) {
  ScratchDir dir;
  const fs::path ws = dir / "ws";
  const fs::path project = dir / "project";
  fs::create_directory(ws);
  call_ok("setup_workspace", {{"path", ws.string()}});
  // The open commands below need a valid database in each folder, or they would fail.
  call_ok("save_workspace", {{"path", ws.string()}, {"dbB64", base64_encode(fake_db(100))}});
  call_ok("write_project_folder", {{"path", project.string()},
                                   {"projectJson", "{}"},
                                   {"dbBase64", base64_encode(fake_db(100))},
                                   {"overwrite", true}});
  struct Case {
    const char* command;
    fs::path folder;
    std::vector<std::string> stale, kept;
  };
  // Names are relative to `folder`. Among the numbered temporaries, those removed have a database
  // or descriptor name of that folder kind, a numeric part and six letters or digits. So
  // "database.sqlite.tmp.12.abc" stays for its short suffix, "db.sqlite.tmp.x.abcdef" for its
  // non-numeric part, and "db.sqlite.tmp.1.abcdef" stays in a workspace because it is a project's
  // file name.
  const Case cases[] = {
      {"setup_workspace",
       ws,
       {"database.sqlite.tmp.4242.aB3xYz", "database.sqlite.tmp", "workspace.json.tmp.7.QQQQQQ",
        "backups/.backup_20250101_000000.4242.partial",
        "backups/.autobackup_before_restore_20250101_000000.9.partial.x1Y2z3"},
       {"notes.tmp", "database.sqlite.tmp.old", "database.sqlite.tmp.12.abc",
        "db.sqlite.tmp.1.abcdef", "backups/backup_20250101_000000.varnelo", "backups/.partial.txt",
        "media/database.sqlite.tmp"}},
      {"open_workspace", ws, {"database.sqlite.tmp.1.abcdef", "backups/.x.partial"}, {"x.partial"}},
      {"open_project_folder",
       project,
       {"db.sqlite.tmp.99.zzzzzz", "project.json.tmp", "project.json.tmp.5.A1b2C3"},
       {"database.sqlite.tmp.1.abcdef", "db.sqlite.tmp.x.abcdef", "db.sqlite.tmp.1.abc-ef"}},
  };
  for (const auto& c : cases) {
    // Stale and kept files are all in place before the single call, so the command has to tell
    // them apart.
    for (const auto* names : {&c.stale, &c.kept})
      for (const auto& name : *names) write_text(c.folder / name, "left over");
    call_ok(c.command, {{"path", c.folder.string()}});
    for (const auto& name : c.stale)
      EXPECT_FALSE(fs::exists(c.folder / name)) << c.command << " " << name;
    for (const auto& name : c.kept)
      EXPECT_TRUE(fs::exists(c.folder / name)) << c.command << " " << name;
  }
}

TEST(Workspace, FullDiskLeavesTheOldDatabase) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  ScratchDir mount_point;
  int status = 0;
  shell("mount -t tmpfs -o size=512k tmpfs " + mount_point.str(), &status);
  if (status != 0) GTEST_SKIP() << "tmpfs cannot be mounted here";
  call_ok("setup_workspace", {{"path", mount_point.str()}});
  // On the 512 KiB mount the 100 KiB database fits, while the 600 KiB one cannot and runs out of
  // space during the save.
  const Bytes small = fake_db(100 * 1024, 1);
  call_ok("save_workspace", {{"path", mount_point.str()}, {"dbB64", base64_encode(small)}});
  std::string error =
      call_error("save_workspace",
                 {{"path", mount_point.str()}, {"dbB64", base64_encode(fake_db(600 * 1024, 2))}});
  EXPECT_NE(error.find("No space left on device (os error 28)"), std::string::npos) << error;
  EXPECT_EQ(read_bytes(mount_point / "database.sqlite"), small);
  EXPECT_EQ(names_in(mount_point.path()),
            (std::vector<std::string>{"backups", "database.sqlite", "media", "workspace.json"}));
  // Unmount before `mount_point` is destroyed, since a mounted folder cannot be removed. The
  // checks above are EXPECTs, which carry on after a failure; an ASSERT would return early and
  // leave the tmpfs mounted.
  shell("umount " + mount_point.str());
}

}  // namespace
}  // namespace varnelo::testing
