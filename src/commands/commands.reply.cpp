/*
 * Builds the answers of commands: a JSON value dumped at once, a plain error text, or an object
 * written member by member into one string. For the object, the constructor opens the brace, each
 * member call adds a key and its value, and done() closes it and moves the buffer out, so it has
 * to come last.
 */
#include "commands/commands.reply.hpp"

#include "base/base.memory.hpp"

namespace varnelo {

CommandReply success_reply(const nlohmann::ordered_json& value) {
  return {true, value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)};
}

CommandReply failure_reply(std::string text) { return {false, std::move(text)}; }

ReplyObject::ReplyObject(std::size_t reserve) {
  // The extra 256 bytes leave room for keys and punctuation. The advice follows reserve() because
  // it applies to that allocation only.
  out_.reserve(reserve + 256);
  advise_huge_pages(out_.data(), out_.capacity());
  out_.push_back('{');
}

void ReplyObject::key(std::string_view key) {
  // Anything beyond the opening brace means a member is already there.
  if (out_.size() > 1) out_.push_back(',');
  out_.append(nlohmann::ordered_json(key).dump());
  out_.push_back(':');
}

ReplyObject& ReplyObject::text(std::string_view key, std::string_view value) {
  this->key(key);
  out_.append(nlohmann::ordered_json(value).dump(-1, ' ', false,
                                                 nlohmann::ordered_json::error_handler_t::replace));
  return *this;
}

ReplyObject& ReplyObject::base64(std::string_view key, const Bytes& value) {
  this->key(key);
  out_.push_back('"');
  base64_append(out_, value.data(), value.size());
  out_.push_back('"');
  return *this;
}

Status ReplyObject::base64_of_file(std::string_view key, const OpenedFile& file) {
  this->key(key);
  out_.push_back('"');
  // A failed read returns with the quote still open, so the caller has to drop the object.
  VN_TRY(append_file_base64(out_, file));
  out_.push_back('"');
  return ok_status();
}

CommandReply ReplyObject::done() {
  out_.push_back('}');
  return {true, std::move(out_)};
}

std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view cause) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(cause);
  return text;
}

std::string command_not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

}  // namespace varnelo
