#include "workspace/workspace.hpp"
namespace varnelo {
WorkspacePaths workspace_paths(const fs::path& f) { return {f / "workspace.json", f / "database.sqlite", f / "backups", f / "media"}; }
Status check_workspace_folder(const fs::path&) { return fail("todo"); }
ordered_json default_workspace_json() { return {}; }
ordered_json to_json(const OpenWorkspaceResult&) { return {}; }
Status setup_workspace(const std::string&) { return fail("todo"); }
Result<OpenWorkspaceResult> open_workspace(const std::string&) { return fail("todo"); }
Status save_workspace(const std::string&, const std::string&) { return fail("todo"); }
Result<std::string> create_backup_internal(const fs::path&, const std::string&) { return fail("todo"); }
Result<Bytes> extract_db_from_backup(const fs::path&) { return fail("todo"); }
Result<std::string> create_backup(const std::string&) { return fail("todo"); }
Result<std::vector<std::string>> list_backups(const std::string&) { return fail("todo"); }
Result<std::string> restore_backup(const std::string&, const std::string&) { return fail("todo"); }
Status reset_workspace(const std::string&) { return fail("todo"); }
ordered_json to_json(const ValidateProjectResult&) { return {}; }
ordered_json to_json(const OpenProjectResult&) { return {}; }
ValidateProjectResult validate_project_folder(const std::string&) { return {}; }
Result<OpenProjectResult> open_project_folder(const std::string&) { return fail("todo"); }
Result<ValidateProjectResult> write_project_folder(const std::string&, const std::string&, const std::string&, bool) { return fail("todo"); }
}
