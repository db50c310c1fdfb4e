#include <gtest/gtest.h>

#include "base/base.json_read.hpp"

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
}

}  // namespace
}  // namespace varnelo
