#pragma once
// Workspace folders (workspace.json, database.sqlite, backups/, media/), their ZIP
// backups, and project folders (project.json, db.sqlite). Every function takes the
// folder path as the page sent it and returns a result record or one error text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/base.json_file.hpp"

namespace varnelo {

struct WorkspacePaths {
  fs::path workspace_json;
  fs::path database;
  fs::path backups;
  fs::path media;
};
WorkspacePaths workspace_paths(const fs::path& folder);

// "Workspace folder does not exist" / "Workspace path is not a folder".
Status check_workspace_folder(const fs::path& folder);

// A new descriptor: createdAt, dbFile, id "ws_<ms>", kind, schema 1, updatedAt.
ordered_json default_workspace_json();

struct OpenWorkspaceResult {
  std::string workspace_json;
  // Held open, its header checked: read whole only as it is sent to the page as Base64
  // ("Failed reading {db_path}: {cause}" when that read fails).
  OpenedFile db;
  std::string workspace_json_path;
  std::string db_path;
  std::string backups_dir;
};

// One window per workspace. With `hold_open`, a successful setup_workspace or
// open_workspace makes the folder the workspace this process holds open: an exclusive
// flock on its lock file kOpenLockFileName (0600), kept until another workspace is held
// so, release_open_workspace() is called, or the process ends. While one process holds a
// workspace open, another that asks to hold it is refused with kWorkspaceOpenElsewhere
// before anything is created; the holder may set it up and open it again, and callers that
// do not ask (tools, tests) are never refused. A failed command keeps what was held before.
inline constexpr std::string_view kWorkspaceOpenElsewhere =
    "Workspace is already open in another window";
inline constexpr const char* kOpenLockFileName = ".varnelo.open.lock";
Status setup_workspace(const std::string& path, bool hold_open = false);
Result<OpenWorkspaceResult> open_workspace(const std::string& path, bool hold_open = false);
void release_open_workspace();
Status save_workspace(const std::string& path, std::string_view db_b64);

// Backups: "<prefix><YYYYMMDD_HHMMSS>.varnelo" in backups/.
Result<std::string> create_backup_internal(const fs::path& folder, const std::string& prefix);
// A database entry that would inflate absurdly or past the memory available is refused, with
// kBackupRefused opening the error, before anything is inflated.
inline constexpr const char* kBackupRefused = "Backup refused: ";
Result<Bytes> extract_db_from_backup(const fs::path& file);
// A backup still being written: ".<stem>.<pid>.partial", or libzip's temporary beside it.
bool is_partial_backup_name(std::string_view name);

Result<std::string> create_backup(const std::string& path);
Result<std::vector<std::string>> list_backups(const std::string& path);
Result<std::string> restore_backup(const std::string& path, const std::string& backup_name);
Status reset_workspace(const std::string& path);

struct ValidateProjectResult {
  bool ok = false;
  std::optional<std::string> error;
  std::string project_json_path;
  std::string db_path;
};
ordered_json to_json(const ValidateProjectResult& r);

struct OpenProjectResult {
  std::string project_json;
  Bytes db;  // sent to the page as Base64
  std::string project_json_path;
  std::string db_path;
};

// Never fails: a bad folder is answered with ok false and the reason. A path that is
// not absolute is answered as "Invalid path: {}".
ValidateProjectResult validate_project_folder(const std::string& path);
Result<OpenProjectResult> open_project_folder(const std::string& path);
Result<ValidateProjectResult> write_project_folder(const std::string& path,
                                                   const std::string& project_json,
                                                   std::string_view db_base64, bool overwrite);

}  // namespace varnelo
