#include <gtest/gtest.h>

#include "base/base.json_read.hpp"
#include "commands/commands.hpp"
#include "test_support.hpp"

namespace varnelo {
namespace {

TEST(JsonRead, GivesTheSameValueAsTheReferenceReader) {
  const char* texts[] = {
      R"({"cmd":"save_workspace","args":{"path":"/tmp/ws","dbB64":"U1FMaXRl","n":-5,"u":18446744073709551615,"f":1.5,"t":true,"z":null}})",
      R"([1,[2,{"a":[]}],{},"\u00f1\ud83d\ude00\n\"\\"])",
      R"("only a string")",
  };
  for (const char* text : texts) {
    auto value = read_json(text);
    ASSERT_TRUE(value.has_value()) << text;
    EXPECT_EQ(*value, nlohmann::json::parse(text)) << text;
  }
  std::string big = "{\"dbB64\":\"" + std::string(20 << 20, 'A') + "\"}";
  EXPECT_EQ(read_json(big)->at("dbB64").get_ref<const std::string&>().size(), 20u << 20);
}

TEST(JsonRead, RefusesWhatIsNotJson) {
  for (const char* text :
       {"", "{", "{\"a\":}", "garbage", "{\"a\":1}}", "\"\xff\"", "[1,]", "{\"a\" 1}"})
    EXPECT_FALSE(read_json(text).has_value()) << text;
}

TEST(JsonRead, InPlaceKeepsEveryLongString) {
  // Two long strings (the longer takes over the buffer), one long string with escapes, in
  // an object and an array.
  const std::string a(3 << 20, 'a'), b(2 << 20, 'b');
  const std::string escaped = std::string(1 << 20, 'c') + "\\n\\\"";
  std::string text = "{\"x\":[\"" + b + "\",1,{\"y\":\"" + a + "\"}],\"e\":\"" + escaped +
                     "\",\"z\":\"" + a + "q\"}";
  const nlohmann::json expected = nlohmann::json::parse(text);
  auto value = read_json(std::move(text));
  ASSERT_TRUE(value.has_value());
  EXPECT_TRUE(*value == expected);
  EXPECT_EQ(value->at("z").get_ref<const std::string&>(), a + "q");

  // The longest string comes first in key order but last in the text: the others are copied
  // out before it moves to the front of the buffer.
  std::string ordered = "{\"b\":\"" + b + "\",\"a\":\"" + a + "\"}";
  const nlohmann::json expected_ordered = nlohmann::json::parse(ordered);
  auto read_ordered = read_json(std::move(ordered));
  ASSERT_TRUE(read_ordered.has_value());
  EXPECT_TRUE(*read_ordered == expected_ordered);
}

std::string nested(std::size_t depth, char open = '[', char close = ']') {
  return std::string(depth, open) + std::string(depth, close);
}

std::string deep_object(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
  return text + "1" + std::string(depth, '}');
}

TEST(JsonRead, RefusesNestingPastTheBoundWhereverItStands) {
  const std::string deep = nested(50000);
  const std::string too_deep = too_deep_invocation_text();
  const std::string texts[] = {
      // in a key the command ignores, in one it reads, as the arguments, and at the top
      R"({"cmd":"list_backups","args":{"path":"/tmp","x":)" + deep + "}}",
      R"({"cmd":"list_backups","args":{"path":)" + deep + "}}",
      R"({"cmd":"webdav_sync","args":)" + deep + "}",
      R"({"cmd":"list_backups","args":{"path":"/tmp","x":)" + deep_object(50000) + "}}",
      "{\"cmd\":\"list_backups\",\"x\":" + nested(kMaxJsonDepth, '[', ']') + "}",
  };
  for (const auto& text : texts) {
    auto read = read_invocation(std::string(text), command_arguments);
    ASSERT_FALSE(read.ok()) << text.substr(0, 60);
    EXPECT_EQ(read.error(), too_deep) << text.substr(0, 60);
  }
  EXPECT_EQ(too_deep, "Malformed invocation: nested deeper than 64 levels");
  EXPECT_FALSE(read_json(deep).has_value());
  EXPECT_FALSE(read_json(deep_object(50000)).has_value());
  EXPECT_FALSE(read_members("{\"path\":" + deep + "}", {"path"}).has_value());

  // Exactly at the bound is read.
  auto at_bound = read_invocation(
      "{\"cmd\":\"list_backups\",\"x\":" + nested(kMaxJsonDepth - 1) + ",\"args\":{}}",
      command_arguments);
  ASSERT_TRUE(at_bound.ok()) << at_bound.error();
  EXPECT_EQ(read_json(nested(kMaxJsonDepth)), nlohmann::json::parse(nested(kMaxJsonDepth)));

  // Brackets inside strings are text, not nesting; escaped quotes do not end a string.
  auto in_string = read_invocation(R"({"cmd":"list_backups","args":{"path":"/t\"[[[\\","x":")" +
                                       std::string(50000, '[') + "\"}}",
                                   command_arguments);
  ASSERT_TRUE(in_string.ok()) << in_string.error();
  EXPECT_EQ(in_string->args, (nlohmann::json{{"path", "/t\"[[[\\"}}));
}

TEST(JsonRead, AnInvocationKeepsOnlyWhatItsCommandReads) {
  const std::string db(3 << 20, 'Q');
  std::string junk = "[";
  for (int i = 0; i < 2000000; ++i) junk += "0,";
  junk += "{\"deep\":[[[{\"k\":\"v\"}]]]}]";
  // "args" before "cmd", an ignored array larger than the database, keys out of order.
  std::string text = R"({"args":{"junk":)" + junk + R"(,"dbB64":")" + db +
                     R"(","path":"/ws","more":{"a":[1,2]}},"cmd":"save_workspace"})";
  auto read = read_invocation(std::move(text), command_arguments);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->cmd, "save_workspace");
  EXPECT_FALSE(read->args_text.has_value());
  ASSERT_EQ(read->args.size(), 2u);
  EXPECT_EQ(read->args.at("path"), "/ws");
  EXPECT_EQ(read->args.at("dbB64").get_ref<const std::string&>(), db);

  struct Case {
    std::string text;
    nlohmann::json args;
    std::optional<std::string> raw;
  };
  const Case cases[] = {
      // webdav_sync: the raw text of its arguments, as sent
      {R"({"cmd":"webdav_sync","args":{"args":{"mode":"up"} ,"x":[1]}})", nullptr,
       R"({"args":{"mode":"up"} ,"x":[1]})"},
      {R"({"cmd":"webdav_sync"})", nlohmann::json::object(), "{}"},
      // a name that is no command reads nothing; arguments that are no object read as null
      {R"({"cmd":"open_workspaces","args":{"path":"/x"}})", nlohmann::json::object(), {}},
      {R"({"cmd":"open_workspace","args":["/x"]})", nullptr, {}},
      {R"({"cmd":"write_project_folder","args":{"overwrite":"true","path":"/p","n":1}})",
       {{"overwrite", "true"}, {"path", "/p"}},
       {}},
      {R"({"cmd":"plugin:dialog|message","args":{"message":"Hola","path":"/x"}})",
       nlohmann::json::object(),
       {}},
      // keys with escapes, white space everywhere: read as a tree would
      {R"({"cmd":"list_backups","args":{"pa\u0074h":"/x","junk":[1]}})", {{"path", "/x"}}, {}},
      // the same key in different objects, and a key's name as a value, is no repetition
      {R"({"cmd":"list_backups","args":{"path":"/a","x":{"path":"/b","cmd":"path"}}})",
       {{"path", "/a"}},
       {}},
      {" {\n\"cmd\" : \"open_workspace\" ,\t\"args\" : { \"x\" : tru , \"path\" : \"/w\" } } ",
       {{"path", "/w"}},
       {}},
      {R"({"cmd":"write_project_folder","args":{"overwrite":false,"projectJson":"{\"a\":[1]}"}})",
       {{"overwrite", false}, {"projectJson", "{\"a\":[1]}"}},
       {}},
      // escaped quotes and backslashes inside skipped and read values, one just before a close
      {R"({"cmd":"list_backups","args":{"note":"say \"}\" \\","path":"/x\\\"y"}})",
       {{"path", "/x\\\"y"}},
       {}},
      {R"({"cmd":"list_backups","args":{"a\"b":"\\\\","path":"/z","c":["\\\""]}})",
       {{"path", "/z"}},
       {}},
  };
  for (const auto& c : cases) {
    auto r = read_invocation(std::string(c.text), command_arguments);
    ASSERT_TRUE(r.ok()) << c.text;
    if (c.raw) {
      EXPECT_EQ(r->args_text, c.raw) << c.text;
    } else {
      EXPECT_EQ(r->args, c.args) << c.text;
    }
  }

  for (const char* bad :
       {"", "[]", "{\"args\":{}}", "{\"cmd\":5}", "{\"cmd\":\"x\"}}",
        "{\"cmd\":\"list_backups\",\"args\":{\"path\":tru}}",
        "{\"cmd\":\"list_backups\",\"args\":{\"path\":\"a\" \"b\"}}",
        "{\"cmd\":\"x\",\"args\":{\"a\":[}]}", "{\"cmd\":\"x\"",
        "{\"cmd\":\"x\",\"args\":{\"a\":\"b\\\"}}", "{\"cmd\":\"x\",\"args\":{\"a\":\"b\\"}) {
    auto r = read_invocation(std::string(bad), command_arguments);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), kMalformedInvocation) << bad;
  }
}

TEST(JsonRead, RefusesAKeyGivenTwiceWhereverItStands) {
  const std::string db(2 << 20, 'Q');
  struct Case {
    std::string text;
    const char* key;
  };
  const Case cases[] = {
      {R"({"cmd":"list_backups","cmd":"reset_workspace","args":{"path":"/w"}})", "cmd"},
      {R"({"cmd":"list_backups","args":{"path":"/a"},"args":{"path":"/b"}})", "args"},
      {R"({"cmd":"list_backups","args":{"path":"/a","path":"/b"}})", "path"},
      // spelt differently, the same key once unescaped
      {R"({"cmd":"list_backups","args":{"path":"/a","pa\u0074h":"/b"}})", "path"},
      // in a member the command ignores, deep in an array, past a database's Base64
      {R"({"cmd":"save_workspace","args":{"path":"/w","dbB64":")" + db +
           R"(","x":[1,{"k":1,"k":2}]}})",
       "k"},
      // in the raw arguments of webdav_sync, and at the top after "args"
      {R"({"cmd":"webdav_sync","args":{"args":{"mode":"up","mode":"down"}}})", "mode"},
      {R"({"args":{},"cmd":"webdav_sync","x":1,"x":2})", "x"},
  };
  for (const auto& c : cases) {
    auto r = read_invocation(std::string(c.text), command_arguments);
    ASSERT_FALSE(r.ok()) << c.text.substr(0, 80);
    EXPECT_EQ(r.error(), "Malformed invocation: duplicate key \"" + std::string(c.key) + "\"")
        << c.text.substr(0, 80);
  }
}

TEST(JsonRead, TheCommandToolRefusesADeepCallAndSavesPastAHugeIgnoredArray) {
  testing::ScratchDir dir;
  const fs::path ws = dir / "ws";
  fs::create_directory(ws);
  EXPECT_EQ(testing::run_cmd(dir.path(), "setup_workspace", {{"path", ws.string()}}),
            (nlohmann::json{{"ok", true}, {"value", nullptr}}));

  testing::write_text(dir / "deep.json", R"({"cmd":"list_backups","args":{"path":")" + ws.string() +
                                             R"(","x":)" + nested(50000) + "}}");
  testing::CmdProcess deep(dir / "deep.json", dir / "deep-reply.json");
  EXPECT_EQ(deep.finish(), (nlohmann::json{{"exit", 2}}));

  const Bytes db = testing::fake_db(1 << 20, 3);
  std::string request = R"({"cmd":"save_workspace","args":{"junk":[)";
  for (int i = 0; i < 5000000; ++i) request += "0,";
  request += R"(0],"path":")" + ws.string() + R"(","dbB64":")" + base64_encode(db) + "\"}}";
  testing::write_text(dir / "big.json", request);
  testing::CmdProcess big(dir / "big.json", dir / "big-reply.json");
  EXPECT_EQ(big.finish(), (nlohmann::json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(testing::read_bytes(ws / "database.sqlite"), db);

  // The same call through a pipe, which the tool reads into a buffer instead of in place.
  const Bytes other = testing::fake_db(1 << 20, 4);
  testing::write_text(dir / "piped.json", R"({"cmd":"save_workspace","args":{"path":")" +
                                              ws.string() + R"(","dbB64":")" +
                                              base64_encode(other) + "\"}}");
  const std::string line = "cat '" + (dir / "piped.json").string() + "' | '" VARNELO_CMD "' > '" +
                           (dir / "piped-reply.json").string() + "'";
  ASSERT_EQ(std::system(line.c_str()), 0);
  EXPECT_EQ(nlohmann::json::parse(testing::read_text(dir / "piped-reply.json")),
            (nlohmann::json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(testing::read_bytes(ws / "database.sqlite"), other);
}

}  // namespace
}  // namespace varnelo

namespace varnelo {
namespace {

// A call's arguments with the long texts of a call read in place put back as strings.
nlohmann::json args_of(const Invocation& call) {
  nlohmann::json args = call.args;
  if (args.is_object())
    for (auto& [key, value] : args.items())
      if (auto text = long_text_of(value, call.long_texts)) value = std::string(*text);
  return args;
}

// What the one pass decides, read from a buffer of its own and in place: a refusal with its
// text, or the arguments read.
TEST(JsonRead, TheOnePassRefusesAndReadsAsBefore) {
  const std::string big(3 << 20, 'Q');
  std::string many_keys, many_objects;
  for (int i = 0; i < 1000; ++i)
    many_keys += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  for (int i = 0; i < 100000; ++i) many_objects += "{\"a\":1,\"b\":[2]},";
  // Escapes on both sides of the 32-byte blocks the scan takes at a time.
  std::string escaped = big;
  for (std::size_t at : {30u, 33u, 63u, 95u, 128u, 1000001u}) escaped.replace(at, 2, "\\\"");
  escaped.replace(2000000, 6, "\\u00f1");
  const std::string dup = "Malformed invocation: duplicate key ";
  const std::string deep = too_deep_invocation_text();
  struct Case {
    std::string text;
    std::string error;  // empty: read, with `args`
    nlohmann::json args = nullptr;
  };
  const auto save = [](const std::string& rest) {
    return R"({"cmd":"save_workspace","args":{"path":"/w",)" + rest + "}}";
  };
  const Case cases[] = {
      // keys given twice deep down, also past a long string, and in objects far apart
      {save(R"("x":[[{"a":{"k":1,"k":2}}]],"dbB64":"b")"), dup + "\"k\""},
      {save(R"("dbB64":")" + big + R"(","x":{"y":{"z":1,"z":1}})"), dup + "\"z\""},
      {save(R"("x":[)" + many_objects + R"({"a":1,"a":2}],"dbB64":"b")"), dup + "\"a\""},
      {save(R"("x":{)" + many_keys + R"("k0":0},"dbB64":"b")"), dup + "\"k0\""},
      // the same key in sibling objects, in parent and child, or as a value, is no repetition
      {save(R"("x":[{"k":1},{"k":2}],"k":{"k":"k"},"y":{)" + many_keys + R"("z":0},"dbB64":"b")"),
       "",
       {{"path", "/w"}, {"dbB64", "b"}}},
      // keys equal once unescaped; keys that only look alike
      {save(R"("\u006b":1,"k":2,"dbB64":"b")"), dup + "\"k\""},
      {save(R"("x":{"\/":1,"/":2},"dbB64":"b")"), dup + "\"/\""},
      {save(R"("x":{"a\"b":1,"a\u0022b":2},"dbB64":"b")"), dup + "\"a\\\"b\""},
      {save(R"("p\u0061th":"/v","dbB64":"b")"), dup + "\"path\""},
      {save(R"("x":{"\u004B":1,"k":2,"K ":3},"dbB64":"b")"), "", {{"path", "/w"}, {"dbB64", "b"}}},
      // the nesting bound: exactly at it, past it, past it only inside a string; a refusal for
      // nesting or brackets that do not pair comes before one for a key given twice
      {save(R"("x":)" + nested(kMaxJsonDepth - 2) + R"(,"dbB64":"b")"),
       "",
       {{"path", "/w"}, {"dbB64", "b"}}},
      {save(R"("x":)" + nested(kMaxJsonDepth - 1) + R"(,"dbB64":"b")"), deep},
      {save(R"("x":")" + std::string(100, '{') + R"(","dbB64":"b")"),
       "",
       {{"path", "/w"}, {"dbB64", "b"}}},
      {save(R"("k":1,"k":2,"x":)" + nested(100)), deep},
      {save(R"("k":1,"k":2,"x":[})"), kMalformedInvocation},
      // long strings: as they stand, with escapes, with UTF-8; refused with a raw control byte
      // or bytes that are not UTF-8 in what is read, not in what is skipped
      {save(R"("dbB64":")" + big + "\""), "", {{"path", "/w"}, {"dbB64", big}}},
      {save(R"("dbB64":")" + escaped + "\""),
       "",
       {{"path", "/w"}, {"dbB64", nlohmann::json::parse("\"" + escaped + "\"")}}},
      {save(R"("dbB64":")" + big + "\xc3\xb1\""),
       "",
       {{"path", "/w"}, {"dbB64", big + "\xc3\xb1"}}},
      {save(R"("dbB64":")" + big + "\n\""), kMalformedInvocation},
      {save(R"("dbB64":")" + big + "\xff\""), kMalformedInvocation},
      {save(R"("x":")" + big + "\xff\n\",\"dbB64\":\"b\""), "", {{"path", "/w"}, {"dbB64", "b"}}},
      {save(R"("dbB64":")" + big + "\\\"}}"), kMalformedInvocation},
      {save(R"("dbB64":")" + big + "\\"), kMalformedInvocation},
  };
  for (const auto& c : cases) {
    const std::string label = c.text.substr(0, 70) + "… (" + std::to_string(c.text.size()) + ")";
    auto owned = read_invocation(std::string(c.text), command_arguments);
    std::string padded = c.text + std::string(kJsonReadPadding, '\0');
    auto in_place = read_invocation_in_place(std::string_view(padded.data(), c.text.size()),
                                             padded.size(), command_arguments);
    for (const auto* read : {&owned, &in_place}) {
      if (!c.error.empty()) {
        ASSERT_FALSE(read->ok()) << label;
        EXPECT_EQ(read->error(), c.error) << label;
      } else {
        ASSERT_TRUE(read->ok()) << label << ": " << read->error();
        EXPECT_TRUE(args_of(read->value()) == c.args)
            << label << (read == &owned ? " (own buffer)" : " (in place)") << ": "
            << args_of(read->value()).dump().substr(0, 200);
      }
    }
  }
}

}  // namespace
}  // namespace varnelo
