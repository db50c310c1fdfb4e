#pragma once
// File helpers shared by every native command. Errors read
// "Action thing: cause", where a system cause is "<description> (os error N)".
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "base/base.base64.hpp"
#include "base/base.result.hpp"

namespace varnelo {

namespace fs = std::filesystem;

// "<strerror> (os error N)".
std::string os_error_text(int err);

// Path as UTF-8 text; byte sequences that are not UTF-8 become U+FFFD.
std::string path_text(const fs::path& path);

// A path handed in by the page: absolute and without NUL, else "Invalid path: {}".
Result<fs::path> checked_request_path(std::string_view text);

// True when the entry can be read (stat follows symbolic links).
bool entry_exists(const fs::path& path);
bool entry_is_folder(const fs::path& path);
bool entry_is_file(const fs::path& path);

// Owns one file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// The most that is read whole into memory: a database, and a descriptor (workspace.json,
// project.json).
inline constexpr std::size_t kMaxDatabaseBytes = std::size_t{2} << 30;
inline constexpr std::size_t kMaxDescriptorBytes = std::size_t{16} << 20;

// Opens an existing regular file for reading without ever blocking: a FIFO or a device
// (also behind a symbolic link) is "not a regular file", a folder "Is a directory (os
// error 21)"; otherwise the error is the bare system cause.
Result<UniqueFd> open_regular_file(const fs::path& path);

// Reads a whole regular file (open_regular_file) of at most `max_size` bytes; a larger one
// is "file too large". The error is the bare cause.
Result<Bytes> read_file(const fs::path& path, std::size_t max_size = kMaxDatabaseBytes);
// A regular file held open to be read once, whole: its size when it was opened.
struct OpenedFile {
  UniqueFd fd;
  std::size_t size = 0;
};
// open_regular_file with read_file's bound on the size. The error is the bare cause.
Result<OpenedFile> open_file_to_read(const fs::path& path,
                                     std::size_t max_size = kMaxDatabaseBytes);
// Up to `count` bytes from the start of the file, its offset left where it is.
Result<Bytes> read_file_head(const OpenedFile& file, std::size_t count);
// Appends the Base64 of the file's content (at most the size it was opened with) to `out`:
// the bytes are read straight into the end of the room their symbols take and encoded there,
// so no buffer of the file's size is made. The error is the bare cause.
Status append_file_base64(std::string& out, const OpenedFile& file);

// The same as UTF-8 text; bad UTF-8 is "stream did not contain valid UTF-8".
Result<std::string> read_utf8_file(const fs::path& path, std::size_t max_size = kMaxDatabaseBytes);

// Creates the folder and its missing parents (new folders 0700). The error is the bare
// system cause; a file in the way is "File exists (os error 17)".
Status make_dirs(const fs::path& path);
// make_dirs with the error "Failed creating dir {}: {}".
Status ensure_dir(const fs::path& path);

// Replaces a file's whole content: writes a temporary file of its own beside it
// ("<name>.tmp.<pid>.<random>", created exclusively, 0600), flushes it, renames it over
// the target and flushes the folder. A reader or a crash sees either the old or the new
// content; two writers never share a temporary file. A failed write removes its temporary.
Status atomic_write(const fs::path& target, const std::uint8_t* data, std::size_t size);
// The same with the content made while it is written: `produce` hands the pieces to its
// writer in order. An error from `produce` (or from a write) leaves the target untouched.
using PieceWriter = std::function<Status(const std::uint8_t* data, std::size_t size)>;
Status atomic_write_pieces(const fs::path& target,
                           const std::function<Status(const PieceWriter& write)>& produce);
inline Status atomic_write(const fs::path& target, std::string_view text) {
  return atomic_write(target, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}
inline Status atomic_write(const fs::path& target, const Bytes& bytes) {
  return atomic_write(target, bytes.data(), bytes.size());
}

// The piece size of writes made while decoding or compressing.
inline constexpr std::size_t kWritePieceBytes = std::size_t{1} << 20;

// True for the name of a temporary file atomic_write makes for `target_name`, and for the
// fixed "<target>.tmp" earlier versions used.
bool is_atomic_write_temp(std::string_view entry_name, std::string_view target_name);

// Removes the regular files in `dir` whose names `stale` picks, left by writers that died.
// `folder_locked`: the caller holds the folder's cross-process lock, so no live writer can
// own them; without it only files untouched for ten minutes go. Best effort.
void remove_stale_files(const fs::path& dir, const std::function<bool(std::string_view)>& stale,
                        bool folder_locked);

// Flushes a folder's entries (after a rename or create inside it). Best effort.
void sync_dir(const fs::path& dir);

// "SQLite format 3\0" as the first 16 bytes.
bool has_sqlite_header(const std::uint8_t* data, std::size_t size);
// The first bytes of a Base64 text (base64_validate accepted it) are a SQLite header.
inline bool has_sqlite_header_b64(std::string_view text) {
  const Bytes head = base64_decode_prefix(text, 16);
  return has_sqlite_header(head.data(), head.size());
}
inline bool has_sqlite_header(const Bytes& bytes) {
  return has_sqlite_header(bytes.data(), bytes.size());
}

// Milliseconds since the Unix epoch.
long long now_millis();

// One mutex per canonical folder path: every command that reads or writes a workspace
// or project folder holds it, so two threads never interleave on one folder.
std::unique_lock<std::mutex> lock_folder(const fs::path& folder);

// An exclusive advisory lock (flock) on the folder itself, against other processes; held
// while the answer lives. Waits while another process holds it, up to 30 s:
// "Failed locking folder {}: still in use by another process after 30 s". Answers no lock
// (an empty descriptor) when the folder cannot be opened or its file system has no flock.
Result<UniqueFd> lock_folder_across_processes(const fs::path& folder);

// A folder path from the page, checked (`checked_request_path`) and locked for the length
// of one command: the in-process mutex, then the cross-process lock when the folder exists.
struct LockedFolder {
  fs::path path;
  std::unique_lock<std::mutex> lock;
  UniqueFd file_lock;  // declared after `lock`, so released before it

  // Takes the cross-process lock if it is not held yet (for a folder made after locking).
  Status lock_across_processes();
  bool held_across_processes() const { return static_cast<bool>(file_lock); }
};
Result<LockedFolder> lock_request_folder(std::string_view text);

}  // namespace varnelo
