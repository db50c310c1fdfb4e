#include "app/app.services.hpp"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/base.json_file.hpp"

namespace varnelo {
namespace {

using nlohmann::json;

std::string invalid_args(std::string_view command, std::string_view key, std::string_view cause) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
         std::string(cause);
}

CommandReply ok_json(const ordered_json& value) {
  return {true, value.dump(-1, ' ', false, ordered_json::error_handler_t::replace)};
}

CommandReply mkdir_command(std::string_view command, const json& args, Scope scope, const fs::path& home) {
  auto it = args.is_object() ? args.find("path") : args.end();
  if (it == args.end() || !it->is_string())
    return {false, invalid_args(command, "path", "expected a string")};
  bool recursive = false;
  if (auto r = args.find("recursive"); r != args.end() && !r->is_null()) {
    if (!r->is_boolean()) return {false, invalid_args(command, "recursive", "expected a boolean")};
    recursive = r->get<bool>();
  }
  std::string requested = it->get<std::string>();
  fs::path target(requested);
  if (scope == Scope::home) {
    auto resolved = resolve_home_scoped(requested, home);
    if (!resolved) return {false, resolved.error()};
    target = *resolved;
  }
  if (recursive) {
    auto made = ensure_dir(target);
    if (!made) return {false, made.error()};
  } else if (::mkdir(target.c_str(), 0700) != 0) {
    return {false, "Failed creating dir " + path_text(target) + ": " + os_error_text(errno)};
  }
  return ok_json(nullptr);
}

CommandReply join_command(std::string_view command, const json& args) {
  auto it = args.is_object() ? args.find("paths") : args.end();
  if (it == args.end() || !it->is_array())
    return {false, invalid_args(command, "paths", "expected a sequence of strings")};
  fs::path joined;
  for (const auto& part : *it) {
    if (!part.is_string()) return {false, invalid_args(command, "paths", "expected a sequence of strings")};
    joined /= part.get<std::string>();
  }
  return ok_json(path_text(joined.lexically_normal()));
}

}  // namespace

fs::path home_folder() { return fs::path(g_get_home_dir()); }

std::optional<CommandReply> run_service_command(std::string_view command, const json& args, Scope scope,
                                                const AppDefinition& app, const fs::path& home) {
  if (command == "plugin:fs|mkdir") return mkdir_command(command, args, scope, home);
  if (command == "plugin:path|join") return join_command(command, args);
  if (command == "plugin:app|name") return ok_json(app.product_name);
  if (command == "plugin:app|version") return ok_json(app.version);
  return std::nullopt;
}

}  // namespace varnelo
