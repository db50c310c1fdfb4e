/*
 * Turns suggested download names into bare file names of at most 200 bytes of valid UTF-8, then
 * picks a path in the folder that nothing occupies yet.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "window/window.downloads.hpp"

namespace varnelo {
namespace {

TEST(DownloadNames, AreCleanBareNames) {
  struct Case {
    std::string suggested;
    std::string name;
  };
  // The long name keeps its extension: 193 + 7 bytes make 200. In the last row each 0xC3 opens a
  // two-byte character, but only the final one is completed.
  const Case cases[] = {
      {"backup_20250101_101010.varnelo", "backup_20250101_101010.varnelo"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\win.ini", "win.ini"},
      {"a\nb\tc.json", "abc.json"},
      {"what?<is>:\"this\"|*.csv", "what__is___this___.csv"},
      {"...", "descarga"},
      {"", "descarga"},
      {" . hidden . ", "hidden"},
      {"informe año.json", "informe año.json"},
      {std::string(300, 'x') + ".sqlite", std::string(193, 'x') + ".sqlite"},
      {std::string(150, 'x') + std::string(60, '\xc3') + "\xb1" + ".zip",
       ""},  // checked below: stays valid UTF-8
  };
  for (const auto& c : cases) {
    std::string got = sanitized_download_name(c.suggested);
    EXPECT_LE(got.size(), 200u);
    EXPECT_TRUE(g_utf8_validate(got.data(), static_cast<gssize>(got.size()), nullptr)) << got;
    if (!c.name.empty()) {
      EXPECT_EQ(got, c.name) << c.suggested;
    }
  }
}

TEST(DownloadNames, NeverReplaceAFile) {
  char pattern[] = "/tmp/varnelo-dl-XXXXXX";
  fs::path dir(mkdtemp(pattern));
  EXPECT_EQ(unique_download_path(dir, "varnelo_data_1.json"), dir / "varnelo_data_1.json");
  // The temporary stream closes at the end of the statement, so the file exists before the next
  // lookup.
  std::ofstream(dir / "varnelo_data_1.json") << "x";
  std::ofstream(dir / "varnelo_data_1 (2).json") << "x";
  EXPECT_EQ(unique_download_path(dir, "varnelo_data_1.json"), dir / "varnelo_data_1 (3).json");
  fs::create_directory(dir / "db");
  EXPECT_EQ(unique_download_path(dir, "db"), dir / "db (2)");
  // An existence test that follows the link would call this name free, yet it is taken.
  fs::create_symlink("/nonexistent", dir / "link.txt");
  EXPECT_EQ(unique_download_path(dir, "link.txt"), dir / "link (2).txt");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace varnelo
