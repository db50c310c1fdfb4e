/*
 * Encodes the whole value to text before the target is written, so a value that cannot be encoded
 * leaves an existing file unchanged.
 */
#include "base/base.json_file.hpp"

namespace varnelo {

Result<std::string> pretty_json(const ordered_json& value) {
  try {
    // Throws when a string in the value is not valid UTF-8.
    return value.dump(2);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
}

Status write_json_file(const fs::path& path, const ordered_json& value) {
  if (path.has_parent_path()) {
    VN_TRY(ensure_dir(path.parent_path()));
  }
  auto text = pretty_json(value);
  if (!text) return fail("JSON encode failed: " + text.error());
  return atomic_write(path, *text);
}

}  // namespace varnelo
