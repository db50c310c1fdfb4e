#pragma once
// The records of a WebDAV sync run: the state and lock kept on the server and on disk, the
// command's argument record and its answer, with their strict readers and encoders.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/base.base64.hpp"
#include "base/base.json_file.hpp"
#include "base/base.result.hpp"

namespace varnelo {

// One synchronised version of a project database.
struct SyncState {
  std::uint32_t version = 1;
  std::int64_t last_modified = 0;
  std::string sha256;
  std::string client_id;
  bool operator==(const SyncState&) const = default;
};

// The engine's remote lock.
struct SyncLock {
  std::uint32_t version = 1;
  std::string client_id;
  std::int64_t created_at = 0;
  std::int64_t expires_at = 0;
};

// A JSON object with the four keys of the right types (others skipped, none twice), or an
// array of the four values in field order. Anything else is no record.
std::optional<SyncState> read_sync_state(std::string_view text);
std::optional<SyncLock> read_sync_lock(std::string_view text);

// Compact JSON in field order (the server's copies).
std::string compact_json(const SyncState& state);
std::string compact_json(const SyncLock& lock);
// Field order (the local state file is written pretty from it).
ordered_json to_ordered_json(const SyncState& state);

struct WebDavSyncArgs {
  std::string mode;
  std::string url;
  std::string user;
  std::string pass;
  std::string slug;
  std::string project_path;
  std::string client_id;
  bool force = false;
  // The decoded database: the Base64 text is checked and decoded while the record is read.
  Bytes local_db;
  // The decoder's description when `localDbBase64` was not standard Base64.
  std::optional<std::string> local_db_error;
};

// Reads the invocation arguments text ({"args": record}) field by field, so a key given
// twice is seen. The error is the whole rejection text, "invalid args `args` for command
// `webdav_sync`: {}".
Result<WebDavSyncArgs> decode_webdav_sync_args(std::string&& invoke_args_text);

struct ConflictPaths {
  std::optional<std::string> local_copy;
  std::optional<std::string> remote_copy;
};

struct WebDavSyncResponse {
  bool success = false;
  std::optional<std::string> error;
  bool conflict = false;
  std::optional<SyncState> remote_state;
  std::optional<SyncState> local_state;
  std::optional<ConflictPaths> conflict_paths;
  std::optional<Bytes> db;  // sent as dbBase64
  std::optional<bool> applied;
  // Whether the server's WebDAV locks kept other devices out (false: it has none, and the
  // lock was only the claim in lock.json); null when the run ended before the lock.
  std::optional<bool> server_locks;
};

// Compact JSON, all nine keys in order, nulls kept; the states' keys in alphabetical order.
std::string encode_response(const WebDavSyncResponse& response);

// A canonical UUID in lower case (8-4-4-4-12 hexadecimal digits).
bool is_canonical_uuid(std::string_view text);

}  // namespace varnelo
