#pragma once
// The service commands that need no window: folder creation, path joining and the
// app's name and version. Dialogs live with the window.
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "app/app.capabilities.hpp"
#include "app/app.definition.hpp"
#include "commands/commands.hpp"

namespace varnelo {

// Runs `command` if it is one of these services (after the capability check granted
// it with `scope`); nullopt when it is not.
std::optional<CommandReply> run_service_command(std::string_view command,
                                                const nlohmann::json& args, Scope scope,
                                                const AppDefinition& app, const fs::path& home);

// The user's home folder (HOME, else the password database).
fs::path home_folder();

}  // namespace varnelo
