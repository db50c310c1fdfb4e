#pragma once
// Layout of an asset table generated at build time by tools/bundle_assets.
// Kept free of any other header: the generated source includes only this file.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace varnelo {

struct AssetEntry {
  std::string_view key;            // path under the web root, beginning with "/"
  std::uint32_t offset;            // where its brotli stream starts in the blob
  std::uint32_t packed_size;       // length of that stream
  std::uint32_t size;              // length once unpacked
  std::string_view script_hashes;  // inline scripts of an HTML page: "'sha256-…' …"
};

struct AssetBundle {
  const AssetEntry* entries;  // sorted by key (byte order)
  std::size_t count;
  const std::uint8_t* blob;
  std::size_t blob_size;
};

}  // namespace varnelo
