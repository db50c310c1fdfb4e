#include "test_support.hpp"

namespace varnelo::testing {
namespace {

TEST(Dispatcher, RecognisesExactlyTheTwelveNames) {
  const char* names[] = {"validate_project_folder", "open_project_folder", "write_project_folder",
                         "pick_project_folder",     "setup_workspace",     "open_workspace",
                         "save_workspace",          "create_backup",       "list_backups",
                         "restore_backup",          "reset_workspace",     "webdav_sync"};
  for (const char* n : names) EXPECT_TRUE(is_app_command(n)) << n;
  // A caller may run these on a thread of its own: never the picker (GTK) nor the sync (its
  // own worker).
  for (const char* n : names)
    EXPECT_EQ(is_file_command(n),
              std::string_view(n) != "pick_project_folder" && std::string_view(n) != "webdav_sync")
        << n;
  EXPECT_FALSE(is_file_command("plugin:fs|mkdir"));
  // Names match whole and by case: a plural, a capital, a space on either side, a dropped last
  // letter or a trailing newline is enough to make a name unknown.
  for (const char* n : {"open_workspaces", "Open_workspace", " open_workspace", "open_workspace ",
                        "", "plugin:fs|mkdir", "list_backup", "open_workspace\n"})
    EXPECT_FALSE(is_app_command(n)) << n;

  // The false return is all the caller learns about an unknown name. A caller that waited for the
  // reply without looking at it would wait for ever.
  bool replied = false;
  EXPECT_FALSE(dispatch("open_workspaces", "{}", {}, [&](CommandReply) { replied = true; }));
  EXPECT_FALSE(replied);
  EXPECT_EQ(call_error("Open_workspace", json::object()), "Command Open_workspace not found");
}

TEST(Dispatcher, ArgumentErrorsNameKeyAndCommandAndTouchNothing) {
  ScratchDir dir;
  struct Case {
    const char* command;
    json args;
    const char* error;
  };
  const std::string p = dir.str();
  // A key spelled differently, such as db_b64, counts as missing, while a null counts as present
  // with the wrong type. The two faults have different messages, so both are pinned word for word.
  const Case cases[] = {
      {"save_workspace",
       {{"path", p}},
       "invalid args `dbB64` for command `save_workspace`: command save_workspace missing "
       "required key dbB64"},
      {"save_workspace",
       {{"path", p}, {"db_b64", "AAAA"}},
       "invalid args `dbB64` for command `save_workspace`: command save_workspace missing "
       "required key dbB64"},
      {"setup_workspace", json::object(),
       "invalid args `path` for command `setup_workspace`: command setup_workspace missing "
       "required key path"},
      {"setup_workspace",
       {{"path", 5}},
       "invalid args `path` for command `setup_workspace`: invalid type: integer `5`, expected a "
       "string"},
      {"write_project_folder",
       {{"path", p + "/proj"}, {"projectJson", "{}"}, {"dbBase64", ""}, {"overwrite", "true"}},
       "invalid args `overwrite` for command `write_project_folder`: invalid type: string "
       "\"true\", expected a boolean"},
      // Keys are read in table order: the first bad one is reported.
      {"restore_backup",
       {{"backupName", nullptr}},
       "invalid args `path` for command `restore_backup`: command restore_backup missing "
       "required key path"},
      {"restore_backup",
       {{"path", p}, {"backupName", nullptr}},
       "invalid args `backupName` for command `restore_backup`: invalid type: null, expected a "
       "string"},
  };
  for (const auto& c : cases) EXPECT_EQ(call_error(c.command, c.args), c.error) << c.command;
  // The write_project_folder case names a new folder, p + "/proj", and is wrong only in its last
  // key. A command that started work before reading all its keys would leave that folder here.
  EXPECT_TRUE(names_in(dir.path()).empty());
}

// A call is read for the keys of its command alone: each key of the table is found there
// (an integer in its place is reported as such, not as missing).
TEST(Dispatcher, ReadsEveryKeyOfTheCommandTableFromTheText) {
  const std::pair<const char*, std::vector<const char*>> table[] = {
      {"validate_project_folder", {"path"}},
      {"open_project_folder", {"path"}},
      {"write_project_folder", {"path", "projectJson", "dbBase64", "overwrite"}},
      {"setup_workspace", {"path"}},
      {"open_workspace", {"path"}},
      {"save_workspace", {"path", "dbB64"}},
      {"create_backup", {"path"}},
      {"list_backups", {"path"}},
      {"restore_backup", {"path", "backupName"}},
      {"reset_workspace", {"path"}},
  };
  for (const auto& [command, keys] : table) {
    for (const char* bad : keys) {
      // Each key first gets a value of its right type, then the one under test is replaced by 5,
      // so just one fault can be reported. For restore_backup with a bad backupName, path is still
      // "relative": the type error must come before the path itself is judged.
      json args = json::object();
      for (const char* key : keys)
        args[key] = std::string(key) == "overwrite" ? json(false) : json("relative");
      args[bad] = 5;
      const std::string type = std::string(bad) == "overwrite" ? "boolean" : "string";
      EXPECT_EQ(dispatch_and_wait(command, args.dump()).text,
                std::string("invalid args `") + bad + "` for command `" + command +
                    "`: invalid type: integer `5`, expected a " + type)
          << command;
    }
  }
}

TEST(Dispatcher, RepliesCompactJsonAndIgnoresExtraKeys) {
  ScratchDir dir;
  CommandReply r = call("setup_workspace", {{"path", dir.str()}, {"extra", 1}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.text, "null");
  r = call("list_backups", {{"path", dir.str()}});
  EXPECT_EQ(r.text, "[]");
  r = call("validate_project_folder", {{"path", dir.str() + "/nope"}});
  // The scratch path is pasted in without escaping, so this comparison holds only while that path
  // has no character that JSON escapes. The failed validation is told inside the reply, with both
  // paths still filled in.
  EXPECT_EQ(r.text, "{\"ok\":false,\"error\":\"Folder does not exist\",\"project_json_path\":\"" +
                        dir.str() + "/nope/project.json\",\"db_path\":\"" + dir.str() +
                        "/nope/db.sqlite\"}");
  // The database reply is written by hand: its members in order, the descriptor and paths
  // escaped, the database as Base64.
  ScratchDir odd;
  // Quotes and a backslash in the folder name end up in three of the reply's paths, so a member
  // written without escaping would break the JSON.
  const fs::path folder = odd.path() / "a \"quoted\" \\ folder";
  fs::create_directory(folder);
  call_ok("setup_workspace", {{"path", folder.string()}});
  write_text(folder / "workspace.json", "{\"name\":\"Casa \\\"Sol\\\"\"}\n");
  write_bytes(folder / "database.sqlite", fake_db(10));
  r = call("open_workspace", {{"path", folder.string()}});
  ASSERT_TRUE(r.ok) << r.text;
  const std::string ws = folder.string();
  // ordered_json keeps members in the order given here; the default nlohmann object would sort
  // them and put backups_dir first.
  EXPECT_EQ(r.text, nlohmann::ordered_json({{"workspace_json", "{\"name\":\"Casa \\\"Sol\\\"\"}\n"},
                                            {"db_base64", base64_encode(fake_db(10))},
                                            {"workspace_json_path", ws + "/workspace.json"},
                                            {"db_path", ws + "/database.sqlite"},
                                            {"backups_dir", ws + "/backups"}})
                        .dump());
}

TEST(Dispatcher, PathsMustBeAbsoluteWithoutNul) {
  // The length 8 keeps the NUL and the "b" after it in the string. Without it the text would end
  // at "/tmp/a", a good absolute path, and the case would test nothing.
  for (const std::string& bad :
       {std::string("relative/ws"), std::string(""), std::string("/tmp/a\0b", 8)}) {
    std::string error = call_error("setup_workspace", {{"path", bad}});
    EXPECT_EQ(error.rfind("Invalid path: ", 0), 0u) << error;
  }
  // A relative path taken as it stands would have created this folder in the directory the tests
  // run from.
  EXPECT_FALSE(fs::exists("relative"));
}

TEST(Dispatcher, HooksCarryPickerAndSyncReplies) {
  CommandEnvironment env;
  // No choice is a successful null, not an error; a chosen folder comes back as a JSON string,
  // quotes included.
  env.pick_folder = [](auto done) { done(std::nullopt); };
  EXPECT_EQ(dispatch_and_wait("pick_project_folder", "{\"ignored\":1}", env).text, "null");
  env.pick_folder = [](auto done) { done(std::string("/home/u/Proyecto")); };
  EXPECT_EQ(dispatch_and_wait("pick_project_folder", "{}", env).text, "\"/home/u/Proyecto\"");

  std::string seen;
  // The hook gets the argument text exactly as the caller passed it, and its own reply text goes
  // back unparsed.
  env.webdav_sync = [&](std::string args, ReplyFn reply) {
    seen = args;
    reply({true, "{\"ok\":true}"});
  };
  CommandReply r = dispatch_and_wait("webdav_sync", "{\"args\":{}}", env);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(seen, "{\"args\":{}}");
  // With no hook set the sync still answers, with ok false, so a waiting caller is released.
  EXPECT_FALSE(dispatch_and_wait("webdav_sync", "{}", {}).ok);
}

}  // namespace
}  // namespace varnelo::testing
