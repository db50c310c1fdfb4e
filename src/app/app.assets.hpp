#pragma once
// Serving the embedded web application: which table entry answers a request path,
// with what content type and policy, and its unpacked bytes.
#include <string>
#include <string_view>

#include "app/app.asset_table.hpp"
#include "base/base.base64.hpp"
#include "base/base.result.hpp"

namespace varnelo {

// The table of the web application (generated; the fixture page until a web build exists).
extern const AssetBundle kWebAssets;

// Exact key lookup; nullptr when absent.
const AssetEntry* find_asset_key(const AssetBundle& bundle, std::string_view key);

// The entry serving a request path: the path itself, then with ".html", then
// "/index.html" below it, then the boot page. nullptr only when the table has no
// boot page.
const AssetEntry* find_asset(const AssetBundle& bundle, std::string_view request_path);

// Unpacks one entry whole. Fails only on a damaged table.
Result<Bytes> unpack_asset(const AssetBundle& bundle, const AssetEntry& entry);

// The Content-Type to send for a key (by its extension).
std::string_view asset_content_type(std::string_view key);

// The Content-Security-Policy sent with every response; `script_hashes` are the
// entry's inline-script hashes ("" for none).
std::string content_security_policy(std::string_view script_hashes);

}  // namespace varnelo
