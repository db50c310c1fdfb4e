/*
 * Maps a command name to its id, reads the arguments it needs, runs it and hands one CommandReply
 * to the caller's callback. The dispatch functions look the name up and pass the id to
 * run_command, which gives the folder picker and the WebDAV sync to callbacks of the environment
 * and leaves the rest to run_sync, where the reply is ready on return. Arguments arrive either as
 * text or already parsed, and the waiting variants block on a future until the callback fires. A
 * new command needs an id, a table entry, a length in find_command, its argument keys and a case
 * in run_sync or run_command.
 */
#include "commands/commands.table.hpp"

#include <array>
#include <future>

#include "base/base.json_read.hpp"
#include "commands/commands.args.hpp"
#include "sync/sync.hpp"
#include "workspace/workspace.hpp"

namespace varnelo {
// Weak: a tool that hands these commands to another process links neither the sync engine
// nor the backup reader for them (see needs_full_tool).
__attribute__((weak)) Status settle_local_state(const std::string& project_path,
                                                std::string_view sha256,
                                                std::string_view local_sha256);
__attribute__((weak)) Result<std::string> restore_backup(const std::string& path,
                                                         const std::string& backup_name);
}  // namespace varnelo

namespace varnelo {
namespace {

using nlohmann::json;

enum class CommandId {
  webdav_sync,
  list_backups,
  create_backup,
  open_workspace,
  save_workspace,
  restore_backup,
  setup_workspace,
  reset_workspace,
  pick_project_folder,
  open_project_folder,
  write_project_folder,
  validate_project_folder,
  webdav_sync_settled,
};

struct CommandName {
  std::string_view name;
  CommandId id;
};

// Grouped by name length, in the order names of one length are compared.
constexpr std::array<CommandName, 13> kCommands{{
    {"webdav_sync", CommandId::webdav_sync},
    {"list_backups", CommandId::list_backups},
    {"create_backup", CommandId::create_backup},
    {"open_workspace", CommandId::open_workspace},
    {"save_workspace", CommandId::save_workspace},
    {"restore_backup", CommandId::restore_backup},
    {"setup_workspace", CommandId::setup_workspace},
    {"reset_workspace", CommandId::reset_workspace},
    {"pick_project_folder", CommandId::pick_project_folder},
    {"webdav_sync_settled", CommandId::webdav_sync_settled},
    {"open_project_folder", CommandId::open_project_folder},
    {"write_project_folder", CommandId::write_project_folder},
    {"validate_project_folder", CommandId::validate_project_folder},
}};

// Most foreign names are turned away by their length before any text is compared. The lengths
// listed must cover the table: "save_workspace" has 14 characters and passes through case 14,
// while a new name of, say, 16 characters would not be found until that length is added here.
std::optional<CommandId> find_command(std::string_view name) {
  switch (name.size()) {
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 19:
    case 20:
    case 23:
      break;
    default:
      return std::nullopt;
  }
  for (const auto& c : kCommands)
    if (c.name.size() == name.size() && c.name == name) return c.id;
  return std::nullopt;
}

// The keys each command reads, in the order it reads them.
std::vector<std::string_view> argument_keys(CommandId id) {
  // dispatch() asks read_members for just these keys, so a key newly read in run_sync has to be
  // listed here too. The default serves the commands that take a path alone.
  switch (id) {
    case CommandId::write_project_folder:
      return {"path", "projectJson", "dbBase64", "overwrite"};
    case CommandId::save_workspace:
      return {"path", "dbB64"};
    case CommandId::restore_backup:
      return {"path", "backupName"};
    case CommandId::webdav_sync_settled:
      return {"args"};
    case CommandId::pick_project_folder:
    case CommandId::webdav_sync:
      return {};
    default:
      return {"path"};
  }
}

CommandReply reply_of(const OpenWorkspaceResult& r) {
  // Base64 writes 4 characters for each 3 bytes begun, hence the rounding up: 10 bytes give (10 +
  // 2) / 3 * 4 = 16. The workspace text is counted unescaped, so this is an estimate, and the
  // string grows if escaping needs more.
  ReplyObject reply((r.db.size + 2) / 3 * 4 + r.workspace_json.size());
  reply.text("workspace_json", r.workspace_json);
  // The file is read while the reply is being written, so this can fail with half an object built.
  // That object is abandoned and a failure reply takes its place.
  if (auto sent = reply.base64_of_file("db_base64", r.db); !sent)
    return failure_reply("Failed reading " + r.db_path + ": " + sent.error());
  return reply.text("workspace_json_path", r.workspace_json_path)
      .text("db_path", r.db_path)
      .text("backups_dir", r.backups_dir)
      .done();
}

CommandReply reply_of(const OpenProjectResult& r) {
  return ReplyObject((r.db.size() + 2) / 3 * 4 + r.project_json.size())
      .text("project_json", r.project_json)
      .base64("db_base64", r.db)
      .text("project_json_path", r.project_json_path)
      .text("db_path", r.db_path)
      .done();
}

// The branch is chosen at compile time by the result type. A Unit becomes null, strings and lists
// of strings become JSON directly, the two results carrying a database are streamed through
// reply_of, and any other type needs a to_json overload.
template <class T>
CommandReply from_result(const Result<T>& r) {
  if (!r) return failure_reply(r.error());
  if constexpr (std::is_same_v<T, Unit>) {
    return success_reply(nullptr);
  } else if constexpr (std::is_same_v<T, std::string> ||
                       std::is_same_v<T, std::vector<std::string>>) {
    return success_reply(ordered_json(r.value()));
  } else if constexpr (std::is_same_v<T, OpenWorkspaceResult> ||
                       std::is_same_v<T, OpenProjectResult>) {
    return reply_of(r.value());
  } else {
    return success_reply(to_json(r.value()));
  }
}

CommandReply run_sync(CommandId id, std::string_view name, const json& args,
                      const std::vector<std::string_view>* long_texts,
                      const CommandEnvironment& env) {
  ArgReader in(name, args, long_texts);
  // Captures the reader by reference, so the error is the one present when bad() is called, not
  // when it is defined.
  auto bad = [&] { return failure_reply(in.error()); };
  switch (id) {
    case CommandId::validate_project_folder: {
      auto path = in.text("path");
      if (!path) return bad();
      return success_reply(to_json(validate_project_folder(*path)));
    }
    case CommandId::open_project_folder: {
      auto path = in.text("path");
      if (!path) return bad();
      return from_result(open_project_folder(*path));
    }
    case CommandId::write_project_folder: {
      auto path = in.text("path");
      auto project_json = in.text("projectJson");
      auto db = in.text_view("dbBase64");
      auto overwrite = in.flag("overwrite");
      // The four reads run before this one check. Once a key fails the reader skips the later
      // ones, so with both "path" and "overwrite" missing the reply names "path". The order of the
      // reads above therefore decides which error is reported.
      if (!path || !project_json || !db || !overwrite) return bad();
      return from_result(write_project_folder(*path, *project_json, *db, *overwrite));
    }
    case CommandId::setup_workspace: {
      auto path = in.text("path");
      if (!path) return bad();
      return from_result(setup_workspace(*path, env.hold_open_workspace));
    }
    case CommandId::open_workspace: {
      auto path = in.text("path");
      if (!path) return bad();
      return from_result(open_workspace(*path, env.hold_open_workspace));
    }
    case CommandId::save_workspace: {
      auto path = in.text("path");
      auto db = in.text_view("dbB64");
      if (!path || !db) return bad();
      return from_result(save_workspace(*path, *db));
    }
    case CommandId::create_backup: {
      auto path = in.text("path");
      if (!path) return bad();
      return from_result(create_backup(*path));
    }
    case CommandId::list_backups: {
      auto path = in.text("path");
      if (!path) return bad();
      return from_result(list_backups(*path));
    }
    case CommandId::restore_backup: {
      auto path = in.text("path");
      auto name_arg = in.text("backupName");
      if (!path || !name_arg) return bad();
      // A weak function that was not linked in has a null address, so this test must come before
      // the call.
      if (!restore_backup)
        return failure_reply("restore_backup is not available in this build of the host");
      return from_result(restore_backup(*path, *name_arg));
    }
    case CommandId::reset_workspace: {
      auto path = in.text("path");
      if (!path) return bad();
      return from_result(reset_workspace(*path));
    }
    case CommandId::webdav_sync_settled: {
      // The values sit one level deeper here, in an object under the key "args". When the outer
      // value is no object, the iterator stays default-constructed, and the test below stops at
      // the null record before comparing it.
      const json* record = args.is_object() ? &args : nullptr;
      auto found = record ? record->find("args") : json::const_iterator();
      if (!record || found == record->end() || !found->is_object())
        return failure_reply(
            "invalid args `args` for command `webdav_sync_settled`: expected a map");
      // A second reader works on the inner object, so its errors are taken from it and not through
      // bad(), which looks at the outer reader.
      ArgReader settled(name, *found);
      auto path = settled.text("projectPath");
      auto sha256 = settled.text("sha256");
      auto local = settled.text("localSha256");
      if (!path || !sha256 || !local) return failure_reply(settled.error());
      if (!settle_local_state)
        return failure_reply("webdav_sync_settled is not available in this build of the host");
      return from_result(settle_local_state(*path, *sha256, *local));
    }
    // Reached by the two ids that run_command answers through the environment, should they be
    // passed here directly.
    default:
      return failure_reply("Command " + std::string(name) + " is not synchronous");
  }
}

}  // namespace

namespace {

// `args_text` is the argument object as text when the caller had it, for the commands
// that hand it on whole.
void run_command(CommandId id, std::string_view name, const json& args,
                 const std::vector<std::string_view>* long_texts, const std::string* args_text,
                 const CommandEnvironment& env, ReplyFn reply) {
  // Everything under default replies before this function returns. The other two may reply later,
  // so what they hand on must not refer to the arguments, which may be gone by then.
  switch (id) {
    case CommandId::pick_project_folder:
      // Takes no arguments; whatever was sent is ignored.
      if (!env.pick_folder) {
        reply(failure_reply("Folder picker is not available without the desktop window"));
        return;
      }
      // The callback holds its own copy of the reply function. No chosen folder is a success with
      // null, not an error.
      env.pick_folder([reply](std::optional<std::string> chosen) {
        reply(chosen ? success_reply(ordered_json(*chosen)) : success_reply(nullptr));
      });
      return;
    case CommandId::webdav_sync:
      if (!env.webdav_sync) {
        reply(failure_reply("WebDAV sync is not available in this build of the host"));
        return;
      }
      // Text received from the caller goes on unchanged; only arguments that came in parsed are
      // written out again.
      env.webdav_sync(args_text ? *args_text : args.dump(), std::move(reply));
      return;
    default:
      reply(run_sync(id, name, args, long_texts, env));
  }
}

}  // namespace

bool is_app_command(std::string_view name) { return find_command(name).has_value(); }

// Picks out the commands that rest on a weakly linked function or on the sync callback. An unknown
// name gives false.
bool needs_full_tool(std::string_view name) {
  auto id = find_command(name);
  return id && (*id == CommandId::webdav_sync || *id == CommandId::webdav_sync_settled ||
                *id == CommandId::restore_backup);
}

// These are the commands run_sync carries out, including webdav_sync_settled, so their reply is
// there as soon as the dispatch returns.
bool is_file_command(std::string_view name) {
  auto id = find_command(name);
  return id && *id != CommandId::pick_project_folder && *id != CommandId::webdav_sync;
}

// The second member is true for webdav_sync alone, whose argument text is handed on whole and
// which therefore lists no keys. An unknown name gives an empty answer.
ArgsWanted command_arguments(std::string_view name) {
  auto id = find_command(name);
  if (!id) return {};
  return {argument_keys(*id), *id == CommandId::webdav_sync};
}

// False means the name is unknown and the reply function was not called, so the caller still owes
// an answer. Bad arguments return true, with the failure sent through the reply.
bool dispatch(std::string_view name, const std::string& args_json, const CommandEnvironment& env,
              ReplyFn reply) {
  auto id = find_command(name);
  if (!id) return false;
  const bool hands_on_text = *id == CommandId::webdav_sync || *id == CommandId::pick_project_folder;
  // Commands that use no parsed arguments skip the reading. When read_members gives nothing, the
  // null value stands in, and a command with a required key then answers that the key is missing.
  const json args = hands_on_text
                        ? json()
                        : read_members(std::string(args_json), argument_keys(*id)).value_or(json());
  run_command(*id, name, args, nullptr, &args_json, env, std::move(reply));
  return true;
}

// Passing no argument text makes run_command dump the parsed value for webdav_sync. This is also
// the one entry through which long texts reach the argument readers.
bool dispatch_parsed(std::string_view name, const json& args, const CommandEnvironment& env,
                     ReplyFn reply, const std::vector<std::string_view>* long_texts) {
  auto id = find_command(name);
  if (!id) return false;
  run_command(*id, name, args, long_texts, nullptr, env, std::move(reply));
  return true;
}

// The promise is shared because std::function needs a callable it can copy and a promise can only
// be moved. The wait has no time limit, so a callback of the environment must reply exactly once
// and must not need this thread to do so; a second reply would throw from set_value.
CommandReply dispatch_and_wait(std::string_view name, const std::string& args_json,
                               const CommandEnvironment& env) {
  auto answer = std::make_shared<std::promise<CommandReply>>();
  auto future = answer->get_future();
  if (!dispatch(name, args_json, env,
                [answer](CommandReply r) { answer->set_value(std::move(r)); }))
    return failure_reply(command_not_found_text(name));
  return future.get();
}

// Waits under the same conditions as dispatch_and_wait. The arguments and long texts are borrowed,
// and blocking here keeps the caller's originals in place until the reply has come.
CommandReply dispatch_parsed_and_wait(std::string_view name, const nlohmann::json& args,
                                      const CommandEnvironment& env,
                                      const std::vector<std::string_view>* long_texts) {
  auto answer = std::make_shared<std::promise<CommandReply>>();
  auto future = answer->get_future();
  if (!dispatch_parsed(
          name, args, env, [answer](CommandReply r) { answer->set_value(std::move(r)); },
          long_texts))
    return failure_reply(command_not_found_text(name));
  return future.get();
}

}  // namespace varnelo
