#pragma once
// Workspace folders (workspace.json, database.sqlite, backups/, media/), their ZIP
// backups, and project folders (project.json, db.sqlite). Every function takes the
// folder path as the page sent it and returns a result record or one error text.
#include <optional>
#include <string>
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
  std::string db_base64;
  std::string workspace_json_path;
  std::string db_path;
  std::string backups_dir;
};
ordered_json to_json(const OpenWorkspaceResult& r);

Status setup_workspace(const std::string& path);
Result<OpenWorkspaceResult> open_workspace(const std::string& path);
Status save_workspace(const std::string& path, const std::string& db_b64);

// Backups: "<prefix><YYYYMMDD_HHMMSS>.varnelo" in backups/.
Result<std::string> create_backup_internal(const fs::path& folder, const std::string& prefix);
Result<Bytes> extract_db_from_backup(const fs::path& file);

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
  std::string db_base64;
  std::string project_json_path;
  std::string db_path;
};
ordered_json to_json(const OpenProjectResult& r);

// Never fails: a bad folder is answered with ok false and the reason. A path that is
// not absolute is answered as "Invalid path: {}".
ValidateProjectResult validate_project_folder(const std::string& path);
Result<OpenProjectResult> open_project_folder(const std::string& path);
Result<ValidateProjectResult> write_project_folder(const std::string& path,
                                                   const std::string& project_json,
                                                   const std::string& db_base64, bool overwrite);

}  // namespace varnelo
