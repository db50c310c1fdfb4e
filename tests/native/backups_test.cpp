/*
 * Runs the backup commands against a scratch workspace and checks their archives with outside
 * tools such as unzip, zipinfo and strace. A saved database is packed by create_backup, named by
 * list_backups and read back by restore_backup, which accepts the archive first, then makes a
 * safety copy, and only then replaces database.sqlite. Refusals are provoked with damaged or
 * hand-built archives, and those tests also compare the database on disk, since an error text
 * alone would not show that it was left as it was.
 */
#include "base/base.base64.hpp"
#include "base/base.memory.hpp"
#include "test_support.hpp"
#include "workspace/workspace.hpp"
#include "zip_fixture.hpp"

namespace varnelo::testing {
namespace {

// Each test starts from its own workspace with db already saved, so a test can compare the file on
// disk with db until it saves something else.
class Backups : public ::testing::Test {
 protected:
  void SetUp() override {
    call_ok("setup_workspace", {{"path", ws.str()}});
    call_ok("save_workspace", {{"path", ws.str()}, {"dbB64", base64_encode(db)}});
  }
  // Takes its argument by value, so adding the path leaves the caller's object unchanged.
  json args(json extra = json::object()) {
    extra["path"] = ws.str();
    return extra;
  }
  std::vector<std::string> listed() { return call_ok("list_backups", args()); }

  ScratchDir ws;
  Bytes db = fake_db(300000, 7);
};

TEST_F(Backups, ArchiveIsAStandardZipWithFixedEntriesAndDates) {
  std::string name = call_ok("create_backup", args());
  // The stamp varies, so only the length is compared: 7 for "backup_", 15 for the stamp and 8 for
  // ".varnelo" make 30. An added "_2" would fail here.
  ASSERT_EQ(name.size(), std::string("backup_20250131_235959.varnelo").size()) << name;
  EXPECT_EQ(name.rfind("backup_", 0), 0u);
  const fs::path file = ws / "backups" / name;
  EXPECT_EQ(mode_of(file), 0600u);

  // zipinfo -T shows dates as yyyymmdd.hhmmss; entries in order, deflated, unencrypted.
  std::string info = shell("zipinfo -T " + file.string());
  // 1980-01-01 is the earliest date a ZIP entry can hold. Looking for it picks the entry lines out
  // of the listing's header and totals, and an entry with another date would leave fewer than
  // three.
  std::vector<std::string> lines;
  std::istringstream in(info);
  for (std::string l; std::getline(in, l);)
    if (l.find("19800101.000000") != std::string::npos) lines.push_back(l);
  ASSERT_EQ(lines.size(), 3u) << info;
  EXPECT_NE(lines[0].find("database.sqlite"), std::string::npos);
  EXPECT_NE(lines[1].find("workspace.json"), std::string::npos);
  EXPECT_NE(lines[2].find("metadata.json"), std::string::npos);
  for (const auto& l : lines) {
    EXPECT_NE(l.find(" defN "), std::string::npos) << l;  // Deflate, normal level
    EXPECT_EQ(l.rfind("-rw------- ", 0), 0u) << l;        // unzipped files are the owner's
  }

  int status = 0;
  // The -t test inflates the entries and compares their checksums, so the exit status vouches for
  // the whole archive.
  shell("unzip -tq " + file.string(), &status);
  EXPECT_EQ(status, 0);
  std::string entry = shell("unzip -p " + file.string() + " database.sqlite");
  EXPECT_EQ(Bytes(entry.begin(), entry.end()), db);
  EXPECT_EQ(shell("unzip -p " + file.string() + " workspace.json"),
            read_text(ws / "workspace.json"));
  json meta = json::parse(shell("unzip -p " + file.string() + " metadata.json"));
  EXPECT_EQ(meta["app"], "Varnelo");
  EXPECT_EQ(meta["format"], "varnelo-workspace-backup");
  EXPECT_EQ(meta["dbFile"], "database.sqlite");
  EXPECT_TRUE(meta["createdAt"].is_number_integer());
}

// The archive's content reaches the disk before the backup gets its name, and the name
// before the command answers.
TEST_F(Backups, ContentIsFlushedBeforeTheBackupIsNamed) {
  int status = 0;
  shell("command -v strace", &status);
  if (status != 0) GTEST_SKIP() << "strace is not installed";
  ScratchDir work;
  // The request and the trace lie in a second scratch folder, apart from the workspace whose files
  // are being watched.
  write_text(work / "request.json", json{{"cmd", "create_backup"}, {"args", args()}}.dump());
  const fs::path trace_file = work / "trace";
  // -f follows threads and child processes, and -y prints the path behind a file descriptor,
  // without which a flush could not be tied to a file.
  shell("strace -f -y -qq -o " + trace_file.string() +
        " -e trace=fsync,fdatasync,rename,renameat,renameat2 " + VARNELO_CMD + " < " +
        (work / "request.json").string());
  const std::string trace = read_text(trace_file);
  // Calls as (kind, path): the flushed file, or the name a file was renamed to (source too).
  struct Call {
    bool flush;
    std::string path, from;
  };
  std::vector<Call> calls;
  std::istringstream in(trace);
  const std::string backups = (ws / "backups").string();
  for (std::string l; std::getline(in, l);) {
    std::vector<std::string> quoted, fds;
    // Collects the texts in quotes and in angle brackets. A line with fsync(3</w/a>) gives the
    // path /w/a in fds; a rename gives its old and new name in quoted.
    for (std::size_t at = 0; (at = l.find_first_of("\"<", at)) != std::string::npos;) {
      const char close = l[at] == '"' ? '"' : '>';
      std::size_t end = l.find(close, at + 1);
      if (end == std::string::npos) break;
      (l[at] == '"' ? quoted : fds).push_back(l.substr(at + 1, end - at - 1));
      // Goes on after the closing mark, or a closing quote would be taken for the next opening
      // one.
      at = end + 1;
    }
    if (l.find("fsync(") != std::string::npos || l.find("fdatasync(") != std::string::npos) {
      if (!fds.empty()) calls.push_back({true, fds[0], ""});
    } else if (l.find("rename") != std::string::npos && quoted.size() == 2 &&
               l.find("= 0") != std::string::npos) {
      // Only renames that returned 0 get here; a failed attempt gave the file no new name.
      calls.push_back({false, quoted[1], quoted[0]});
    }
  }
  const auto published = std::find_if(calls.begin(), calls.end(), [&](const Call& c) {
    return !c.flush && c.path.rfind(backups + "/backup_", 0) == 0;
  });
  ASSERT_NE(published, calls.end()) << trace;
  // The names the published file had before, newest first.
  std::vector<std::string> names{published->from};
  bool flushed = false;
  // Walks back from the call just before the rename that published the backup. If a file was
  // flushed as "a", renamed to "b" and then to its backup name, names grows from "b" to "b" and
  // "a", so the early flush still counts.
  for (auto c = std::make_reverse_iterator(published); c != calls.rend(); ++c) {
    if (std::find(names.begin(), names.end(), c->path) == names.end()) continue;
    if (c->flush)
      flushed = true;
    else
      names.push_back(c->from);
  }
  EXPECT_TRUE(flushed) << "the backup was renamed into place before its content was flushed\n"
                       << trace;
  // A rename changes the folder, and flushing the file does not cover that: the folder needs a
  // flush of its own afterwards.
  EXPECT_TRUE(std::any_of(published + 1, calls.end(),
                          [&](const Call& c) { return c.flush && c.path == backups; }))
      << "the backups folder was not flushed after the rename\n"
      << trace;
}

TEST_F(Backups, NamesNeverCollideAndPartialFilesStayHidden) {
  std::string first = call_ok("create_backup", args());
  std::string second = call_ok("create_backup", args());
  std::string third = call_ok("create_backup", args());
  EXPECT_NE(first, second);
  EXPECT_NE(second, third);
  // Within one second the later ones get "_2", "_3" before the extension.
  if (first.substr(0, 22) == second.substr(0, 22)) {
    // The first 22 characters are "backup_" and the stamp; cutting the last 8 removes ".varnelo"
    // to make room for "_2". When the clock moves on between the calls, only the inequality above
    // applies.
    EXPECT_EQ(second, first.substr(0, first.size() - 8) + "_2.varnelo");
  }
  EXPECT_EQ(listed().size(), 3u);
  // Looks into the folder itself, since the listing would hide such names.
  for (const auto& n : names_in(ws / "backups")) EXPECT_EQ(n.find(".partial"), std::string::npos);
}

// Newest first by the stamp in the name, then by the number added within one second;
// only names restore_backup accepts.
TEST_F(Backups, ListingShowsRestorableNamesNewestFirst) {
  const fs::path b = ws / "backups";
  // The files hold a single "x", so the listing cannot depend on their being real archives. The
  // uppercase and mixed-case extensions are left out, as are the names with ".." or a backslash.
  for (const char* n :
       {"backup_20250101_090000.varnelo", "backup_20250102_080000.varnelo",
        "autobackup_before_reset_20250103_070000.varnelo", "old.zip", "notes.txt", "BACKUP.VARNELO",
        "a.Zip", "a..b.zip", "a\\b.varnelo", "backup_20250104_000000.varnelo",
        "backup_20250104_000000_2.varnelo", "backup_20250104_000000_9.varnelo",
        "backup_20250104_000000_10.varnelo", "backup_20250104_000000_14.varnelo",
        "autobackup_before_restore_20250104_000000_3.varnelo", "backup_20250104_000000_x.zip"})
    write_text(b / n, "x");
  fs::create_directory(b / "x.varnelo");
  fs::create_symlink(b / "old.zip", b / "link.zip");
  // A folder is not listed even with the right extension, but a link to a regular file is. Numbers
  // are ordered by value, so 14 and 10 come before 9, and a name without one comes last in its
  // second. "_x" is not a number, so that name joins those without a stamp, which follow in
  // reverse order of name.
  EXPECT_EQ(listed(), (std::vector<std::string>{
                          "backup_20250104_000000_14.varnelo",
                          "backup_20250104_000000_10.varnelo",
                          "backup_20250104_000000_9.varnelo",
                          "autobackup_before_restore_20250104_000000_3.varnelo",
                          "backup_20250104_000000_2.varnelo",
                          "backup_20250104_000000.varnelo",
                          "autobackup_before_reset_20250103_070000.varnelo",
                          "backup_20250102_080000.varnelo",
                          "backup_20250101_090000.varnelo",
                          "old.zip",
                          "link.zip",
                          "backup_20250104_000000_x.zip",
                      }));

  ScratchDir bare;
  // Listing a folder that was never set up gives an empty array, not an error, and creates the
  // backups folder.
  EXPECT_EQ(call_ok("list_backups", {{"path", bare.str()}}), json::array());
  EXPECT_TRUE(fs::is_directory(bare / "backups"));
}

TEST_F(Backups, RestoreTakesASafetyCopyAndReplacesTheDatabase) {
  std::string name = call_ok("create_backup", args());
  // Differs from db in size and content, so the restored database and the safety copy cannot be
  // mistaken for each other.
  const Bytes newer = fake_db(1000, 9);
  call_ok("save_workspace", args({{"dbB64", base64_encode(newer)}}));

  // Without the extension the ".varnelo" file is meant.
  std::string stem = name.substr(0, name.size() - 8);
  std::string restored = call_ok("restore_backup", args({{"backupName", stem}}));
  // The reply carries the restored database itself, which must agree with the file written.
  EXPECT_EQ(restored, base64_encode(db));
  EXPECT_EQ(read_bytes(ws / "database.sqlite"), db);
  EXPECT_FALSE(fs::exists(ws / "database.sqlite.tmp"));

  auto names = listed();
  ASSERT_EQ(names.size(), 2u);
  // The safety copy is the newer one; within one second "backup_" sorts first.
  const std::string& safety_name = names[0] == name ? names[1] : names[0];
  EXPECT_EQ(safety_name.rfind("autobackup_before_restore_", 0), 0u);
  std::string safety =
      shell("unzip -p " + (ws / "backups" / safety_name).string() + " database.sqlite");
  // The safety copy holds the database that was replaced, not the one restored.
  EXPECT_EQ(Bytes(safety.begin(), safety.end()), newer);
}

// varnelo-cmd hands a restore to the tool that links the archive reader: from a request file
// (which that tool reads again) and through a pipe, its answers are the dispatcher's, a name
// long enough to be read as a marker of the mapped request among them.
TEST_F(Backups, TheCommandLineToolAnswersRestoresAsTheDispatcherDoes) {
  const std::string name = call_ok("create_backup", args());
  ScratchDir work;
  const std::string long_name(std::size_t{1} << 20, 'b');
  for (const std::string& backup :
       {name.substr(0, name.size() - 8), std::string("nope"), long_name}) {
    // The dispatcher answers first and its reply becomes the expected one. Repeating the restore
    // is harmless to the comparison: each run puts the same bytes back and answers with them.
    const CommandReply expected = call("restore_backup", args({{"backupName", backup}}));
    // A success carries JSON text that has to be parsed, while an error is plain text and becomes
    // a string as it is.
    const json expected_reply = expected.ok
                                    ? json{{"ok", true}, {"value", json::parse(expected.text)}}
                                    : json{{"ok", false}, {"error", expected.text}};
    EXPECT_EQ(run_cmd(work.path(), "restore_backup", args({{"backupName", backup}})),
              expected_reply)
        << backup.substr(0, 40) << " from a file";
    // The run above left its request here, so the same bytes can be sent again through cat. That
    // makes standard input a pipe, which unlike a file cannot be mapped or read from the start
    // again.
    const fs::path request = work / "request-restore_backup.json";  // run_cmd's
    const fs::path piped = work / "piped.json";
    const std::string line =
        "cat '" + request.string() + "' | '" VARNELO_CMD "' 2>/dev/null > '" + piped.string() + "'";
    ASSERT_EQ(std::system(line.c_str()), 0);
    // Parsing without exceptions turns broken output into a discarded value, which compares
    // unequal and fails the check instead of throwing.
    EXPECT_EQ(json::parse(read_text(piped), nullptr, false), expected_reply)
        << backup.substr(0, 40) << " through a pipe";
  }
  EXPECT_EQ(read_bytes(ws / "database.sqlite"), db);
}

// The cases follow the order of the checks in a restore: the name, the file, the archive, the
// entry, its bytes and last the SQLite header. Each archive passes the earlier steps and fails at
// one later step.
TEST_F(Backups, RestoreRefusesBadNamesAndBadArchives) {
  const fs::path b = ws / "backups";
  for (const char* bad : {"../x", "a\\b", "x..varnelo", "sub/x.varnelo"})
    EXPECT_EQ(call_error("restore_backup", args({{"backupName", bad}})), "Invalid backup name")
        << bad;
  EXPECT_TRUE(listed().empty());  // not even a safety backup

  EXPECT_EQ(call_error("restore_backup", args({{"backupName", "nope"}})), "Backup file not found");
  EXPECT_TRUE(listed().empty());

  write_text(b / "text.varnelo", "this is not a zip");
  std::string error = call_error("restore_backup", args({{"backupName", "text.varnelo"}}));
  // What follows the prefix is the library's own wording, so only the beginning is compared.
  EXPECT_EQ(error.rfind("Invalid ZIP: ", 0), 0u) << error;

  const std::string work = (ws / "zipwork").string();
  fs::create_directory(work);
  write_text(fs::path(work) / "other.txt", "hello");
  // zip runs inside the folder so that the entry gets a bare name; with a path in front, the
  // restore would not find it.
  shell("cd " + work + " && zip -q " + (b / "empty.zip").string() + " other.txt");
  EXPECT_EQ(call_error("restore_backup", args({{"backupName", "empty.zip"}})),
            "Backup ZIP does not contain 'database.sqlite'");

  write_bytes(fs::path(work) / "database.sqlite", db);
  // Encryption covers an entry's content but not its name, so the entry is found and fails only
  // when it is opened without a password.
  shell("cd " + work + " && zip -q -P secret " + (b / "locked.zip").string() + " database.sqlite");
  error = call_error("restore_backup", args({{"backupName", "locked.zip"}}));
  EXPECT_EQ(error.rfind("Failed opening database.sqlite in ZIP: ", 0), 0u) << error;

  // Flip a byte inside the stored data of an uncompressed entry: the CRC check catches it.
  shell("cd " + work + " && zip -q -0 " + (b / "crc.zip").string() + " database.sqlite");
  Bytes zip = read_bytes(b / "crc.zip");
  // A local header has 30 bytes and "database.sqlite" 15, so this lands near byte 5000 of the
  // data. An extra field in the header moves the spot a little, still far inside the 300000 bytes.
  zip[30 + 15 + 5000] ^= 0xFF;
  write_bytes(b / "crc.zip", zip);
  error = call_error("restore_backup", args({{"backupName", "crc.zip"}}));
  EXPECT_EQ(error.rfind("Failed reading database from ZIP: ", 0), 0u) << error;

  write_bytes(fs::path(work) / "database.sqlite", Bytes(100, 'x'));
  shell("cd " + work + " && zip -q " + (b / "notdb.zip").string() + " database.sqlite");
  EXPECT_EQ(call_error("restore_backup", args({{"backupName", "notdb.zip"}})),
            "database.sqlite extracted from backup is not valid SQLite bytes");

  // Checked once after the whole series: none of the refusals above may have touched the database.
  EXPECT_EQ(read_bytes(ws / "database.sqlite"), db);
  // A refused restore takes no safety copy: the folder holds only the archives put there.
  EXPECT_EQ(names_in(b), (std::vector<std::string>{"crc.zip", "empty.zip", "locked.zip",
                                                   "notdb.zip", "text.varnelo"}));
}

// ZIP bombs: nothing is inflated past what an entry declares, and a declared size over
// the cap is refused before inflating.
TEST_F(Backups, RestoreRefusesEntriesLargerThanDeclaredOrOverTheCap) {
  const ZipEntryFields bomb = zero_bomb(1024, 4096);  // 1 GiB from about 1 MB
  ZipEntryFields over_cap = zero_bomb(2, 0);
  // 3 GiB is 3221225472 and still fits the unsigned 32-bit value; a shift of 4u would wrap to 0.
  over_cap.declared_size = 3u << 30;
  // Method 0 is stored, without compression: 9000 bytes of data declare 5000. The reader asks for
  // 5001 bytes at first, and getting more than 5000 is what gives the entry away.
  ZipEntryFields stored{"database.sqlite", 0, fake_db(9000, 5), 0, 5000};
  // The checksum matches the full data, so the refusal cannot come from a wrong CRC.
  stored.crc = static_cast<std::uint32_t>(crc32(0, stored.data.data(), 9000));
  struct Case {
    const char* name;
    const ZipEntryFields& entry;
    std::string error;
  };
  const Case cases[] = {
      {"bomb.zip", bomb,
       "Failed reading database from ZIP: entry holds more than its declared 4096 bytes"},
      {"over-cap.zip", over_cap,
       "Failed reading database from ZIP: entry is larger than 2 GiB (3221225472 bytes)"},
      {"stored.zip", stored,
       "Failed reading database from ZIP: entry holds more than its declared 5000 bytes"},
  };
  for (const auto& c : cases) {
    write_bytes(ws / "backups" / c.name, build_zip({c.entry}));
    EXPECT_EQ(call_error("restore_backup", args({{"backupName", c.name}})), c.error) << c.name;
    EXPECT_TRUE(read_bytes(ws / "database.sqlite") == db) << c.name;
  }
  // The refused archives stay where they were and no safety copy joins them.
  EXPECT_EQ(listed(), (std::vector<std::string>{"stored.zip", "over-cap.zip", "bomb.zip"}));
  EXPECT_LT(fs::file_size(ws / "backups" / "bomb.zip"), 2u << 20);
}

// An entry that declares its true size, 1 GiB from about 1 MB: refused by its ratio before
// anything is inflated or replaced. A large real database inflates as usual.
TEST_F(Backups, RestoreRefusesAnEntryThatInflatesAbsurdly) {
  // Declares 1073741824 bytes. A hundredth of that is 10737418, well above the roughly 1 MB
  // stored, so the ratio check refuses it.
  const ZipEntryFields honest_bomb = zero_bomb(1024, 1u << 30);
  write_bytes(ws / "backups" / "honest-bomb.zip", build_zip({honest_bomb}));
  const std::string error = call_error("restore_backup", args({{"backupName", "honest-bomb.zip"}}));
  EXPECT_EQ(error, "Backup refused: database entry inflates to 1073741824 bytes from " +
                       std::to_string(honest_bomb.data.size()) +
                       ", over 100 times its compressed size");
  EXPECT_TRUE(read_bytes(ws / "database.sqlite") == db);

  // 24 MiB of varied pages: deflate gets nowhere near the ratio
  const Bytes large = fake_db(24u << 20, 11);
  ZipEntryFields real{"database.sqlite", 8, deflate_flushed(large), 0,
                      static_cast<std::uint32_t>(large.size())};
  // The bytes 03 00 are an empty last Deflate block, which ends the stream properly after the
  // flushed data.
  real.data.push_back(0x03);
  real.data.push_back(0x00);
  // ZIP checksums cover the uncompressed data, so this is taken from large and not from the packed
  // bytes.
  real.crc = static_cast<std::uint32_t>(crc32(0, large.data(), static_cast<uInt>(large.size())));
  write_bytes(ws / "backups" / "large.zip", build_zip({real}));
  const auto restored =
      call_ok("restore_backup", args({{"backupName", "large.zip"}})).get<std::string>();
  EXPECT_TRUE(base64_decode(restored).value() == large);
  EXPECT_TRUE(read_bytes(ws / "database.sqlite") == large);
}

// A real database's ratio, but no room for it: a process whose address space leaves it less
// than three copies of the entry refuses it before inflating.
TEST_F(Backups, RestoreRefusesAnEntryPastTheMemoryAvailable) {
  // 24 MiB, or 25165824 bytes. Three copies need about 72 MiB, while the child below gets 40 MiB
  // of room.
  const Bytes large = fake_db(24u << 20, 12);
  ZipEntryFields real{"database.sqlite", 8, deflate_flushed(large), 0,
                      static_cast<std::uint32_t>(large.size())};
  real.data.push_back(0x03);
  real.data.push_back(0x00);
  real.crc = static_cast<std::uint32_t>(crc32(0, large.data(), static_cast<uInt>(large.size())));
  const fs::path file = ws / "backups" / "large.zip";
  write_bytes(file, build_zip({real}));

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  // The limit is set in a child process, since it would otherwise hamper the tests that follow.
  // The child's result comes back as text through the pipe.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    std::ifstream status("/proc/self/status");
    std::string line;
    std::size_t mapped_kib = 0;
    while (std::getline(status, line))
      if (line.rfind("VmSize:", 0) == 0) mapped_kib = std::stoul(line.substr(7));
    // VmSize is given in KiB, hence the factor 1024. Counting from what is already mapped leaves
    // about 40 MiB whatever the size of the test program; a third of that is below the 24 MiB
    // entry.
    const rlim_t cap = mapped_kib * 1024 + (40u << 20);
    rlimit limit{cap, cap};
    ::setrlimit(RLIMIT_AS, &limit);
    // Calls the reader directly, so no lock, safety copy or write plays a part in the limited
    // process.
    auto read = extract_db_from_backup(file);
    const std::string text = read ? "restored" : read.error();
    (void)!::write(pipe_fds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string answer;
  char buffer[512];
  // The read returns 0 once no write end is open, which is why the parent closed its own copy
  // first; otherwise this loop would not end.
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
  ::close(pipe_fds[0]);
  ::waitpid(child, nullptr, 0);
  // Stops before the number of free bytes, which differs from run to run.
  EXPECT_EQ(answer.rfind("Backup refused: database entry of 25165824 bytes does not fit in the "
                         "memory available (",
                         0),
            0u)
      << answer;
  EXPECT_TRUE(read_bytes(ws / "database.sqlite") == db);
}

// "db.sqlite" is the second name tried, after "database.sqlite". The content still goes to the
// workspace's database.sqlite.
TEST_F(Backups, RestoresAZipHoldingOnlyDbSqlite) {
  const std::string work = (ws / "zipwork").string();
  fs::create_directory(work);
  const Bytes other = fake_db(5000, 3);
  write_bytes(fs::path(work) / "db.sqlite", other);
  shell("cd " + work + " && zip -q " + (ws / "backups" / "old.zip").string() + " db.sqlite");
  EXPECT_EQ(call_ok("restore_backup", args({{"backupName", "old.zip"}})), base64_encode(other));
  EXPECT_EQ(read_bytes(ws / "database.sqlite"), other);
}

TEST_F(Backups, FailedSafetyCopyOfAValidDatabaseStopsTheRestoreAndReset) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  // A small database keeps this backup small enough for the tiny folder mounted later. The larger
  // one saved afterwards is what the safety copy would have to hold.
  call_ok("save_workspace", args({{"dbB64", base64_encode(fake_db(2000, 4))}}));
  std::string name = call_ok("create_backup", args());
  // Moved out because mounting over the backups folder hides what is in it.
  fs::rename(ws / "backups" / name, ws / "kept.varnelo");
  call_ok("save_workspace", args({{"dbB64", base64_encode(fake_db(200000, 6))}}));
  const Bytes current = read_bytes(ws / "database.sqlite");

  // A tiny, nearly full backups folder: the safety copy of the 200 kB database cannot be
  // written, or (out of inodes) not even created.
  for (const char* options : {"size=64k", "size=1m,nr_inodes=3"}) {
    int status = 0;
    shell("mount -t tmpfs -o " + std::string(options) + " tmpfs " + (ws / "backups").string(),
          &status);
    if (status != 0) GTEST_SKIP() << "tmpfs cannot be mounted here";
    fs::copy_file(ws / "kept.varnelo", ws / "backups" / name);
    write_text(ws / "backups" / "filler", std::string(40 * 1024, 'f'));
    // The loop runs both commands through the same checks; having a backup name tells the restore
    // from the reset.
    for (const json& a : {args({{"backupName", name}}), args()}) {
      const bool restore = a.contains("backupName");
      const char* command = restore ? "restore_backup" : "reset_workspace";
      SCOPED_TRACE(std::string(command) + " on " + options);
      std::string error = call_error(command, a);
      const std::string said =
          restore ? "Safety backup before restore failed: " : "Safety backup before reset failed: ";
      EXPECT_EQ(error.rfind(said, 0), 0u) << error;
      EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
      EXPECT_EQ(error.find(".partial"), std::string::npos) << error;  // names no hidden file
      EXPECT_EQ(read_bytes(ws / "database.sqlite"), current);
      // Nothing of the failed copy may stay behind, in this folder where each leftover takes up
      // scarce room.
      EXPECT_EQ(names_in(ws / "backups"), (std::vector<std::string>{name, "filler"}));
    }
    // Unmounted at the end of each round, so the next one starts from an empty mount and the
    // scratch folder can be removed. An ASSERT failing above would skip this step.
    shell("umount " + (ws / "backups").string());
  }
}

TEST_F(Backups, ResetDeletesOnlyTheDatabase) {
  call_ok("reset_workspace", args());
  EXPECT_FALSE(fs::exists(ws / "database.sqlite"));
  EXPECT_TRUE(fs::exists(ws / "workspace.json"));
  auto names = listed();
  // The one name is the safety copy the reset made before deleting the database.
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].rfind("autobackup_before_reset_", 0), 0u);

  // Nothing to save and nothing to delete: no safety copy, no error.
  call_ok("reset_workspace", args());
  EXPECT_EQ(listed().size(), 1u);
}

TEST_F(Backups, MissingDescriptorIsArchivedAsEmptyObject) {
  fs::remove(ws / "workspace.json");
  std::string name = call_ok("create_backup", args());
  // A missing workspace.json does not stop the backup: its entry is still written, holding "{}",
  // so a reader of the archive finds valid JSON there.
  EXPECT_EQ(shell("unzip -p " + (ws / "backups" / name).string() + " workspace.json"), "{}");
}

}  // namespace
}  // namespace varnelo::testing
