#pragma once
// Pretty JSON files: two-space indentation, ": " between key and value, keys in the
// order the value holds them, no trailing line break.
#include <nlohmann/json.hpp>

#include "base/base.files.hpp"

namespace varnelo {

using ordered_json = nlohmann::ordered_json;

Result<std::string> pretty_json(const ordered_json& value);

// Writes the value as a pretty JSON file (atomically), creating the parent folders first.
// "Failed creating dir {}: {}", "JSON encode failed: {}", or the atomic write's texts.
Status write_json_file(const fs::path& path, const ordered_json& value);

}  // namespace varnelo
