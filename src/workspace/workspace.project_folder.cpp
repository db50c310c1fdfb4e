// Project folders: project.json (the page's descriptor, kept byte for byte) and db.sqlite.
#include "workspace/workspace.hpp"

namespace varnelo {

// The error key is present either way: null after a passed check, so a reader can test its value
// without first asking whether the key is there.
ordered_json to_json(const ValidateProjectResult& r) {
  ordered_json j;
  j["ok"] = r.ok;
  j["error"] = r.error ? ordered_json(*r.error) : ordered_json(nullptr);
  j["project_json_path"] = r.project_json_path;
  j["db_path"] = r.db_path;
  return j;
}

namespace {

// Sets both paths before the first check, so each early return still tells where the files were
// looked for. The files are looked up by name and not read, so an empty db.sqlite passes. It takes
// no lock itself; open_project_folder and write_project_folder call it while holding theirs.
ValidateProjectResult validate_folder(const fs::path& folder) {
  ValidateProjectResult r;
  r.project_json_path = path_text(folder / "project.json");
  r.db_path = path_text(folder / "db.sqlite");
  if (!entry_exists(folder)) {
    r.error = "Folder does not exist";
    return r;
  }
  if (!entry_is_folder(folder)) {
    r.error = "Path is not a folder";
    return r;
  }
  const bool has_project = entry_exists(folder / "project.json");
  const bool has_db = entry_exists(folder / "db.sqlite");
  if (has_project && has_db) {
    r.ok = true;
    return r;
  }
  // The space after the first name separates the two: with both missing the text ends in
  // "project.json db.sqlite".
  std::string missing = "Missing required files: ";
  if (!has_project) missing += "project.json ";
  if (!has_db) missing += "db.sqlite";
  r.error = missing;
  return r;
}

}  // namespace

// A refused path, a lock that cannot be had and missing files all come back the same way, as ok
// false with the reason in error.
ValidateProjectResult validate_project_folder(const std::string& path) {
  auto folder = checked_request_path(path);
  if (!folder) {
    ValidateProjectResult r;
    r.error = folder.error();
    // No checked path exists here, so the paths are built from the text as it was given.
    r.project_json_path = path_text(fs::path(path) / "project.json");
    r.db_path = path_text(fs::path(path) / "db.sqlite");
    return r;
  }
  // Answered as a result even when another process keeps the folder locked.
  auto locked = lock_request_folder(path);
  if (!locked) {
    ValidateProjectResult r = validate_folder(*folder);
    // Overrides a passed check: both files may be there, but a folder that could not be locked is
    // still answered as an error.
    r.ok = false;
    r.error = locked.error();
    return r;
  }
  return validate_folder(*folder);
}

// The lock is held until the return, so the check, the cleanup and the two reads see one state as
// far as writers taking the same lock are concerned.
Result<OpenProjectResult> open_project_folder(const std::string& path) {
  VN_TRY_ASSIGN(auto locked, lock_request_folder(path));
  const fs::path& folder = locked.path;
  ValidateProjectResult valid = validate_folder(folder);
  if (!valid.ok) return fail(valid.error.value_or("Invalid project folder"));
  // Temporaries of writers that died.
  remove_stale_files(
      folder,
      [](std::string_view name) {
        return is_atomic_write_temp(name, "db.sqlite") ||
               is_atomic_write_temp(name, "project.json");
      },
      locked.held_across_processes());

  // The descriptor is text with a size limit; the database is read below as plain bytes.
  auto descriptor = read_utf8_file(folder / "project.json", kMaxDescriptorBytes);
  if (!descriptor) return fail("Failed reading project.json: " + descriptor.error());
  auto db = read_file(folder / "db.sqlite");
  if (!db) return fail("Failed reading db.sqlite: " + db.error());

  OpenProjectResult r;
  r.project_json = std::move(*descriptor);
  r.db = std::move(*db);
  r.project_json_path = valid.project_json_path;
  r.db_path = valid.db_path;
  return r;
}

Result<ValidateProjectResult> write_project_folder(const std::string& path,
                                                   const std::string& project_json,
                                                   std::string_view db_base64, bool overwrite) {
  VN_TRY_ASSIGN(auto folder, checked_request_path(path));
  // Every argument is checked before the first write: a bad database never costs the
  // folder its descriptor, and bytes that are not a database never replace one.
  if (auto valid = base64_validate(db_base64); !valid)
    return fail("Invalid db base64: " + valid.error());
  if (!has_sqlite_header_b64(db_base64))
    return fail("Refusing to write: db.sqlite is not valid SQLite bytes");

  VN_TRY_ASSIGN(auto locked, lock_request_folder(path));
  if (!entry_exists(folder)) {
    auto made = make_dirs(folder);
    if (!made) return fail("Failed to create folder: " + made.error());
  }
  if (!entry_is_folder(folder)) return fail("Path is not a folder");
  // Taken once the folder is known to exist, and before the overwrite checks, so that what they
  // find still holds when the writes begin.
  VN_TRY(locked.lock_across_processes());
  if (!overwrite) {
    if (entry_exists(folder / "project.json")) return fail("project.json already exists");
    if (entry_exists(folder / "db.sqlite")) return fail("db.sqlite already exists");
  }
  auto wrote_descriptor = atomic_write(folder / "project.json", project_json);
  if (!wrote_descriptor) return fail("Failed writing project.json: " + wrote_descriptor.error());
  // Decoded piece by piece into the file, so the whole decoded database need not sit in memory
  // beside its Base64.
  auto wrote_db = atomic_write_pieces(folder / "db.sqlite", [&](const PieceWriter& write) {
    return base64_decode_pieces(db_base64, kWritePieceBytes, write);
  });
  if (!wrote_db) return fail("Failed writing db.sqlite: " + wrote_db.error());
  // The answer comes from what is on disk now, not from the success of the writes.
  return validate_folder(folder);
}

}  // namespace varnelo
