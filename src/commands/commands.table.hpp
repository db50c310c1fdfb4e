#pragma once
// The host's command table: the thirteen application commands the page may call by name.
// Independent of any window: the window's bridge, the command-line tool and the tests
// all go through `dispatch`.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/base.json_read.hpp"
#include "commands/commands.reply.hpp"

namespace varnelo {

// What the commands need from their surroundings. Any hook left empty answers a
// rejection saying the service is not available in this host.
struct CommandEnvironment {
  // Shows the native folder picker; calls `done` with the chosen path or nullopt.
  std::function<void(std::function<void(std::optional<std::string>)> done)> pick_folder;
  // Runs a WebDAV synchronisation off the main thread; `args_json` is the whole argument
  // object. Must call `reply` exactly once (from any thread; the caller hops threads).
  std::function<void(std::string args_json, ReplyFn reply)> webdav_sync;
  // A window sets this: setup_workspace and open_workspace then hold the workspace open
  // for this process, and a workspace another process holds open is refused with
  // "Workspace is already open in another window" (see workspace.hpp).
  bool hold_open_workspace = false;
};

// The webdav_sync hook of the window and the command-line tool: each call runs the sync
// engine on a worker thread of its own and replies from there.
std::function<void(std::string args_json, ReplyFn reply)> webdav_sync_on_worker();

// True when `name` is one of the thirteen commands (exact bytes, case-sensitive).
bool is_app_command(std::string_view name);

// True for the commands whose libraries the lean command-line tool leaves out: the sync
// engine's (webdav_sync, webdav_sync_settled) and libzip, which restore_backup reads with.
bool needs_full_tool(std::string_view name);

// True for the commands that only work on files (all but pick_project_folder and
// webdav_sync): they use no hook of the environment and answer before `dispatch` returns, so
// a caller may run them on a thread of its own.
bool is_file_command(std::string_view name);

// What command `name` reads of its arguments: the keys of its row in the command table
// (none for a name that is no command, and for pick_project_folder), or the raw text
// (webdav_sync, read by the sync engine). A call is read with this, never whole.
ArgsWanted command_arguments(std::string_view name);

// Runs the command `name` with the JSON argument object `args_json`. Returns false and
// never calls `reply` when the name is not a command. Otherwise `reply` is called
// exactly once: before `dispatch` returns for the synchronous commands, later for
// `pick_project_folder` (when the picker is asynchronous) and `webdav_sync`.
bool dispatch(std::string_view name, const std::string& args_json, const CommandEnvironment& env,
              ReplyFn reply);

// The same with the argument object already parsed (saves a second parse of large
// database payloads). `long_texts`: what its markers stand for, when it was read in place
// (Invocation); they must outlive the command.
bool dispatch_parsed(std::string_view name, const nlohmann::json& args,
                     const CommandEnvironment& env, ReplyFn reply,
                     const std::vector<std::string_view>* long_texts = nullptr);

// Convenience for callers without a window: dispatches and waits for the reply
// (the environment's hooks must answer on the calling thread or block).
CommandReply dispatch_and_wait(std::string_view name, const std::string& args_json,
                               const CommandEnvironment& env = {});
CommandReply dispatch_parsed_and_wait(std::string_view name, const nlohmann::json& args,
                                      const CommandEnvironment& env = {},
                                      const std::vector<std::string_view>* long_texts = nullptr);

}  // namespace varnelo
