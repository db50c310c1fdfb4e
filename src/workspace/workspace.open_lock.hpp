#pragma once
// The open-lock of a workspace (see hold_open in workspace.hpp), as the workspace commands
// take it.
#include <sys/types.h>

#include <optional>

#include "workspace/workspace.hpp"

namespace varnelo {

// One command's claim on a workspace's open-lock. Committed, it becomes the workspace this
// process holds open and the one held before is let go; dropped, it is let go itself.
class OpenClaim {
 public:
  // Refused with kWorkspaceOpenElsewhere when another process holds the workspace open.
  static Result<OpenClaim> take(const fs::path& folder);
  void commit() &&;

 private:
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool held_here_ = false;  // this process holds it already
  UniqueFd lock_;
};

}  // namespace varnelo
