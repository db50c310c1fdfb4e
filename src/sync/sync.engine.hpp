#pragma once
// The native sync engine: one run brings a project folder's db.sqlite and its copy on a
// WebDAV server into line, in the direction asked, under the server-side lock, keeping
// backups and conflict copies in the folder's sync/.
#include <functional>
#include <optional>
#include <string>

#include "base/base.files.hpp"
#include "sync/sync.records.hpp"
#include "sync/sync.transport.hpp"

namespace varnelo {

struct SyncEngineOptions {
  // Milliseconds since the Unix epoch; empty: the system clock.
  std::function<long long()> now;
  TransportLimits limits;
  // Where a run says what it could not make safe (a server without ETags); empty: GLib's log.
  std::function<void(const std::string&)> log;
};

inline constexpr std::int64_t kLockTtlMs = 120'000;
// Clocks of working devices differ by seconds: a lock may lie this far beyond its lifetime
// before it is taken for one written by a wrong clock (and so stale).
inline constexpr std::int64_t kClockSkewMs = 30'000;

// A conditional write was refused (412): another device wrote first.
inline constexpr std::string_view kAnotherDeviceSyncing =
    "Otro dispositivo está sincronizando este proyecto: vuelve a intentarlo en un momento.";

// One run: an answer, or the text that rejects the command (folders that cannot be made,
// a lock that cannot be written).
Result<WebDavSyncResponse> run_webdav_sync(WebDavSyncArgs&& args, const SyncEngineOptions& options);

// The command: the invocation arguments text ({"args": record}) read, run and answered as
// compact JSON; the error is the rejection text.
Result<std::string> webdav_sync_command(std::string&& invoke_args_text,
                                        const SyncEngineOptions& options = {});

// Local side: the digest of the bytes (64 lower-case hexadecimal digits); the local state
// file (none when missing, unreadable or not a record); its writer (pretty JSON, atomic).
std::string sha256_hex(const std::uint8_t* data, std::size_t size);
inline std::string sha256_hex(const Bytes& bytes) { return sha256_hex(bytes.data(), bytes.size()); }
std::optional<SyncState> read_state_file(const fs::path& path);
Status write_state_file(const fs::path& path, const SyncState& state);

// The remote layout of a run.
struct RemoteLayout {
  std::string root, project, sync, state, lock, database;
};
RemoteLayout remote_layout(std::string_view base_url, std::string_view slug);

// http: only to this machine, https: anywhere.
bool allowed_webdav_url(std::string_view url);

}  // namespace varnelo
