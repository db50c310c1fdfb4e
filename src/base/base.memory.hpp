#pragma once
// Large buffers (a database, its Base64 text) are touched once from end to end; backing
// them with huge pages spares tens of thousands of page faults per save.
#include <cstddef>

namespace varnelo {

// Advises the kernel to back the whole 2 MiB pages inside [data, data + size) with huge
// pages. Smaller ranges and kernels without the advice are left as they are.
void advise_huge_pages(void* data, std::size_t size);

}  // namespace varnelo
