// A save_workspace call read from a file, saved while it is read; anything else about the
// call leaves it to the ordinary reader, with the same answer as through a pipe.
#include <fcntl.h>
#include <unistd.h>

#include "base/base.base64.hpp"
#include "test_support.hpp"
#include "workspace/workspace.hpp"

namespace varnelo::testing {
namespace {

// When the text to replace is absent the input comes back unchanged, which would quietly turn a
// faulty case into a good one; the ASSERTs after the case table guard against that.
std::string replace_first(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// path_json must already be a quoted JSON string, while b64 is put between quotes as it is. The
// path comes before the database and nothing follows it, the order that can be saved while being
// read.
std::string save_call(const std::string& path_json, const std::string& b64) {
  return R"({"cmd":"save_workspace","args":{"path":)" + path_json + R"(,"dbB64":")" + b64 +
         R"("}})";
}

struct Workspace {
  ScratchDir dir;
  ScratchDir work;
  const Bytes old_db = fake_db(3000, 1);
  Workspace() {
    call_ok("setup_workspace", {{"path", dir.str()}});
    restore();
  }
  // Saves through the ordinary command, so the starting point of a case does not depend on the
  // code under test.
  void restore() {
    call_ok("save_workspace", {{"path", dir.str()}, {"dbB64", base64_encode(old_db)}});
  }
  std::string path_json() const { return json(dir.str()).dump(); }
  std::vector<std::string> entries() const { return names_in(dir.path()); }
};

// The whole content of a healthy workspace: a temporary left by a save shows up as an extra name.
const std::vector<std::string> kEntries{"backups", "database.sqlite", "media", "workspace.json"};

TEST(FileCall, SavesTheCallsThePageSendsAndLeavesAnyOtherToTheReader) {
  Workspace ws;
  // Pieces of the text are read a mebibyte at a time: this one takes several.
  const Bytes db = fake_db((3 << 20) + 1, 2);
  const std::string b64 = base64_encode(db);
  const std::string call = save_call(ws.path_json(), b64);
  struct Case {
    std::string name;
    std::string request;
    bool saved_while_read;
  };
  // Cases marked false need not be bad calls: some are valid JSON that only the ordinary reader
  // takes on. The "!" replaces one character, so the length stays the same and the fault comes
  // after several pieces were read. The cut at 45 keeps the 40 characters up to the path's opening
  // quote and five of the path.
  const std::vector<Case> cases = {
      {"as the page sends it", call, true},
      {"white space between tokens",
       " {\n \"cmd\" : \"save_workspace\" ,\t\"args\" : { \"path\" : " + ws.path_json() +
           " , \"dbB64\" : \"" + b64 + "\" } }\r\n",
       true},
      {"escapes in the path", save_call(replace_first(ws.path_json(), "/", "\\/"), b64), true},
      {"path after the database",
       R"({"cmd":"save_workspace","args":{"dbB64":")" + b64 + R"(","path":)" + ws.path_json() +
           "}}",
       false},
      {"a member after the database", replace_first(call, "\"}}", "\",\"x\":1}}"), false},
      {"the same path given again", replace_first(call, "\"}}", "\",\"path\":\"/nowhere\"}}"),
       false},
      {"an escape in the text", save_call(ws.path_json(), replace_first(b64, "U", "\\u0055")),
       false},
      {"a symbol outside the alphabet late in the text",
       call.substr(0, call.size() - 1000) + "!" + call.substr(call.size() - 999), false},
      {"padding missing", replace_first(call, "=\"}}", "\"}}"), false},
      {"not a database", save_call(ws.path_json(), base64_encode(Bytes(3000, 7))), false},
      {"truncated inside the text", call.substr(0, call.size() / 2), false},
      {"truncated before the last brace", call.substr(0, call.size() - 1), false},
      {"truncated inside the path", call.substr(0, 45), false},
      {"another command", replace_first(call, "save_workspace", "list_backups"), false},
  };
  ASSERT_EQ(b64.find('U'), 0u);
  // Index 8 is the "padding missing" case and must follow it if cases are added before it. The
  // database is one byte over a multiple of three, so its Base64 ends in "==" and the case drops
  // one of the two.
  ASSERT_NE(cases[8].request, call);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = ws.work / "request.json";
    write_text(file, "ignored" + c.request);
    {
      UniqueFd fd(::open(file.c_str(), O_RDONLY));
      // Reading has to start at the descriptor's own offset: "ignored" is seven bytes that are not
      // part of the call.
      ASSERT_EQ(::lseek(fd.get(), 7, SEEK_SET), 7);
      const auto reply = save_from_call_file(fd.get());
      EXPECT_EQ(reply.has_value(), c.saved_while_read);
      if (reply) {
        EXPECT_TRUE(reply->ok && reply->text == "null") << reply->text;
      } else {
        // A call that is declined must leave the offset where it was, or the ordinary reader would
        // miss its beginning.
        EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 7) << "read from where it was";
      }
      EXPECT_EQ(read_bytes(ws.dir / "database.sqlite"), c.saved_while_read ? db : ws.old_db);
      EXPECT_EQ(ws.entries(), kEntries);
    }
    // Through the tool, a file and a pipe give one answer and one database.
    write_text(file, c.request);
    // Both runs start from the old database. Without the second restore, a pipe run that saved
    // nothing would pass on what the file run had left.
    ws.restore();
    const std::string from_file = shell(std::string(VARNELO_CMD) + " < " + file.string());
    const Bytes after_file = read_bytes(ws.dir / "database.sqlite");
    ws.restore();
    const std::string from_pipe = shell("cat " + file.string() + " | " + VARNELO_CMD);
    EXPECT_EQ(from_file, from_pipe);
    EXPECT_EQ(after_file, read_bytes(ws.dir / "database.sqlite"));
    if (c.saved_while_read) {
      EXPECT_EQ(after_file, db);
    }
    EXPECT_EQ(ws.entries(), kEntries);
    ws.restore();
  }
}

// Whatever stops a save half way, database.sqlite stays the old one and no temporary is left.
TEST(FileCall, ASaveStoppedAtAnyPointKeepsTheOldDatabase) {
  Workspace ws;
  const Bytes db = fake_db(5 << 20, 3);
  const std::string b64 = base64_encode(db);
  std::string late_fault = b64;
  // Index 4 << 20 is the first character of the fifth piece, so four good pieces go before the
  // fault. "-" is not in the standard Base64 alphabet.
  late_fault[4 << 20] = '-';
  struct Case {
    std::string name;
    std::string text;
    std::size_t fail_after;  // pieces handed before the source fails
    std::string path;
  };
  const std::size_t never = std::size_t(-1);
  // 5 MiB make 6,990,508 Base64 characters: six whole pieces and a shorter seventh. Failing after
  // 6 therefore withholds only that last piece, and failing after 0 gives none at all.
  const std::vector<Case> cases = {
      {"the source fails at once", b64, 0, ws.dir.str()},
      {"the source fails after pieces were written", b64, 3, ws.dir.str()},
      {"the source fails at the end", b64, 6, ws.dir.str()},
      {"a fault in a late piece", late_fault, never, ws.dir.str()},
      {"not a database", base64_encode(Bytes(5 << 20, 1)), never, ws.dir.str()},
      {"a path that is no folder", b64, never, (ws.dir / "database.sqlite").string()},
      {"a relative path", b64, never, "relative/ws"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t at = 0;
    std::size_t handed = 0;
    // The source tells its end with an empty piece and a failure with nullopt. At the end substr
    // starts exactly at the text's size, which is allowed and yields the empty view.
    const bool saved = save_workspace_from_pieces(c.path, [&]() -> std::optional<std::string_view> {
      if (handed++ == c.fail_after) return std::nullopt;
      const std::string_view piece = std::string_view(c.text).substr(at, 1 << 20);
      at += piece.size();
      return piece;
    });
    EXPECT_FALSE(saved);
    EXPECT_EQ(read_bytes(ws.dir / "database.sqlite"), ws.old_db);
    EXPECT_EQ(ws.entries(), kEntries);
  }
  // The same text in the same pieces, without a fault, is saved; so the refusals above come from
  // the faults alone.
  std::size_t at = 0;
  EXPECT_TRUE(save_workspace_from_pieces(ws.dir.str(), [&]() -> std::optional<std::string_view> {
    const std::string_view piece = std::string_view(b64).substr(at, 1 << 20);
    at += piece.size();
    return piece;
  }));
  EXPECT_EQ(read_bytes(ws.dir / "database.sqlite"), db);
}

TEST(FileCall, FullDiskIsReportedAndKeepsTheOldDatabase) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  ScratchDir mount_point;
  ScratchDir work;
  int status = 0;
  shell("mount -t tmpfs -o size=512k tmpfs " + mount_point.str(), &status);
  if (status != 0) GTEST_SKIP() << "tmpfs cannot be mounted here";
  call_ok("setup_workspace", {{"path", mount_point.str()}});
  // 100 KiB fit in the 512 KiB mount, but the 600 KiB database of the request cannot, even with
  // the disk empty. The request file lies in the other scratch folder because the mount could not
  // hold it either.
  const Bytes small = fake_db(100 * 1024, 1);
  call_ok("save_workspace", {{"path", mount_point.str()}, {"dbB64", base64_encode(small)}});
  const fs::path request = work / "request.json";
  write_text(request,
             save_call(json(mount_point.str()).dump(), base64_encode(fake_db(600 * 1024, 2))));
  const std::string reply = shell(std::string(VARNELO_CMD) + " < " + request.string());
  EXPECT_NE(reply.find("\"ok\":false"), std::string::npos) << reply;
  EXPECT_NE(reply.find("No space left on device (os error 28)"), std::string::npos) << reply;
  EXPECT_EQ(read_bytes(mount_point / "database.sqlite"), small);
  EXPECT_EQ(names_in(mount_point.path()), kEntries);
  // The checks above are EXPECTs, which carry on after a mismatch, so the mount is still undone
  // when one of them does not hold.
  shell("umount " + mount_point.str());
}

}  // namespace
}  // namespace varnelo::testing
