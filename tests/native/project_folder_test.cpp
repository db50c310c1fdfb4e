#include "base/base.base64.hpp"
#include "test_support.hpp"

namespace varnelo::testing {
namespace {

json write_args(const fs::path& folder, const std::string& project, const std::string& db64,
                bool overwrite) {
  return {{"path", folder.string()},
          {"projectJson", project},
          {"dbBase64", db64},
          {"overwrite", overwrite}};
}

TEST(ProjectFolder, ValidateReportsWhatIsMissing) {
  ScratchDir dir;
  struct Case {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    json error;
  };
  const Case cases[] = {
      {{"db.sqlite"}, {}, "Missing required files: project.json "},
      {{"project.json"}, {}, "Missing required files: db.sqlite"},
      {{}, {}, "Missing required files: project.json db.sqlite"},
      {{"project.json"}, {"db.sqlite"}, nullptr},  // any entry counts as present
      {{"project.json", "db.sqlite"}, {}, nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    fs::path folder = dir / std::to_string(n++);
    fs::create_directory(folder);
    for (const auto& f : c.files) write_text(folder / f, "x");
    for (const auto& f : c.folders) fs::create_directory(folder / f);
    json r = call_ok("validate_project_folder", {{"path", folder.string()}});
    EXPECT_EQ(r["ok"], c.error.is_null()) << folder;
    EXPECT_EQ(r["error"], c.error) << folder;
    EXPECT_EQ(r["project_json_path"], (folder / "project.json").string());
    EXPECT_EQ(r["db_path"], (folder / "db.sqlite").string());
  }
  write_text(dir / "file", "x");
  EXPECT_EQ(call_ok("validate_project_folder", {{"path", (dir / "file").string()}})["error"],
            "Path is not a folder");
  EXPECT_EQ(call_ok("validate_project_folder", {{"path", (dir / "gone").string()}})["error"],
            "Folder does not exist");
  EXPECT_EQ(call_error("open_project_folder", {{"path", (dir / "file").string()}}),
            "Path is not a folder");
}

TEST(ProjectFolder, WriteThenOpenRoundTrips) {
  ScratchDir dir;
  const fs::path folder = dir / "a" / "b" / "Proyecto Ñ";
  const std::string project = "{\"schema\":1,\"name\":\"Casa Ñandú\"}";
  const Bytes db = fake_db(50000);
  json r = call_ok("write_project_folder", write_args(folder, project, base64_encode(db), false));
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(folder / "db.sqlite"), 0600u);
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"db.sqlite", "project.json"}));

  json opened = call_ok("open_project_folder", {{"path", folder.string()}});
  EXPECT_EQ(opened["project_json"], project);
  EXPECT_EQ(opened["db_base64"], base64_encode(db));
  EXPECT_EQ(opened["db_path"], (folder / "db.sqlite").string());

  // overwrite false refuses; overwrite true replaces both files.
  EXPECT_EQ(call_error("write_project_folder", write_args(folder, "{}", base64_encode(db), false)),
            "project.json already exists");
  const Bytes db2 = fake_db(100, 2);
  call_ok("write_project_folder", write_args(folder, "{\"v\":2}", base64_encode(db2), true));
  EXPECT_EQ(read_text(folder / "project.json"), "{\"v\":2}");
  EXPECT_EQ(read_bytes(folder / "db.sqlite"), db2);
}

TEST(ProjectFolder, WriteChecksEveryArgumentBeforeWriting) {
  ScratchDir dir;
  const fs::path folder = dir.path() / "p";
  const Bytes db = fake_db(200);
  call_ok("write_project_folder", write_args(folder, "{\"v\":1}", base64_encode(db), true));

  EXPECT_EQ(
      call_error("write_project_folder", write_args(folder, "{\"v\":2}", "not base64!", true)),
      "Invalid db base64: Invalid symbol 32, offset 3.");
  EXPECT_EQ(call_error("write_project_folder", write_args(folder, "{\"v\":2}", "", true)),
            "Refusing to write: db.sqlite is not valid SQLite bytes");
  EXPECT_EQ(call_error("write_project_folder",
                       write_args(folder, "{}", base64_encode(Bytes(64, 1)), true)),
            "Refusing to write: db.sqlite is not valid SQLite bytes");
  EXPECT_EQ(read_text(folder / "project.json"), "{\"v\":1}");
  EXPECT_EQ(read_bytes(folder / "db.sqlite"), db);

  const fs::path only_db = dir / "only-db";
  fs::create_directory(only_db);
  write_bytes(only_db / "db.sqlite", db);
  EXPECT_EQ(call_error("write_project_folder", write_args(only_db, "{}", base64_encode(db), false)),
            "db.sqlite already exists");
  EXPECT_EQ(names_in(only_db), std::vector<std::string>{"db.sqlite"});

  write_text(dir / "file", "x");
  EXPECT_EQ(
      call_error("write_project_folder", write_args(dir / "file", "{}", base64_encode(db), true)),
      "Path is not a folder");
  EXPECT_EQ(call_error("write_project_folder",
                       write_args(dir / "file" / "sub", "{}", base64_encode(db), true)),
            "Failed to create folder: Not a directory (os error 20)");
}

TEST(ProjectFolder, OpenReportsUnreadableFiles) {
  ScratchDir dir;
  fs::create_directory(dir / "p");
  write_text(dir / "p" / "project.json", std::string("\xff\xfe", 2));
  write_bytes(dir / "p" / "db.sqlite", fake_db(20));
  EXPECT_EQ(call_error("open_project_folder", {{"path", (dir / "p").string()}}),
            "Failed reading project.json: stream did not contain valid UTF-8");
  write_text(dir / "p" / "project.json", "{}");
  fs::remove(dir / "p" / "db.sqlite");
  fs::create_directory(dir / "p" / "db.sqlite");
  EXPECT_EQ(call_error("open_project_folder", {{"path", (dir / "p").string()}}),
            "Failed reading db.sqlite: Is a directory (os error 21)");
}

}  // namespace
}  // namespace varnelo::testing
