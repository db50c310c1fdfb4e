#include "commands/commands.reply.hpp"

namespace varnelo {

CommandReply success_reply(const nlohmann::ordered_json& value) {
  return {true, value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)};
}

CommandReply failure_reply(std::string text) { return {false, std::move(text)}; }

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
