#pragma once
// Large buffers (a database, its Base64 text) are touched once from end to end; backing
// them with huge pages spares tens of thousands of page faults per save.
#include <cstddef>
#include <optional>

namespace varnelo {

// Advises the kernel to back the whole 2 MiB pages inside [data, data + size) with huge
// pages. Smaller ranges and kernels without the advice are left as they are.
void advise_huge_pages(void* data, std::size_t size);

// The memory this process can still take, in bytes: what the system has available, bounded
// by the control group's limit and the address-space limit where they are set. nullopt when
// nothing can be learned.
std::optional<std::size_t> available_memory();

}  // namespace varnelo
