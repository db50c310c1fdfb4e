// One window per workspace: a long-lived flock on a lock file inside the workspace.
#include "workspace/workspace.open_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <mutex>

namespace varnelo {
namespace {

struct HeldWorkspace {
  dev_t device = 0;
  ino_t inode = 0;
  UniqueFd lock;  // empty where the workspace cannot carry a lock
};

std::mutex held_mutex;
std::optional<HeldWorkspace> held;

}  // namespace

Result<OpenClaim> OpenClaim::take(const fs::path& folder) {
  auto failure = [&](const std::string& cause) {
    return fail("Failed locking workspace " + path_text(folder) + ": " + cause);
  };
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return failure(os_error_text(errno));
  OpenClaim claim;
  claim.device_ = st.st_dev;
  claim.inode_ = st.st_ino;
  {
    std::lock_guard<std::mutex> guard(held_mutex);
    // A second lock of our own would conflict with the first one.
    if (held && held->device == st.st_dev && held->inode == st.st_ino) {
      claim.held_here_ = true;
      return claim;
    }
  }

  const fs::path file = folder / kOpenLockFileName;
  const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | flags, 0600));
  if (!fd && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    fd.reset(::open(file.c_str(), O_RDONLY | flags));
    // A folder nobody may write to: nothing here can be overwritten, so no lock is needed.
    if (!fd && errno == ENOENT) return claim;
  }
  if (!fd) return failure(os_error_text(errno));
  struct stat lock_st {};
  if (::fstat(fd.get(), &lock_st) != 0) return failure(os_error_text(errno));
  if (!S_ISREG(lock_st.st_mode))
    return failure(std::string(kOpenLockFileName) + " is not a regular file");
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return fail(std::string(kWorkspaceOpenElsewhere));
    return claim;  // no flock on this file system
  }
  claim.lock_ = std::move(fd);
  return claim;
}

void OpenClaim::commit() && {
  if (held_here_) return;
  std::lock_guard<std::mutex> guard(held_mutex);
  held = HeldWorkspace{device_, inode_, std::move(lock_)};  // the one held before is closed
}

void release_open_workspace() {
  std::lock_guard<std::mutex> guard(held_mutex);
  held.reset();
}

}  // namespace varnelo
