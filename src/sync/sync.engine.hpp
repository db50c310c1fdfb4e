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

// The conflicts, and a download whose bytes are not the ones the server's state names.
inline constexpr std::string_view kConflictNeverSynced =
    "Conflicto: el servidor tiene datos que este equipo nunca ha sincronizado. Descarga primero, "
    "o usa «Forzar» para subir los de este equipo.";
inline constexpr std::string_view kConflictRemoteChanged =
    "Conflicto: el servidor tiene cambios más recientes. Descarga primero, o usa «Forzar» para "
    "subir los de este equipo.";
inline constexpr std::string_view kConflictBothChanged =
    "Conflicto: han cambiado tanto este equipo como el servidor. Usa «Forzar» con la copia que "
    "quieras conservar (las dos se guardan en la carpeta sync/conflicts del proyecto).";
inline constexpr std::string_view kConflictLocalChanged =
    "Conflicto: este equipo tiene cambios sin subir. Súbelos primero, o usa «Forzar» para "
    "descargar la copia del servidor.";
inline constexpr std::string_view kDownloadMismatch =
    "La copia del servidor no es la que su estado indica (otro dispositivo no terminó de "
    "subirla): súbela de nuevo desde ese dispositivo, o usa «Forzar» para descargarla tal como "
    "está.";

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
// With `local_digest` other than the state's, the file also keeps it as "localSha256": the
// bytes the sync left locally differ from the server's (this installation's credentials).
std::optional<SyncState> read_state_file(const fs::path& path);
std::string read_settled_digest(const fs::path& path);
Status write_state_file(const fs::path& path, const SyncState& state,
                        std::string_view local_digest = {});

// After the page put this installation's credentials back into a download and wrote the
// folder: the local state that names `sha256` records `local_sha256` as the bytes it left.
Status settle_local_state(const std::string& project_path, std::string_view sha256,
                          std::string_view local_sha256);

// The remote layout of a run.
struct RemoteLayout {
  std::string root, project, sync, state, lock, database;
};
RemoteLayout remote_layout(std::string_view base_url, std::string_view slug);

// http: only to this machine, https: anywhere.
bool allowed_webdav_url(std::string_view url);

}  // namespace varnelo
