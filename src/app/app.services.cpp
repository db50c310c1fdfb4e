/*
 * Runs the service commands that need no window, chosen by exact name in run_service_command. The
 * handlers read their arguments through ArgReader and turn errors into failure replies. Permission
 * is not decided here: the caller passes in the scope, which mkdir_command applies to its path.
 */
#include "app/app.services.hpp"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/base.json_file.hpp"

namespace varnelo {
namespace {

using nlohmann::json;

CommandReply mkdir_command(std::string_view command, const json& args, Scope scope,
                           const fs::path& home) {
  ArgReader in(command, args);
  const std::string* requested = in.expect_text("path");
  std::optional<bool> recursive = in.expect_flag_or("recursive", false);
  if (!requested || !recursive) return failure_reply(in.error());
  fs::path target(*requested);
  if (scope == Scope::home) {
    // From here on the resolved path replaces the requested one, so the folder created is the very
    // path that was checked.
    auto resolved = resolve_home_scoped(*requested, home);
    if (!resolved) return failure_reply(resolved.error());
    target = *resolved;
  }
  if (*recursive) {
    auto made = ensure_dir(target);
    if (!made) return failure_reply(made.error());
  } else if (::mkdir(target.c_str(), 0700) != 0) {
    return failure_reply("Failed creating dir " + path_text(target) + ": " + os_error_text(errno));
  }
  return success_reply(nullptr);
}

CommandReply join_command(std::string_view command, const json& args) {
  ArgReader in(command, args);
  const json* parts = in.expect_strings("paths");
  if (!parts) return failure_reply(in.error());
  fs::path joined;
  // An absolute part discards what came before it: "a" and "/b" give "/b". Normalising then folds
  // "..", so "/home/u", "docs" and "../x" give "/home/u/x". Only text is handled; the disk is not
  // consulted.
  for (const auto& part : *parts) joined /= part.get<std::string>();
  return success_reply(path_text(joined.lexically_normal()));
}

}  // namespace

fs::path home_folder() { return fs::path(g_get_home_dir()); }

std::optional<CommandReply> run_service_command(std::string_view command, const json& args,
                                                Scope scope, const AppDefinition& app,
                                                const fs::path& home) {
  if (command == "plugin:fs|mkdir") return mkdir_command(command, args, scope, home);
  if (command == "plugin:path|join") return join_command(command, args);
  if (command == "plugin:app|name") return success_reply(app.product_name);
  if (command == "plugin:app|version") return success_reply(app.version);
  // Dialog commands and allow_sync_server end up here even when granted, leaving them for the
  // caller to handle.
  return std::nullopt;
}

}  // namespace varnelo
