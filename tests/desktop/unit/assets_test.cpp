/*
 * Looks up embedded web files by request path, unpacks them and compares the bytes with the files
 * on disk they were made from. A lookup gives an AssetEntry, whose offset and packed size tell
 * unpack_asset which part of the bundle's blob to inflate. Most tests use the small
 * kUnitTestAssets bundle, which must match the folder in kSourceDir; the last one goes through
 * kWebAssets. find_asset falls back to other keys and at last to the index page, while
 * find_asset_key matches exactly, so checks for absence need the latter.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "app/app.assets.hpp"
#include "base/base.files.hpp"

namespace varnelo {
// Declared outside the unnamed namespace: inside it the name would be local to this source and
// would not link to the bundle.
extern const AssetBundle kUnitTestAssets;
namespace {

const fs::path kSourceDir = VARNELO_UNIT_BUNDLE_DIR;

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Uses EXPECT and a plain return because ASSERT works only in functions returning void. A null
// entry is recorded as a failure and gives empty text, so the test goes on.
std::string unpacked(const AssetBundle& bundle, const AssetEntry* e) {
  EXPECT_NE(e, nullptr);
  if (!e) return {};
  auto bytes = unpack_asset(bundle, *e);
  EXPECT_TRUE(bytes.ok()) << bytes.error();
  return bytes ? text_of(*bytes) : std::string();
}

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as empty text, just
// like an empty file.
std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Builds a source expression as a Content-Security-Policy writes it, single quotes included. The
// hash covers the exact script body, so one added space gives another value.
std::string csp_hash(const std::string& body) {
  unsigned char digest[32];
  unsigned int len = 0;
  EVP_Digest(body.data(), body.size(), digest, &len, EVP_sha256(), nullptr);
  return "'sha256-" + base64_encode(digest, len) + "'";
}

TEST(AssetLookup, FindsEachRequestPathWithItsFallbacks) {
  struct Case {
    const char* request;
    const char* key;
  };
  // The rows reach their key by different ways: adding ".html", adding "/index.html", dropping a
  // closing slash, or decoding percent signs (%C3%B1 is ñ in UTF-8). %FF decodes to invalid UTF-8
  // and %zz is not hexadecimal, so both end at the index page, as an unknown path does.
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/apps/channel_manager", "/apps/channel_manager.html"},
      {"/site-runtime/", "/site-runtime/index.html"},
      {"/site-runtime", "/site-runtime/index.html"},
      {"/assets/one.js/", "/assets/one.js"},
      {"/a%20b.txt", "/a b.txt"},
      {"/%C3%B1.txt", "/ñ.txt"},
      {"/%c3%b1.txt", "/ñ.txt"},
      {"/no/such/file.png", "/index.html"},
      {"/%FF.txt", "/index.html"},
      {"/%zz", "/index.html"},
      {"/../index.html", "/index.html"},
      {"/vendor/engine.wasm", "/vendor/engine.wasm"},
  };
  for (const auto& c : cases) {
    const AssetEntry* e = find_asset(kUnitTestAssets, c.request);
    ASSERT_NE(e, nullptr) << c.request;
    EXPECT_EQ(e->key, c.key) << c.request;
  }
  EXPECT_EQ(find_asset_key(kUnitTestAssets, "/missing"), nullptr);
  // With a count of 0 even the fallback page is absent, and the lookup has to answer null.
  AssetBundle without_boot{kUnitTestAssets.entries, 0, kUnitTestAssets.blob,
                           kUnitTestAssets.blob_size};
  EXPECT_EQ(find_asset(without_boot, "/"), nullptr);
}

// Installers offered to browsers stay out of the table (the build excludes their folder).
constexpr std::string_view kBrowserOnly = "/downloads/varnelo/linux/";

// Equal counts, strictly rising keys and each key found on disk together prove that the table and
// the folder hold the same files, with no key twice.
TEST(AssetBundler, EveryFileUnpacksToItsBytesAndIdenticalFilesShareOneStream) {
  std::map<std::string, std::string> on_disk;
  std::size_t left_out = 0;
  for (auto& f : fs::recursive_directory_iterator(kSourceDir))
    if (f.is_regular_file()) {
      std::string key = "/";
      // generic_string gives forward slashes, so the result has the form of a request path.
      key += fs::relative(f.path(), kSourceDir).generic_string();
      if (key.starts_with(kBrowserOnly)) {
        EXPECT_EQ(find_asset_key(kUnitTestAssets, key), nullptr) << key;
        ++left_out;
        continue;
      }
      on_disk[key] = file_text(f.path());
    }
  // Proves that the exclusion above was really exercised: with no file in that folder the check
  // inside the branch would pass unrun.
  EXPECT_EQ(left_out, 1u);
  ASSERT_EQ(kUnitTestAssets.count, on_disk.size());

  std::map<std::uint32_t, std::string> stream_content;
  std::set<std::string> distinct;
  for (std::size_t i = 0; i < kUnitTestAssets.count; ++i) {
    const AssetEntry& e = kUnitTestAssets.entries[i];
    if (i > 0) {
      EXPECT_LT(kUnitTestAssets.entries[i - 1].key, e.key) << "keys sorted";
    }
    ASSERT_TRUE(on_disk.count(std::string(e.key))) << e.key;
    std::string bytes = unpacked(kUnitTestAssets, &e);
    EXPECT_EQ(bytes, on_disk[std::string(e.key)]) << e.key;
    // emplace keeps the first content stored for an offset. When a later entry has the same
    // offset, fresh is false and its bytes must equal those.
    auto [it, fresh] = stream_content.emplace(e.offset, bytes);
    if (!fresh) {
      EXPECT_EQ(it->second, bytes) << "a shared stream holds one content";
    }
    distinct.insert(bytes);
  }
  // Each offset is known to hold one content, so equal counts mean that no content was stored
  // twice. Three keys with the same picture add one offset and one content.
  EXPECT_EQ(stream_content.size(), distinct.size()) << "one stream per distinct file";

  auto offset = [](const char* key) { return find_asset_key(kUnitTestAssets, key)->offset; };
  EXPECT_EQ(offset("/icons/icon-512.png"), offset("/icons/pwa-512.png"));
  EXPECT_EQ(offset("/icons/icon-512.png"), offset("/icons/icon-512-maskable.png"));
  EXPECT_EQ(offset("/icons/icon-192.png"), offset("/icons/pwa-192.png"));
  EXPECT_NE(offset("/icons/icon-192.png"), offset("/icons/icon-512.png"));

  EXPECT_EQ(unpacked(kUnitTestAssets, find_asset(kUnitTestAssets, "/")),
            unpacked(kUnitTestAssets, find_asset(kUnitTestAssets, "/index.html")));
  EXPECT_EQ(unpacked(kUnitTestAssets, find_asset_key(kUnitTestAssets, "/assets/one.js")).size(),
            1u);
  EXPECT_EQ(
      unpacked(kUnitTestAssets, find_asset_key(kUnitTestAssets, "/downloads/varnelo/mac/.gitkeep")),
      "");
}

TEST(AssetBundler, HashesInlineScriptsOfPagesOnly) {
  const AssetEntry* page = find_asset_key(kUnitTestAssets, "/index.html");
  // Two distinct inline bodies (one repeated); the script with src is not hashed.
  EXPECT_EQ(page->script_hashes,
            csp_hash("console.log(\"boot\");") + " " + csp_hash("import \"/assets/a.js\";"));
  EXPECT_EQ(find_asset_key(kUnitTestAssets, "/assets/one.js")->script_hashes, "");
  std::string csp = content_security_policy(page->script_hashes);
  EXPECT_NE(
      csp.find("script-src 'self' " + std::string(page->script_hashes) + " 'wasm-unsafe-eval'"),
      std::string::npos)
      << csp;
  // "wasm-" is 5 characters long, so the first "unsafe-eval'" must be the tail of
  // 'wasm-unsafe-eval'. A bare 'unsafe-eval' ahead of it would move the first match.
  EXPECT_EQ(csp.find("unsafe-eval'"), csp.find("wasm-unsafe-eval'") + 5);
  EXPECT_EQ(csp.find("script-src 'self' 'unsafe-inline'"), std::string::npos);
  EXPECT_NE(csp.find("worker-src 'self' blob:"), std::string::npos);
}

TEST(AssetBundler, DamagedStreamIsAnErrorNotACrash) {
  const AssetEntry* e = find_asset_key(kUnitTestAssets, "/icons/icon-512.png");
  Bytes blob(kUnitTestAssets.blob, kUnitTestAssets.blob + kUnitTestAssets.blob_size);
  // XOR with a nonzero value changes each byte of this one stream. It works on a copy, as the
  // bundle's own blob is constant.
  for (std::size_t i = e->offset; i < e->offset + e->packed_size; ++i) blob[i] ^= 0x5a;
  AssetBundle damaged{kUnitTestAssets.entries, kUnitTestAssets.count, blob.data(), blob.size()};
  auto out = unpack_asset(damaged, *e);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(), "Asset /icons/icon-512.png is damaged");
  // A stream starting right at the end of the blob has no bytes left to read, so the bounds must
  // refuse it.
  AssetEntry beyond = *e;
  beyond.offset = static_cast<std::uint32_t>(kUnitTestAssets.blob_size);
  EXPECT_FALSE(unpack_asset(kUnitTestAssets, beyond).ok());
}

TEST(AssetContentType, ByKind) {
  struct Case {
    const char* key;
    const char* type;
  };
  // The extension is matched without regard to case (".CSS"). "/.js" is a bare dot name and "/js"
  // has no dot, so neither counts as a script, while "/_headers" is known by its name.
  const Case cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-KwP_8mfZ.js", "text/javascript; charset=utf-8"},
      {"/assets/index.CSS", "text/css; charset=utf-8"},
      {"/vendor/sql/sql-wasm.wasm", "application/wasm"},
      {"/version.json", "application/json"},
      {"/manifest.webmanifest", "application/manifest+json"},
      {"/favicon.svg", "image/svg+xml"},
      {"/icons/icon-192.png", "image/png"},
      {"/favicon.ico", "image/x-icon"},
      {"/mock_airbnb.ics", "text/calendar; charset=utf-8"},
      {"/tesseract/spa.traineddata", "application/octet-stream"},
      {"/_headers", "text/plain; charset=utf-8"},
      {"/downloads/varnelo/mac/.gitkeep", "application/octet-stream"},
      {"/.js", "application/octet-stream"},
      {"/js", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(asset_content_type(c.key), c.type) << c.key;
}

TEST(EmbeddedWebAssets, ServeTheBootPageAndTheOcrLanguageData) {
  const AssetEntry* boot = find_asset(kWebAssets, "/");
  ASSERT_NE(boot, nullptr);
  EXPECT_EQ(boot->key, "/index.html");
  for (const char* lang : {"spa", "eng"}) {
    std::string key = std::string("/tesseract/") + lang + ".traineddata";
    const AssetEntry* e = find_asset_key(kWebAssets, key);
    ASSERT_NE(e, nullptr) << key;
    EXPECT_EQ(unpacked(kWebAssets, e),
              file_text(fs::path(VARNELO_TESSDATA_DIR) / (std::string(lang) + ".traineddata")));
  }
  for (std::size_t i = 0; i < kWebAssets.count; ++i) {
    std::string_view key = kWebAssets.entries[i].key;
    EXPECT_FALSE(key.starts_with(kBrowserOnly)) << key;
    // The length test comes first: for a shorter key, size() - 5 would wrap around and substr
    // would throw.
    if (key.size() > 5 && key.substr(key.size() - 5) == ".wasm") {
      EXPECT_EQ(asset_content_type(key), "application/wasm");
    }
  }
}

}  // namespace
}  // namespace varnelo
