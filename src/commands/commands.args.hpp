#pragma once
// Reads the arguments of one command; the first bad one is the error.
#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnelo {

class ArgReader {
 public:
  // `long_texts`: the texts the markers of a call read in place stand for (Invocation).
  ArgReader(std::string_view command, const nlohmann::json& args,
            const std::vector<std::string_view>* long_texts = nullptr)
      : command_(command), args_(args), long_texts_(long_texts) {}

  // Required keys, their faults named as the JSON reader names them ("missing required
  // key", "invalid type: ..."). The text points into the argument object (no copy: the
  // value can be a whole database).
  const std::string* text(const char* key);
  std::optional<bool> flag(const char* key);
  // text() without a copy of a long text read in place (a database as Base64).
  std::optional<std::string_view> text_view(const char* key);

  // Required keys whose fault is named by what was expected ("expected a string").
  const std::string* expect_text(const char* key);
  // A sequence of strings; nullptr (and the error) when it is anything else.
  const nlohmann::json* expect_strings(const char* key);
  // Absent or null gives `fallback`; anything but a boolean is the error.
  std::optional<bool> expect_flag_or(const char* key, bool fallback);

  // Optional keys: absent or of another type reads as not given.
  std::optional<std::string> optional_text(const char* key) const;
  bool optional_flag(const char* key) const;

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  const nlohmann::json* find(const char* key) const;
  void fail(const char* key, std::string_view cause);

  std::string_view command_;
  const nlohmann::json& args_;
  const std::vector<std::string_view>* long_texts_;
  // Long texts asked for as values, copied out once.
  mutable std::deque<nlohmann::json> copied_;
  std::string error_;
};

}  // namespace varnelo
