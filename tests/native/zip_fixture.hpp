#pragma once
// Hand-made ZIP archives for hostile backups: every header field is the test's to choose.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/base.base64.hpp"

namespace varnelo::testing {

struct ZipEntryFields {
  std::string name;
  std::uint16_t method;  // 0 stored, 8 deflated
  Bytes data;            // as stored in the archive
  std::uint32_t crc;
  std::uint32_t declared_size;  // written to the local and the central header
};

inline void put16(Bytes& out, std::uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
inline void put32(Bytes& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

inline Bytes build_zip(const std::vector<ZipEntryFields>& entries) {
  Bytes out, central;
  for (const auto& e : entries) {
    const auto offset = static_cast<std::uint32_t>(out.size());
    for (Bytes* header : {&out, &central}) {
      const bool local = header == &out;
      put32(*header, local ? 0x04034b50 : 0x02014b50);
      if (!local) put16(*header, 20);  // made by
      put16(*header, 20);              // needed
      put16(*header, 0);               // flags
      put16(*header, e.method);
      put16(*header, 0);                        // time
      put16(*header, (0 << 9) | (1 << 5) | 1);  // 1980-01-01
      put32(*header, e.crc);
      put32(*header, static_cast<std::uint32_t>(e.data.size()));
      put32(*header, e.declared_size);
      put16(*header, static_cast<std::uint32_t>(e.name.size()));
      put16(*header, 0);  // extra
      if (!local) {
        put16(*header, 0);  // comment
        put16(*header, 0);  // disk
        put16(*header, 0);  // internal attributes
        put32(*header, 0);  // external attributes
        put32(*header, offset);
      }
      header->insert(header->end(), e.name.begin(), e.name.end());
    }
    out.insert(out.end(), e.data.begin(), e.data.end());
  }
  const auto central_offset = static_cast<std::uint32_t>(out.size());
  out.insert(out.end(), central.begin(), central.end());
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, central_offset);
  put16(out, 0);
  return out;
}

// Raw Deflate of `data`, ended by a full flush: byte-aligned, refers to nothing before it,
// so copies of it can be chained.
inline Bytes deflate_flushed(const Bytes& data) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, data.size()) + 64);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FULL_FLUSH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

// A database entry that inflates to `mebibytes` MiB (a SQLite header, then zeros) from
// about a thousandth of that.
inline ZipEntryFields zero_bomb(std::uint32_t mebibytes, std::uint32_t declared_size) {
  Bytes first(1 << 20, 0);
  const char header[] = "SQLite format 3";
  std::copy(header, header + 16, first.begin());
  const Bytes zeros(1 << 20, 0);
  const Bytes zeros_deflated = deflate_flushed(zeros);
  ZipEntryFields e{"database.sqlite", 8, deflate_flushed(first), 0, declared_size};
  uLong crc = crc32(0, first.data(), static_cast<uInt>(first.size()));
  const uLong zeros_crc = crc32(0, zeros.data(), static_cast<uInt>(zeros.size()));
  for (std::uint32_t i = 1; i < mebibytes; ++i) {
    e.data.insert(e.data.end(), zeros_deflated.begin(), zeros_deflated.end());
    crc = crc32_combine(crc, zeros_crc, static_cast<z_off_t>(zeros.size()));
  }
  e.data.push_back(0x03);  // an empty final block
  e.data.push_back(0x00);
  e.crc = static_cast<std::uint32_t>(crc);
  return e;
}

}  // namespace varnelo::testing
