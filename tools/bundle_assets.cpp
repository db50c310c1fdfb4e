// Build-time asset bundler: packs every file under one or more folders into a
// read-only table of brotli streams that the desktop host serves to its window.
//
//   bundle_assets --symbol NAME --out-cpp FILE --out-blob FILE [--root PREFIX DIR]...
//                 [--exclude KEY_PREFIX]...
//
// Each file becomes the key PREFIX + its path below DIR ("/" separators). Keys beginning
// with an excluded prefix are left out: the desktop installers that browsers download from
// the web root have no place inside the desktop binary. Byte-identical files share one
// stream. The streams go into the blob file, which the generated C++ source pulls in with
// .incbin; the source defines `const AssetBundle NAME`. HTML pages also carry the CSP
// hashes of their inline scripts.
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/base.base64.hpp"

namespace fs = std::filesystem;
using varnelo::Bytes;

namespace {

struct Root {
  std::string prefix;
  fs::path dir;
};

struct Entry {
  std::string key;
  std::size_t stream;  // index into the distinct streams
  std::string script_hashes;
};

struct Stream {
  std::size_t offset = 0;
  std::string packed;
  std::size_t size = 0;
};

[[noreturn]] void die(const std::string& text) {
  std::cerr << "bundle_assets: " << text << "\n";
  std::exit(1);
}

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Smaller inputs get the slowest, tightest setting; large ones (OCR language data,
// already dense) a faster one so the build stays quick.
std::string compress(const std::string& data) {
  int quality = data.size() <= (2u << 20) ? BROTLI_MAX_QUALITY : 9;
  std::size_t out_size = BrotliEncoderMaxCompressedSize(data.size());
  if (out_size == 0) out_size = data.size() + 1024;
  std::string out(out_size, '\0');
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const std::uint8_t*>(data.data()), &out_size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    die("brotli compression failed");
  out.resize(out_size);
  return out;
}

std::string sha256_base64(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr))
    die("sha256 failed");
  return varnelo::base64_encode(digest, len);
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// CSP hashes ("'sha256-…'") of every inline <script> element (those without src).
std::string inline_script_hashes(const std::string& html) {
  const std::string folded = lower(html);
  std::string hashes;
  std::size_t pos = 0;
  while ((pos = folded.find("<script", pos)) != std::string::npos) {
    std::size_t tag_end = folded.find('>', pos);
    if (tag_end == std::string::npos) break;
    std::string tag = folded.substr(pos, tag_end - pos);
    std::size_t close = folded.find("</script", tag_end);
    if (close == std::string::npos) break;
    bool has_src = false;
    for (std::size_t i = tag.find("src"); i != std::string::npos; i = tag.find("src", i + 1)) {
      char before = tag[i - 1];
      std::size_t after = tag.find_first_not_of(" \t\r\n", i + 3);
      if ((before == ' ' || before == '\t' || before == '\n' || before == '\r') &&
          after != std::string::npos && tag[after] == '=')
        has_src = true;
    }
    if (!has_src) {
      std::string body = html.substr(tag_end + 1, close - tag_end - 1);
      std::string token = "'sha256-" + sha256_base64(body) + "'";
      if (hashes.find(token) == std::string::npos) hashes += (hashes.empty() ? "" : " ") + token;
    }
    pos = close;
  }
  return hashes;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string cpp_literal(std::string_view text) {
  std::string out = "\"";
  char buf[8];
  for (unsigned char c : text) {
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x7f || c == '?') {
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void write_if_changed(const fs::path& path, const std::string& content) {
  std::error_code ec;
  if (fs::exists(path, ec)) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream old;
    old << in.rdbuf();
    if (old.str() == content) return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out.flush()) die("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  std::string symbol;
  fs::path out_cpp, out_blob;
  std::vector<Root> roots;
  std::vector<std::string> excluded;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) die("missing value after " + arg);
      return argv[++i];
    };
    if (arg == "--symbol")
      symbol = next();
    else if (arg == "--out-cpp")
      out_cpp = next();
    else if (arg == "--out-blob")
      out_blob = next();
    else if (arg == "--root") {
      Root r;
      r.prefix = next();
      r.dir = next();
      if (r.prefix.empty() || r.prefix.front() != '/' || r.prefix.back() != '/')
        die("a prefix begins and ends with /: " + r.prefix);
      roots.push_back(r);
    } else if (arg == "--exclude") {
      excluded.push_back(next());
      if (excluded.back().empty() || excluded.back().front() != '/')
        die("an excluded prefix begins with /: " + excluded.back());
    } else
      die("unknown argument " + arg);
  }
  if (symbol.empty() || out_cpp.empty() || out_blob.empty())
    die("--symbol, --out-cpp and --out-blob are required");

  std::map<std::string, fs::path> files;  // key -> file, sorted by key bytes
  for (const auto& root : roots) {
    std::error_code ec;
    if (!fs::is_directory(root.dir, ec)) die("not a folder: " + root.dir.string());
    for (auto it = fs::recursive_directory_iterator(
             root.dir, fs::directory_options::follow_directory_symlink);
         it != fs::recursive_directory_iterator(); ++it) {
      if (!it->is_regular_file()) continue;
      std::string rel = fs::relative(it->path(), root.dir).generic_string();
      std::string key = root.prefix + rel;
      if (std::any_of(excluded.begin(), excluded.end(),
                      [&](const std::string& p) { return key.starts_with(p); }))
        continue;
      if (!files.emplace(key, it->path()).second) die("two files for key " + key);
    }
  }

  std::vector<Stream> streams;
  std::unordered_map<std::string, std::size_t> by_content;
  std::vector<Entry> entries;
  for (const auto& [key, path] : files) {
    std::string data = read_whole(path);
    Entry e{key, 0, {}};
    if (ends_with(lower(key), ".html") || ends_with(lower(key), ".htm"))
      e.script_hashes = inline_script_hashes(data);
    auto found = by_content.find(data);
    if (found != by_content.end()) {
      e.stream = found->second;
    } else {
      Stream s;
      s.size = data.size();
      s.packed = compress(data);
      e.stream = streams.size();
      streams.push_back(std::move(s));
      by_content.emplace(std::move(data), e.stream);
    }
    entries.push_back(std::move(e));
  }

  std::string blob;
  for (auto& s : streams) {
    s.offset = blob.size();
    blob += s.packed;
  }
  if (blob.size() > 0xffffffffu) die("bundle larger than 4 GiB");
  write_if_changed(out_blob, blob);

  std::ostringstream cpp;
  std::string blob_sym = "varnelo_blob_" + symbol;
  std::string asm_text = ".pushsection .rodata\n.balign 16\n.global " + blob_sym + "\n.hidden " +
                         blob_sym + "\n" + blob_sym + ":\n.incbin \"" +
                         fs::absolute(out_blob).string() + "\"\n.byte 0\n.popsection\n";
  cpp << "// Generated by tools/bundle_assets. Do not edit.\n"
      << "#include \"app/app.asset_table.hpp\"\n\n"
      << "__asm__(" << cpp_literal(asm_text) << ");\n\n"
      << "extern \"C\" const unsigned char " << blob_sym << "[];\n\n"
      << "namespace varnelo {\nnamespace {\n"
      << "constexpr AssetEntry kEntries[] = {\n";
  for (const auto& e : entries) {
    const Stream& s = streams[e.stream];
    cpp << "    {" << cpp_literal(e.key) << ", " << s.offset << "u, " << s.packed.size() << "u, "
        << s.size << "u, " << cpp_literal(e.script_hashes) << "},\n";
  }
  if (entries.empty()) cpp << "    {\"\", 0u, 0u, 0u, \"\"},\n";
  cpp << "};\n}  // namespace\n\n"
      << "extern const AssetBundle " << symbol << ";\n"
      << "const AssetBundle " << symbol << "{kEntries, " << entries.size() << "u, " << blob_sym
      << ", " << blob.size() << "u};\n\n}  // namespace varnelo\n";
  write_if_changed(out_cpp, cpp.str());

  std::size_t unpacked = 0;
  for (const auto& s : streams) unpacked += s.size;
  std::cout << "bundle_assets: " << symbol << ": " << entries.size() << " keys, " << streams.size()
            << " streams, " << blob.size() << " bytes packed, " << unpacked << " unpacked\n";
  return 0;
}
