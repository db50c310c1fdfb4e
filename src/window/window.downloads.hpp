#pragma once
// Files the page downloads (backups and exports made as object URLs) land in the
// user's Downloads folder under a clean name that never replaces another file, readable
// by its owner only.
#include <webkit2/webkit2.h>

#include <string_view>

#include "base/base.files.hpp"

namespace varnelo {

// The suggested name made safe: no folders, no control or reserved characters, no
// leading dots, at most 200 bytes; "descarga" when nothing is left.
std::string sanitized_download_name(std::string_view suggested);

// `dir`/name, or "name (2).ext", "name (3).ext"… for the first that does not exist.
fs::path unique_download_path(const fs::path& dir, std::string_view suggested);

// The Downloads folder (XDG), else ~/Downloads.
fs::path downloads_folder();

// Handles every download of `context`; when one ends, `view` gets the DOM event
// "varnelo:download" with {path} or {error} as detail.
void route_downloads(WebKitWebContext* context, WebKitWebView* view);

}  // namespace varnelo
