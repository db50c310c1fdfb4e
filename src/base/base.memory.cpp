#include "base/base.memory.hpp"

#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace varnelo {

void advise_huge_pages(void* data, std::size_t size) {
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = (begin + size) & ~(kHuge - 1);
  if (last <= first) return;
  // Only advice: a kernel that refuses it still serves ordinary pages.
  ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

namespace {

// The value after `key` in a "key value" file such as /proc/meminfo (its unit left to the
// caller).
std::optional<std::size_t> field_of(const char* file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) != 0) continue;
    std::istringstream rest(line.substr(key.size()));
    std::size_t value = 0;
    if (rest >> value) return value;
  }
  return std::nullopt;
}

std::optional<std::size_t> number_in(const std::string& file) {
  std::ifstream in(file);
  std::size_t value = 0;
  if (in >> value) return value;
  return std::nullopt;  // "max", or no such file
}

// The control group (v2) this process runs in: its limit less what it uses.
std::optional<std::size_t> cgroup_room() {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("0::", 0) != 0) continue;
    const std::string dir = "/sys/fs/cgroup" + line.substr(3);
    auto limit = number_in(dir + "/memory.max");
    if (!limit) return std::nullopt;
    const std::size_t used = number_in(dir + "/memory.current").value_or(0);
    return *limit > used ? *limit - used : 0;
  }
  return std::nullopt;
}

// The address-space limit less the address space already mapped.
std::optional<std::size_t> address_space_room() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  const std::size_t mapped = field_of("/proc/self/status", "VmSize:").value_or(0) * 1024;
  return limit.rlim_cur > mapped ? static_cast<std::size_t>(limit.rlim_cur) - mapped : 0;
}

}  // namespace

std::optional<std::size_t> available_memory() {
  std::optional<std::size_t> room;
  if (auto kib = field_of("/proc/meminfo", "MemAvailable:")) room = *kib * 1024;
  for (auto bound : {cgroup_room(), address_space_room()})
    if (bound) room = room ? std::min(*room, *bound) : *bound;
  return room;
}

}  // namespace varnelo
