// Workspace backups: ZIP archives of database.sqlite, workspace.json and metadata.json in
// the workspace's backups/ folder.
#include "workspace/workspace.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "workspace/workspace.backup_files.hpp"

namespace varnelo {
namespace {

// DOS date of 1980-01-01 with time 00:00:00: the date of every entry of every backup.
constexpr std::uint16_t kDosDate1980 = (0 << 9) | (1 << 5) | 1;
constexpr std::uint16_t kDosTimeMidnight = 0;

std::string local_stamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y%m%d_%H%M%S", &local);
  return buffer;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

bool is_backup_file_name(std::string_view name) {
  return ends_with(name, ".varnelo") || ends_with(name, ".zip");
}

bool is_safe_backup_name(std::string_view name) {
  return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
         name.find("..") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

namespace {

// Where a backup's name places it in the listing: its stamp "YYYYMMDD_HHMMSS" and the
// number publish_exclusively adds after it ("_2", "_3", ...; 1 without one).
struct BackupOrder {
  std::string_view stamp;  // empty for names without one
  unsigned long long suffix = 1;
};

BackupOrder backup_order(std::string_view name) {
  std::string_view base = name.substr(0, name.size() - (ends_with(name, ".zip") ? 4 : 8));
  const auto digits = [](std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const auto stamp_at_end = [&](std::string_view s) -> std::string_view {
    if (s.size() < 15) return {};
    std::string_view t = s.substr(s.size() - 15);
    return digits(t.substr(0, 8)) && t[8] == '_' && digits(t.substr(9)) ? t : std::string_view();
  };
  if (auto stamp = stamp_at_end(base); !stamp.empty()) return {stamp, 1};
  const std::size_t underscore = base.rfind('_');
  if (underscore == std::string_view::npos) return {};
  const std::string_view number = base.substr(underscore + 1);
  const std::string_view stamp = stamp_at_end(base.substr(0, underscore));
  if (stamp.empty() || !digits(number) || number.size() > 9) return {};
  return {stamp, std::stoull(std::string(number))};
}

// Newest first: by stamp, then by the number after it; names without a stamp last.
bool listed_before(const std::string& a, const std::string& b) {
  const BackupOrder x = backup_order(a);
  const BackupOrder y = backup_order(b);
  if (x.stamp.empty() != y.stamp.empty()) return y.stamp.empty();
  if (x.stamp != y.stamp) return x.stamp > y.stamp;
  if (x.suffix != y.suffix) return x.suffix > y.suffix;
  return a > b;
}

// Moves `from` to the first free name among "<stem>.varnelo", "<stem>_2.varnelo", ...
// never replacing an existing file.
Result<std::string> publish_exclusively(const fs::path& from, const fs::path& dir,
                                        const std::string& stem) {
  for (int n = 1; n < 10000; ++n) {
    std::string name = stem;
    if (n > 1) name.append("_").append(std::to_string(n));
    name.append(".varnelo");
    fs::path target = dir / name;
    int rc = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && errno == EINVAL) {
      // File systems without RENAME_NOREPLACE: a hard link is just as exclusive.
      rc = ::link(from.c_str(), target.c_str());
      if (rc == 0) ::unlink(from.c_str());
    }
    if (rc == 0) {
      sync_dir(dir);
      return name;
    }
    if (errno != EEXIST)
      return fail("Failed creating backup " + path_text(target) + ": " + os_error_text(errno));
  }
  return fail("Failed creating backup " + path_text(dir / (stem + ".varnelo")) + ": no free name");
}

bool current_database_is_valid(const WorkspacePaths& paths) {
  auto fd = open_regular_file(paths.database);
  if (!fd) return false;
  std::uint8_t head[16];
  ssize_t n = ::read(fd->get(), head, sizeof head);
  return n == 16 && has_sqlite_header(head, 16);
}

}  // namespace

Status safety_backup(const fs::path& folder, const WorkspacePaths& paths, const char* prefix,
                     const char* step) {
  auto made = create_backup_internal(folder, prefix);
  if (!made && current_database_is_valid(paths))
    return fail(std::string("Safety backup before ") + step + " failed: " + made.error());
  return ok_status();
}

Result<WorkspacePaths> prepare_backups(const fs::path& folder) {
  VN_TRY(check_workspace_folder(folder));
  WorkspacePaths paths = workspace_paths(folder);
  VN_TRY(ensure_dir(paths.backups));
  return paths;
}

namespace {

// One entry of an archive write_zip makes.
struct ZipEntryData {
  const char* name;
  const std::uint8_t* data;
  std::size_t size;
};

void put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

Status write_all(int fd, const std::uint8_t* data, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd, data + written, size - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    written += static_cast<std::size_t>(n);
  }
  return ok_status();
}

struct CompressorCloser {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// A plain ZIP (no ZIP64: every entry is below the 2 GiB cap): each entry deflated at level 6
// (stored when that is not smaller), dated 1980-01-01 00:00:00, Unix mode 0600, in order.
Status write_zip(int fd, const ZipEntryData (&entries)[3]) {
  std::unique_ptr<libdeflate_compressor, CompressorCloser> compressor(
      libdeflate_alloc_compressor(6));
  if (!compressor) return fail("Cannot allocate memory (os error 12)");
  Bytes central;
  std::uint64_t offset = 0;
  Bytes packed;
  for (const auto& e : entries) {
    const std::uint32_t crc = libdeflate_crc32(0, e.data, e.size);
    packed.resize(libdeflate_deflate_compress_bound(compressor.get(), e.size));
    std::size_t packed_size =
        libdeflate_deflate_compress(compressor.get(), e.data, e.size, packed.data(), packed.size());
    const bool stored = packed_size == 0 || packed_size >= e.size;
    const std::uint8_t* body = stored ? e.data : packed.data();
    const std::size_t body_size = stored ? e.size : packed_size;
    const std::uint16_t method = stored ? 0 : 8;
    const auto name_size = static_cast<std::uint16_t>(std::strlen(e.name));
    if (offset + body_size + 30 + name_size > 0xFFFFFFFFu) return fail("archive larger than 4 GiB");

    // The fields both headers share, from "version needed" to the name's length.
    const auto put_common = [&](Bytes& header) {
      put16(header, 20);      // version needed: deflate
      put16(header, 0x0800);  // names are UTF-8
      put16(header, method);
      put16(header, kDosTimeMidnight);
      put16(header, kDosDate1980);
      put32(header, crc);
      put32(header, static_cast<std::uint32_t>(body_size));
      put32(header, static_cast<std::uint32_t>(e.size));
      put16(header, name_size);
      put16(header, 0);  // extra
    };
    Bytes local;
    put32(local, 0x04034b50);
    put_common(local);
    local.insert(local.end(), e.name, e.name + name_size);
    VN_TRY(write_all(fd, local.data(), local.size()));
    VN_TRY(write_all(fd, body, body_size));

    put32(central, 0x02014b50);
    put16(central, (3 << 8) | 20);  // made by Unix
    put_common(central);
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, static_cast<std::uint32_t>(S_IFREG | 0600) << 16);
    put32(central, static_cast<std::uint32_t>(offset));
    central.insert(central.end(), e.name, e.name + name_size);
    offset += local.size() + body_size;
  }
  Bytes end;
  put32(end, 0x06054b50);
  put16(end, 0);
  put16(end, 0);
  put16(end, 3);
  put16(end, 3);
  put32(end, static_cast<std::uint32_t>(central.size()));
  put32(end, static_cast<std::uint32_t>(offset));
  put16(end, 0);
  central.insert(central.end(), end.begin(), end.end());
  return write_all(fd, central.data(), central.size());
}

}  // namespace

bool is_partial_backup_name(std::string_view name) {
  if (name.empty() || name[0] != '.') return false;
  if (ends_with(name, ".partial")) return true;
  // libzip writes "<file>.XXXXXX" first and renames it onto the file it was opened on.
  if (name.size() < 7 || name[name.size() - 7] != '.' ||
      !ends_with(name.substr(0, name.size() - 7), ".partial"))
    return false;
  for (char c : name.substr(name.size() - 6))
    if (!g_ascii_isalnum(c)) return false;
  return true;
}

Result<std::string> create_backup_internal(const fs::path& folder, const std::string& prefix) {
  const WorkspacePaths paths = workspace_paths(folder);
  VN_TRY(ensure_dir(paths.backups));
  if (!entry_exists(paths.database)) return fail("Missing database.sqlite in workspace");
  // A larger entry would be refused by extract_db_from_backup (and need ZIP64 past 4 GiB).
  struct stat st {};
  if (::stat(paths.database.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::uintmax_t>(st.st_size) > kMaxDatabaseEntry)
    return fail(
        "Failed creating backup: database.sqlite is larger than 2 GiB, the most a backup can "
        "restore");
  auto db = read_file(paths.database);
  if (!db) return fail("Failed reading " + path_text(paths.database) + ": " + db.error());
  if (!has_sqlite_header(*db)) return fail("database.sqlite is not a valid SQLite database");
  auto descriptor_read = read_utf8_file(paths.workspace_json, kMaxDescriptorBytes);
  const std::string descriptor = descriptor_read ? *descriptor_read : "{}";

  ordered_json metadata;
  metadata["app"] = "Varnelo";
  metadata["createdAt"] = now_millis();
  metadata["dbFile"] = "database.sqlite";
  metadata["format"] = "varnelo-workspace-backup";
  auto metadata_text = pretty_json(metadata);
  if (!metadata_text) return fail("Metadata encode failed: " + metadata_text.error());

  const std::string stem = prefix + local_stamp();
  // Written under a name list_backups does not show, then published under a free name.
  const fs::path partial =
      paths.backups / ("." + stem + "." + std::to_string(::getpid()) + ".partial");
  // The hidden file's name means nothing to the user: the folder is named instead.
  auto creation_failure = [&](const std::string& cause) {
    return fail("Failed creating backup in " + path_text(paths.backups) + ": " + cause);
  };
  // Created 0600, so the database never sits in a file others can read.
  UniqueFd fd(::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd || ::fchmod(fd.get(), 0600) != 0) {
    const int e = errno;
    if (fd) ::unlink(partial.c_str());
    return creation_failure(os_error_text(e));
  }
  // Every early return below leaves no partial file behind.
  struct PartialRemover {
    const fs::path& path;
    bool keep = false;
    ~PartialRemover() {
      if (!keep) ::unlink(path.c_str());
    }
  } remover{partial};

  const ZipEntryData entries[] = {
      {"database.sqlite", db->data(), db->size()},
      {"workspace.json", reinterpret_cast<const std::uint8_t*>(descriptor.data()),
       descriptor.size()},
      {"metadata.json", reinterpret_cast<const std::uint8_t*>(metadata_text->data()),
       metadata_text->size()},
  };
  auto wrote = write_zip(fd.get(), entries);
  if (!wrote) return creation_failure(wrote.error());
  // The content is durable before the backup gets its name.
  if (::fsync(fd.get()) != 0) return creation_failure(os_error_text(errno));
  if (::close(fd.release()) != 0) return creation_failure(os_error_text(errno));
  auto name = publish_exclusively(partial, paths.backups, stem);
  remover.keep = static_cast<bool>(name);
  return name;
}

Result<std::string> create_backup(const std::string& path) {
  VN_TRY_ASSIGN(auto locked, lock_request_folder(path));
  const fs::path& folder = locked.path;
  VN_TRY(check_workspace_folder(folder));
  return create_backup_internal(folder, "backup_");
}

Result<std::vector<std::string>> list_backups(const std::string& path) {
  VN_TRY_ASSIGN(auto locked, lock_request_folder(path));
  const fs::path& folder = locked.path;
  VN_TRY_ASSIGN(auto prepared, prepare_backups(folder));
  const WorkspacePaths& paths = prepared;

  DIR* dir = ::opendir(paths.backups.c_str());
  if (!dir) return fail("Failed listing backups: " + os_error_text(errno));
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (!entry) {
      int e = errno;
      ::closedir(dir);
      if (e != 0) return fail("Failed reading backup entry: " + os_error_text(e));
      break;
    }
    std::string name = entry->d_name;
    if (!is_backup_file_name(name) || !is_safe_backup_name(name)) continue;
    if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) continue;
    if (!entry_is_file(paths.backups / name)) continue;
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), listed_before);
  return names;
}

Status reset_workspace(const std::string& path) {
  VN_TRY_ASSIGN(auto locked, lock_request_folder(path));
  const fs::path& folder = locked.path;
  VN_TRY_ASSIGN(auto prepared, prepare_backups(folder));
  const WorkspacePaths& paths = prepared;
  VN_TRY(safety_backup(folder, paths, "autobackup_before_reset_", "reset"));
  if (entry_exists(paths.database) && ::unlink(paths.database.c_str()) != 0)
    return fail("Failed removing " + path_text(paths.database) + ": " + os_error_text(errno));
  sync_dir(folder);
  return ok_status();
}

}  // namespace varnelo
