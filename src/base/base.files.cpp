/*
 * Reads and replaces files, creates folders and locks them, for commands that work on paths they
 * are handed. Reads go through one opener that admits only regular files; the content then lands
 * in a byte vector, in checked text or directly in a growing Base64 string. Writes fill a
 * temporary file beside the target and rename it into place, and the name that step gives the
 * temporary is the pattern the cleanup code can recognise. Locking a folder takes an in-process
 * mutex first and a flock second. Failures travel back as result values carrying text, except in
 * the helpers that are best effort or only answer yes or no.
 */
#include "base/base.files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

#include "base/base.glib.hpp"
#include "base/base.memory.hpp"

namespace varnelo {

std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

// Valid UTF-8 is returned unchanged; only otherwise does GLib build a repaired copy, which
// GCharPtr frees. The result is meant for messages: a repaired path no longer names the same file.
std::string path_text(const fs::path& path) {
  const std::string& raw = path.native();
  if (g_utf8_validate(raw.data(), static_cast<gssize>(raw.size()), nullptr)) return raw;
  GCharPtr valid(g_utf8_make_valid(raw.data(), static_cast<gssize>(raw.size())));
  return std::string(valid.get());
}

// The empty test comes first because front() needs at least one character. A NUL is refused since
// c_str() would end the path there, and it is shown as '?' so the message stays whole.
Result<fs::path> checked_request_path(std::string_view text) {
  if (text.empty() || text.find('\0') != std::string_view::npos || text.front() != '/') {
    std::string shown(text);
    for (auto& c : shown)
      if (c == '\0') c = '?';
    return fail("Invalid path: " + shown);
  }
  return fs::path(std::string(text));
}

// Any stat failure counts as absent, so a dangling symbolic link or an unsearchable parent folder
// also gives false.
bool entry_exists(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool entry_is_folder(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool entry_is_file(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Result<UniqueFd> open_regular_file(const fs::path& path) {
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return fail(os_error_text(errno));
  // The checks look at the open descriptor, not the path, so they hold for the very file that will
  // be read even if the name is replaced meanwhile.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(os_error_text(errno));
  // Opening a folder read-only succeeds, so the "Is a directory" error has to be produced here.
  if (S_ISDIR(st.st_mode)) return fail(os_error_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  // Non-blocking mode was needed only for the open; the caller gets a descriptor with ordinary
  // blocking reads.
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    return fail(os_error_text(errno));
  return fd;
}

Result<Bytes> read_file(const fs::path& path, std::size_t max_size) {
  auto fd = open_regular_file(path);
  if (!fd) return fd.take_error();
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return fail(os_error_text(errno));
  const auto too_large = [] { return fail("file too large"); };
  // Checked before anything is allocated, so an oversized file costs no memory.
  if (static_cast<std::uintmax_t>(st.st_size) > max_size) return too_large();
  // Read straight into a buffer of the size the file claims; it grows only if the file does.
  Bytes out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  // The advice is given between reserve and resize because resize writes zeros and so is the first
  // to touch the pages.
  advise_huge_pages(out.data(), out.capacity());
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t filled = 0;
  for (;;) {
    std::uint8_t probe[1 << 12];
    // Once the buffer is full, reads go to the small probe to find out whether the file has ended.
    // A 10-byte file normally takes one read of 10 into `out`, then a probe read that returns 0
    // and ends the loop.
    const bool full = filled == out.size();
    // A file that grows while it is read is still read no further than the cap allows.
    const std::size_t want =
        full ? std::min(sizeof probe, max_size - filled + 1) : out.size() - filled;
    ssize_t n = ::read(fd->get(), full ? probe : out.data() + filled, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (n == 0) break;
    if (filled + static_cast<std::size_t>(n) > max_size) return too_large();
    if (full) out.insert(out.end(), probe, probe + n);
    filled += static_cast<std::size_t>(n);
  }
  // Trims the zeroed tail when the file turned out shorter than its size at opening.
  out.resize(filled);
  return out;
}

Result<OpenedFile> open_file_to_read(const fs::path& path, std::size_t max_size) {
  auto fd = open_regular_file(path);
  if (!fd) return fd.take_error();
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return fail(os_error_text(errno));
  if (static_cast<std::uintmax_t>(st.st_size) > max_size) return fail("file too large");
  return OpenedFile{std::move(*fd), static_cast<std::size_t>(st.st_size)};
}

// A result shorter than asked for is not an error: it means the file is smaller than `count` or
// was cut short. pread works with explicit offsets, so append_file_base64 can still start from
// byte 0 afterwards.
Result<Bytes> read_file_head(const OpenedFile& file, std::size_t count) {
  Bytes head(std::min(count, file.size));
  std::size_t filled = 0;
  while (filled < head.size()) {
    const ssize_t n = ::pread(file.fd.get(), head.data() + filled, head.size() - filled,
                              static_cast<off_t>(filled));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(os_error_text(errno));
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  head.resize(filled);
  return head;
}

Status append_file_base64(std::string& out, const OpenedFile& file) {
  const std::size_t start = out.size();
  // Four symbols for every three bytes, rounded up: 5 bytes need (5 + 2) / 3 * 4 = 8.
  const std::size_t room = (file.size + 2) / 3 * 4;
  if (out.capacity() < start + room) {
    out.reserve(start + room);
    advise_huge_pages(out.data(), out.capacity());
  }
  // The callback can only return a length, so a read error is carried out through this variable.
  int error = 0;
  // Every byte of the room is written by the read or the encode: it is not cleared first.
  out.resize_and_overwrite(start + room, [&](char* buffer, std::size_t) {
    char* const symbols = buffer + start;
    // The raw bytes sit at the end of the room, where base64_encode_in_place expects them: 5 bytes
    // in a room of 8 start at symbols + 3.
    char* const bytes = symbols + room - file.size;
    std::size_t filled = 0;
    while (filled < file.size) {
      const ssize_t n =
          ::pread(file.fd.get(), bytes + filled, file.size - filled, static_cast<off_t>(filled));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = errno;
        // Gives back the old length, so on failure `out` keeps exactly the text it had before.
        return start;
      }
      if (n == 0) break;
      filled += static_cast<std::size_t>(n);
    }
    // A file cut short while it was read: what it still held, moved to the end of its room.
    const std::size_t length = (filled + 2) / 3 * 4;
    // The encoder works out the start from the byte count, so fewer bytes must move. If only 2 of
    // 5 arrived, the length is 4 and they go from symbols + 3 to symbols + 2; the ranges can
    // overlap, hence memmove.
    if (filled < file.size) std::memmove(symbols + length - filled, bytes, filled);
    base64_encode_in_place(symbols, filled);
    return start + length;
  });
  if (error != 0) return fail(os_error_text(error));
  return ok_status();
}

// Given an explicit length, g_utf8_validate also refuses NUL bytes, so text containing one fails
// here too.
Result<std::string> read_utf8_file(const fs::path& path, std::size_t max_size) {
  auto bytes = read_file(path, max_size);
  if (!bytes) return bytes.take_error();
  std::string text(bytes->begin(), bytes->end());
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return fail("stream did not contain valid UTF-8");
  return text;
}

Status make_dirs(const fs::path& path) {
  if (entry_is_folder(path)) return ok_status();
  // Create each missing component from the top down.
  fs::path partial;
  // For "/a/b" the parts are "/", "a" and "b", so `partial` grows through "/", "/a" and "/a/b",
  // and each parent exists before its child is made.
  for (const auto& part : path) {
    partial /= part;
    if (partial == partial.root_path() || entry_is_folder(partial)) continue;
    // EEXIST with a folder in place means someone else created it after the check above, which
    // counts as success.
    if (::mkdir(partial.c_str(), 0700) != 0 && !(errno == EEXIST && entry_is_folder(partial))) {
      // A file in the middle of the path is "not a directory"; at its end it is "exists".
      int err = errno == EEXIST && partial != path ? ENOTDIR : errno;
      return fail(os_error_text(err));
    }
  }
  return ok_status();
}

Status ensure_dir(const fs::path& path) {
  auto made = make_dirs(path);
  if (!made) return fail("Failed creating dir " + path_text(path) + ": " + made.error());
  return ok_status();
}

void sync_dir(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Hands over the whole content as a single piece; `data` need only stay valid during this call.
Status atomic_write(const fs::path& target, const std::uint8_t* data, std::size_t size) {
  return atomic_write_pieces(target, [&](const PieceWriter& write) { return write(data, size); });
}

namespace {
// How much newly written data gathers before its write-back is started: 8 MiB.
constexpr off_t kWriteBackBytes = off_t{8} << 20;
}  // namespace

Status atomic_write_pieces(const fs::path& target,
                           const std::function<Status(const PieceWriter& write)>& produce) {
  const fs::path parent = target.parent_path();
  // A bare file name has no parent, and "/" has nothing after the root; neither can be replaced.
  if (parent.empty() || !target.has_relative_path()) return fail("Invalid path (no parent)");
  VN_TRY(ensure_dir(parent));
  const std::string name = target.filename().native();
  if (name.empty() || name == "." || name == ".." ||
      !g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
    return fail("Invalid path filename");

  // mkostemp creates the file exclusively with mode 0600 and fills in the random part.
  std::string temp_text =
      (parent / (name + ".tmp." + std::to_string(::getpid()) + ".XXXXXX")).native();
  // mkostemp overwrites the X's inside `temp_text`, so the path `temp` can be built only after
  // this call.
  UniqueFd fd(::mkostemp(temp_text.data(), O_CLOEXEC));
  const fs::path temp(temp_text);
  if (!fd) return fail("Failed writing temp " + path_text(temp) + ": " + os_error_text(errno));
  // Deletes the temporary on every early return from here on, including an error from `produce`.
  // It starts only once the file exists and keeps a reference to `temp`, which must outlive it.
  struct TempRemover {
    const fs::path& path;
    bool keep = false;
    ~TempRemover() {
      if (!keep) ::unlink(path.c_str());
    }
  } remover{temp};
  auto temp_failure = [&](int err) {
    return fail("Failed writing temp " + path_text(temp) + ": " + os_error_text(err));
  };
  // Written-back pieces start their way to the disk while the next ones are made, so the
  // fsync at the end waits for little more than the last of them. Only a hint: fsync says
  // whether the content is on the disk.
  off_t total = 0;
  off_t started = 0;
  const PieceWriter write = [&](const std::uint8_t* data, std::size_t size) -> Status {
    std::size_t written = 0;
    // write may accept less than asked, so the loop goes on from where it stopped.
    while (written < size) {
      ssize_t n = ::write(fd.get(), data + written, size - written);
      if (n < 0) {
        if (errno == EINTR) continue;
        return temp_failure(errno);
      }
      written += static_cast<std::size_t>(n);
    }
    total += static_cast<off_t>(size);
    // With 1 MiB pieces the eighth one triggers write-back of the first 8 MiB, and counting starts
    // again from there.
    if (total - started >= kWriteBackBytes) {
      ::sync_file_range(fd.get(), started, total - started, SYNC_FILE_RANGE_WRITE);
      started = total;
    }
    return ok_status();
  };
  VN_TRY(produce(write));
  // The content must be on disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (::fsync(fd.get()) != 0) return temp_failure(errno);
  // release() gives up ownership first, so the destructor does not close the same number again; a
  // close error still stops the rename.
  if (::close(fd.release()) != 0) return temp_failure(errno);
  if (::rename(temp.c_str(), target.c_str()) != 0)
    return fail("Failed renaming temp into " + path_text(target) + ": " + os_error_text(errno));
  // After the rename the temporary name no longer belongs to this call, so it must not be
  // unlinked.
  remover.keep = true;
  sync_dir(parent);
  return ok_status();
}

bool is_atomic_write_temp(std::string_view entry, std::string_view target) {
  // "<target>.tmp.<pid>.<6 random letters or digits>", or the old fixed "<target>.tmp".
  const std::string prefix = std::string(target) + ".tmp";
  if (entry.substr(0, prefix.size()) != prefix) return false;
  std::string_view rest = entry.substr(prefix.size());
  if (rest.empty()) return true;
  // Nine is the shortest possible rest: two dots, one digit and six random characters, as in
  // ".7.abc123".
  if (rest.size() < 9 || rest[0] != '.') return false;
  const std::size_t dot = rest.find('.', 1);
  // In ".7.abc123" the second dot is at 2, leaving 9 - 2 - 1 = 6 characters. A dot at 1 would mean
  // an empty process id.
  if (dot == std::string_view::npos || dot == 1 || rest.size() - dot - 1 != 6) return false;
  for (std::size_t i = 1; i < dot; ++i)
    if (rest[i] < '0' || rest[i] > '9') return false;
  for (std::size_t i = dot + 1; i < rest.size(); ++i)
    if (!g_ascii_isalnum(rest[i])) return false;
  return true;
}

void remove_stale_files(const fs::path& dir, const std::function<bool(std::string_view)>& stale,
                        bool folder_locked) {
  DIR* listing = ::opendir(dir.c_str());
  if (!listing) return;
  const auto too_young = std::chrono::minutes(10);
  const auto now = std::chrono::system_clock::now();
  while (dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!stale(name)) continue;
    struct stat st {};
    // Symbolic links are not followed, so a link with a matching name is left alone, as are
    // folders.
    if (::fstatat(::dirfd(listing), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
      continue;
    const auto modified = std::chrono::system_clock::from_time_t(st.st_mtime);
    // Without the lock a recent file may belong to a writer still at work, so its age decides.
    if (!folder_locked && now - modified < too_young) continue;
    ::unlinkat(::dirfd(listing), entry->d_name, 0);
  }
  ::closedir(listing);
}

bool has_sqlite_header(const std::uint8_t* data, std::size_t size) {
  static const char kHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                   'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
  return size >= 16 && std::memcmp(data, kHeader, 16) == 0;
}

long long now_millis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::unique_lock<std::mutex> lock_folder(const fs::path& folder) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::shared_ptr<std::mutex>> registry;
  std::error_code ec;
  // Resolves links and dots even when the last components do not exist yet, so different spellings
  // of one folder share a mutex.
  fs::path key = fs::weakly_canonical(folder, ec);
  if (ec) key = folder.lexically_normal();
  std::shared_ptr<std::mutex> mutex;
  {
    // Guards only the lookup. It is released before the folder's mutex is waited for, so one busy
    // folder does not hold up the others.
    std::lock_guard<std::mutex> guard(registry_mutex);
    auto& slot = registry[key.native()];
    if (!slot) slot = std::make_shared<std::mutex>();
    mutex = slot;
  }
  // The registry keeps every mutex alive for the life of the process, so the
  // reference taken from the shared pointer stays valid after it goes out of scope.
  return std::unique_lock<std::mutex>(*mutex);
}

// Closes the held descriptor before storing the new one, so `fd` must not be the number already
// held.
void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

Result<UniqueFd> lock_folder_across_processes(const fs::path& folder) {
  // The folder itself carries the lock: nothing is added to it, and a folder that can only
  // be read is locked as well.
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return UniqueFd();
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + seconds(30);
  auto pause = milliseconds(1);
  for (;;) {
    // Tries without blocking, since a blocking flock could not honour the deadline. The lock
    // belongs to this open descriptor and ends when it is closed.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return fd;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return UniqueFd();  // no flock on this file system
    if (steady_clock::now() >= deadline)
      return fail("Failed locking folder " + path_text(folder) +
                  ": still in use by another process after 30 s");
    std::this_thread::sleep_for(pause);
    // The waits run 1, 2, 4, 8, 16 and then 20 ms: quick for a short hold, light for a long one.
    pause = std::min(pause * 2, milliseconds(20));
  }
}

Status LockedFolder::lock_across_processes() {
  // Calling this again while the lock is held does nothing. A missing folder is no error, so the
  // caller can repeat the call once it has been created.
  if (file_lock || !entry_is_folder(path)) return ok_status();
  auto locked = lock_folder_across_processes(path);
  if (!locked) return locked.take_error();
  file_lock = std::move(*locked);
  return ok_status();
}

Result<LockedFolder> lock_request_folder(std::string_view text) {
  auto path = checked_request_path(text);
  if (!path) return path.take_error();
  LockedFolder locked{std::move(*path), {}, {}};
  // The mutex comes first, so threads of this process queue on it instead of polling against each
  // other's flock. It is not recursive: a thread that already holds this folder must not ask for
  // it again.
  locked.lock = lock_folder(locked.path);
  VN_TRY(locked.lock_across_processes());
  return locked;
}

}  // namespace varnelo
