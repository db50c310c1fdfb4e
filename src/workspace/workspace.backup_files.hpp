#pragma once
// What the backup writer (workspace.backups.cpp) and the restore, which reads archives with
// libzip in a file of its own (workspace.restore.cpp), share.
#include <cstdint>
#include <string_view>

#include "workspace/workspace.hpp"

namespace varnelo {

// A database entry above this size is refused rather than read into memory.
inline constexpr std::uint64_t kMaxDatabaseEntry = kMaxDatabaseBytes;

bool is_backup_file_name(std::string_view name);
// A name restore_backup takes: no folder separators, no "..".
bool is_safe_backup_name(std::string_view name);

// The common start of list, restore and reset: a workspace folder with a backups folder.
Result<WorkspacePaths> prepare_backups(const fs::path& folder);

// A safety copy before a destructive step. When there is a valid database to save and the
// copy cannot be made, the step must not go on.
// `step` names the step in the error: "Safety backup before restore failed: {}".
Status safety_backup(const fs::path& folder, const WorkspacePaths& paths, const char* prefix,
                     const char* step);

}  // namespace varnelo
