// Restoring a backup. The one user of libzip, in a file of its own: a tool that hands
// restores to another process links none of it and starts without libzip and libcrypto.
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <iostream>
#include <memory>

#include "base/base.memory.hpp"
#include "workspace/workspace.backup_files.hpp"

namespace varnelo {
namespace {

// Deflate of a real database stays far below this ratio; an entry declaring more is made to
// exhaust memory. Small entries are let through whatever their ratio: they cost nothing.
constexpr zip_uint64_t kMaxInflateRatio = 100;
constexpr zip_uint64_t kRatioFloor = zip_uint64_t{16} << 20;
// A restore holds the database, its Base64 and the reply that carries it at once.
constexpr zip_uint64_t kRestoreCopies = 3;

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

std::string zip_error_text(int code) {
  zip_error_t err;
  zip_error_init_with_code(&err, code);
  std::string text = zip_error_strerror(&err);
  zip_error_fini(&err);
  return text;
}

}  // namespace

Result<Bytes> extract_db_from_backup(const fs::path& file) {
  auto open_failure = [&](const std::string& cause) {
    return fail("Failed opening backup " + path_text(file) + ": " + cause);
  };
  auto fd = open_regular_file(file);
  if (!fd) return open_failure(fd.error());
  int err = 0;
  ZipPtr archive(zip_fdopen(fd->get(), ZIP_RDONLY, &err));
  if (!archive) return fail("Invalid ZIP: " + zip_error_text(err));
  (void)fd->release();  // the archive owns it now
  const char* chosen = "database.sqlite";
  zip_int64_t index = zip_name_locate(archive.get(), chosen, ZIP_FL_ENC_RAW);
  if (index < 0) {
    chosen = "db.sqlite";
    index = zip_name_locate(archive.get(), chosen, ZIP_FL_ENC_RAW);
  }
  if (index < 0) return fail("Backup ZIP does not contain 'database.sqlite'");

  // The declared size bounds everything read below: an entry is never inflated past it.
  zip_stat_t info;
  zip_stat_init(&info);
  if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &info) != 0 ||
      !(info.valid & ZIP_STAT_SIZE))
    return fail(std::string("Failed opening ") + chosen +
                " in ZIP: " + zip_strerror(archive.get()));
  const zip_uint64_t declared = info.size;
  if (declared > kMaxDatabaseEntry)
    return fail("Failed reading database from ZIP: entry is larger than 2 GiB (" +
                std::to_string(declared) + " bytes)");

  if ((info.valid & ZIP_STAT_COMP_SIZE) && declared > kRatioFloor &&
      declared / kMaxInflateRatio > info.comp_size)
    return fail(std::string(kBackupRefused) + "database entry inflates to " +
                std::to_string(declared) + " bytes from " + std::to_string(info.comp_size) +
                ", over " + std::to_string(kMaxInflateRatio) + " times its compressed size");
  if (auto room = available_memory(); room && declared > *room / kRestoreCopies)
    return fail(std::string(kBackupRefused) + "database entry of " + std::to_string(declared) +
                " bytes does not fit in the memory available (" + std::to_string(*room) +
                " bytes)");

  ZipFilePtr entry(zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
  if (!entry)
    return fail(std::string("Failed opening ") + chosen +
                " in ZIP: " + zip_strerror(archive.get()));

  Bytes bytes;
  // Reserved no further than Deflate can expand what is stored (about 1032 to 1).
  zip_uint64_t plausible = declared;
  if (info.valid & ZIP_STAT_COMP_SIZE)
    plausible = std::min<zip_uint64_t>(declared, info.comp_size * 1032 + (1 << 16));
  bytes.reserve(static_cast<std::size_t>(plausible));
  std::uint8_t buffer[1 << 16];
  for (;;) {
    // One byte more than is left is asked for, so that an entry running past its size shows.
    const zip_uint64_t left = declared - bytes.size();
    const zip_uint64_t want = std::min<zip_uint64_t>(sizeof buffer, left + 1);
    zip_int64_t n = zip_fread(entry.get(), buffer, want);
    if (n < 0)
      return fail(std::string("Failed reading database from ZIP: ") +
                  zip_error_strerror(zip_file_get_error(entry.get())));
    if (n == 0) break;
    if (static_cast<zip_uint64_t>(n) > left)
      return fail("Failed reading database from ZIP: entry holds more than its declared " +
                  std::to_string(declared) + " bytes");
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  if (bytes.size() != declared)
    return fail("Failed reading database from ZIP: entry holds less than its declared " +
                std::to_string(declared) + " bytes");
  if (!has_sqlite_header(bytes))
    return fail("database.sqlite extracted from backup is not valid SQLite bytes");
  return bytes;
}

Result<std::string> restore_backup(const std::string& path, const std::string& backup_name) {
  VN_TRY_ASSIGN(auto locked, lock_request_folder(path));
  const fs::path& folder = locked.path;
  VN_TRY_ASSIGN(auto prepared, prepare_backups(folder));
  const WorkspacePaths& paths = prepared;
  if (!is_safe_backup_name(backup_name)) return fail("Invalid backup name");

  const fs::path file =
      paths.backups / (is_backup_file_name(backup_name) ? backup_name : backup_name + ".varnelo");
  if (!entry_exists(file)) return fail("Backup file not found");
  VN_TRY_ASSIGN(auto bytes, extract_db_from_backup(file));
  // The safety copy only once the backup is accepted: a refusal leaves the folder as it was.
  VN_TRY(safety_backup(folder, paths, "autobackup_before_restore_", "restore"));
  VN_TRY(atomic_write(paths.database, bytes));

  struct stat st {};
  if (::stat(paths.database.c_str(), &st) != 0 || st.st_size == 0)
    return fail("Restore failed: database not written");
  std::cout << "Workspace database restored successfully" << std::endl;
  return base64_encode(bytes);
}

}  // namespace varnelo
