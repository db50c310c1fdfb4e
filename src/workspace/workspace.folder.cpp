// Workspace folders: setup, open and save.
#include "workspace/workspace.hpp"

#include "workspace/workspace.open_lock.hpp"

namespace varnelo {

WorkspacePaths workspace_paths(const fs::path& folder) {
  return {folder / "workspace.json", folder / "database.sqlite", folder / "backups",
          folder / "media"};
}

Status check_workspace_folder(const fs::path& folder) {
  if (!entry_exists(folder)) return fail("Workspace folder does not exist");
  if (!entry_is_folder(folder)) return fail("Workspace path is not a folder");
  return ok_status();
}

ordered_json default_workspace_json() {
  ordered_json d;
  d["createdAt"] = now_millis();
  d["dbFile"] = "database.sqlite";
  d["id"] = "ws_" + std::to_string(now_millis());
  d["kind"] = "workspace";
  d["schema"] = 1;
  d["updatedAt"] = now_millis();
  return d;
}

namespace {

// The common start of setup, open and save: the folder must exist; backups/ and media/
// are made when missing.
Result<WorkspacePaths> prepare_workspace(const fs::path& folder) {
  VN_TRY(check_workspace_folder(folder));
  WorkspacePaths paths = workspace_paths(folder);
  VN_TRY(ensure_dir(paths.backups));
  VN_TRY(ensure_dir(paths.media));
  return paths;
}

// A workspace.json that exists is never rewritten, even when it is not valid JSON.
Status ensure_workspace_json(const WorkspacePaths& paths) {
  if (entry_exists(paths.workspace_json)) return ok_status();
  return write_json_file(paths.workspace_json, default_workspace_json());
}

// Temporaries and partial backups of writers that died.
void remove_stale_workspace_files(const WorkspacePaths& paths, bool folder_locked) {
  remove_stale_files(
      paths.database.parent_path(),
      [](std::string_view name) {
        return is_atomic_write_temp(name, "database.sqlite") ||
               is_atomic_write_temp(name, "workspace.json");
      },
      folder_locked);
  remove_stale_files(paths.backups, is_partial_backup_name, folder_locked);
}

// The open-lock claim of setup and open, taken before anything is created.
Result<std::optional<OpenClaim>> claim_if_asked(const fs::path& folder, bool hold_open) {
  if (!hold_open) return std::optional<OpenClaim>();
  VN_TRY(check_workspace_folder(folder));
  VN_TRY_ASSIGN(auto claim, OpenClaim::take(folder));
  return std::optional<OpenClaim>(std::move(claim));
}

}  // namespace

Status setup_workspace(const std::string& path, bool hold_open) {
  VN_TRY_ASSIGN(auto locked, lock_request_folder(path));
  const fs::path& folder = locked.path;
  VN_TRY_ASSIGN(auto claim, claim_if_asked(folder, hold_open));
  VN_TRY_ASSIGN(auto paths, prepare_workspace(folder));
  remove_stale_workspace_files(paths, locked.held_across_processes());
  VN_TRY(ensure_workspace_json(paths));
  if (claim) std::move(*claim).commit();
  return ok_status();
}

Result<OpenWorkspaceResult> open_workspace(const std::string& path, bool hold_open) {
  VN_TRY_ASSIGN(auto locked, lock_request_folder(path));
  const fs::path& folder = locked.path;
  VN_TRY_ASSIGN(auto claim, claim_if_asked(folder, hold_open));
  VN_TRY_ASSIGN(auto paths, prepare_workspace(folder));
  remove_stale_workspace_files(paths, locked.held_across_processes());
  VN_TRY(ensure_workspace_json(paths));

  if (!entry_exists(paths.database)) return fail("Missing database.sqlite in workspace");
  auto db = open_file_to_read(paths.database);
  if (!db) return fail("Failed reading " + path_text(paths.database) + ": " + db.error());
  auto head = read_file_head(*db, 16);
  if (!head) return fail("Failed reading " + path_text(paths.database) + ": " + head.error());
  if (!has_sqlite_header(*head)) return fail("database.sqlite is not a valid SQLite database");

  auto descriptor = read_utf8_file(paths.workspace_json, kMaxDescriptorBytes);
  OpenWorkspaceResult result;
  result.workspace_json = descriptor ? *descriptor : "{}";
  result.db = std::move(*db);
  result.workspace_json_path = path_text(paths.workspace_json);
  result.db_path = path_text(paths.database);
  result.backups_dir = path_text(paths.backups);
  if (claim) std::move(*claim).commit();
  return result;
}

Status save_workspace(const std::string& path, std::string_view db_b64) {
  VN_TRY_ASSIGN(auto locked, lock_request_folder(path));
  const fs::path& folder = locked.path;
  VN_TRY_ASSIGN(auto paths, prepare_workspace(folder));
  // Checked and decoded in one pass, piece by piece straight into the temporary file: the
  // database is never held whole a second time, and a fault anywhere in the text discards
  // the temporary file before it could replace database.sqlite.
  if (!has_sqlite_header_b64(db_b64)) {
    if (auto valid = base64_validate(db_b64); !valid)
      return fail("Invalid db base64: " + valid.error());
    return fail("Refusing to write: database.sqlite is not valid SQLite bytes");
  }
  bool sink_failed = false;
  return atomic_write_pieces(paths.database, [&](const PieceWriter& write) -> Status {
    auto decoded = base64_decode_pieces(db_b64, kWritePieceBytes,
                                        [&](const std::uint8_t* data, std::size_t size) {
                                          auto sent = write(data, size);
                                          sink_failed = !sent;
                                          return sent;
                                        });
    if (!decoded && !sink_failed) return fail("Invalid db base64: " + decoded.error());
    return decoded;
  });
}

}  // namespace varnelo
