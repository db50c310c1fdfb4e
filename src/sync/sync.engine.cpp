#include "sync/sync.engine.hpp"

#include <fcntl.h>
#include <glib.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <future>
#include <thread>

#include "sync/sync.address.hpp"

namespace varnelo {
namespace {

std::string trim(std::string_view s) {
  auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

bool valid_slug(std::string_view slug) {
  if (slug.empty() || slug.size() > 60) return false;
  return std::all_of(slug.begin(), slug.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// The first eight hexadecimal digits of a digest text as written (case kept).
std::string short_digest(std::string_view digest) {
  std::string out;
  for (char c : digest) {
    if (out.size() == 8) break;
    if (std::isxdigit(static_cast<unsigned char>(c))) out += c;
  }
  return out;
}

bool is_link_entry(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Everything one run works with.
struct Run {
  Run(WebDavSyncArgs&& a, const SyncEngineOptions& o, std::string authorization)
      : args(std::move(a)), options(o), client(std::move(authorization), o.limits) {}
  WebDavSyncArgs args;
  const SyncEngineOptions& options;
  DavClient client;
  RemoteLayout remote;
  fs::path folder, sync_dir, backups, conflicts, state_file, database;
  std::optional<SyncState> local;  // L
  std::string settled;  // the digest of the local bytes as the last sync left them, when not L's
  std::optional<SyncState> remote_state;  // R
  long long started = 0;                  // M
  std::string digest;                     // D
  // The remote state as read (its bytes, or none on 404) and its strong ETag, if any.
  std::optional<Bytes> state_bytes;
  std::string state_etag;
  std::string lock_etag;     // of the lock this run wrote
  std::string lock_token;    // of the server's lock this run holds
  bool server_locks = true;  // the server keeps WebDAV locks

  long long now() const { return options.now ? options.now() : now_millis(); }
  void log(const std::string& line) const {
    if (options.log)
      options.log(line);
    else
      g_message("%s", line.c_str());
  }
};

WebDavSyncResponse failure(std::string error, std::optional<SyncState> remote = std::nullopt,
                           std::optional<SyncState> local = std::nullopt) {
  WebDavSyncResponse r;
  r.error = std::move(error);
  r.remote_state = std::move(remote);
  r.local_state = std::move(local);
  return r;
}

// db.sqlite is written under the folder's locks, so a save of the window never interleaves.
Status write_database(const fs::path& folder, const Bytes& bytes) {
  auto lock = lock_folder(folder);
  auto across = lock_folder_across_processes(folder);
  if (!across) return across.take_error();
  return atomic_write(folder / "db.sqlite", bytes);
}

std::string copy_name(const char* kind, long long m, std::string_view digest) {
  return std::string(kind) + "-" + std::to_string(m) + "-" + short_digest(digest) + ".sqlite";
}

enum class Acquired { held, taken };

// How long the server keeps the lock of a run that died.
constexpr long kServerLockSeconds = kLockTtlMs / 1000;

// Exclusion is the server's WebDAV lock on lock.json (RFC 4918, class 2): of two devices only
// one gets it, and every write of lock.json carries its token. The record in lock.json stays
// as the claim other installations read; on a server without locks it is all there is (said
// once in the log), taken with a conditional PUT: "If-None-Match: *" when there was none,
// "If-Match" with the ETag of the one read when it is replaced.
// The token of the server's lock is kept in the folder while it is held, so a run cut off
// (the process ended) leaves the next run from this folder a way to take its lock over.
fs::path token_file(const Run& run) { return run.sync_dir / "server-lock"; }

std::string remembered_token(const Run& run) {
  auto text = read_utf8_file(token_file(run), 4096);
  if (!text) return {};
  // the lock URL, a newline, the token
  const auto newline = text->find('\n');
  if (newline == std::string::npos || text->substr(0, newline) != run.remote.lock) return {};
  return text->substr(newline + 1);
}

// Written plainly, without waiting for the disk: it must be there at once, and a lost one
// costs only the wait until the server lets the lock go.
void remember_token(const Run& run) {
  const std::string text = run.remote.lock + "\n" + run.lock_token;
  const int fd = ::open(token_file(run).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

void forget_token(const Run& run) {
  std::error_code ec;
  fs::remove(token_file(run), ec);
}

// Whether the server keeps WebDAV locks: class 2 among the compliance classes its OPTIONS
// names for the sync collection. Unknown (no answer, no DAV header): its LOCK answer tells.
std::optional<bool> server_offers_locks(Run& run) {
  auto classes = run.client.compliance(run.remote.sync + "/");
  if (!classes || classes->empty()) return std::nullopt;
  std::string_view rest = *classes;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (item == "2") return true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return false;
}

// The claim another installation wrote in lock.json, when it still stands: written by another
// client id and not past its time (nor further ahead than a lock lives, a wrong clock's).
bool live_claim_of_another(const Run& run, const std::optional<Bytes>& body, long long now) {
  if (!body || body->empty()) return false;
  auto lock =
      read_sync_lock(std::string_view(reinterpret_cast<const char*>(body->data()), body->size()));
  return lock && lock->client_id != run.args.client_id && now < lock->expires_at &&
         lock->expires_at - now <= kLockTtlMs + kClockSkewMs;
}

std::optional<Bytes> read_claim(Run& run) {
  auto body = run.client.get(run.remote.lock);
  if (!body) return std::nullopt;
  return std::move(*body);
}

// A device that has just taken the server's lock writes its claim right after; one that holds
// a lock with no claim standing, this long after it was seen, has gone.
constexpr auto kClaimGrace = std::chrono::milliseconds(1500);

// The server's lock is held by someone (423). This installation's own (its token kept in the
// folder, or the server names it as owner) is taken back at once. A lock whose claim is
// absent, this installation's own or past its time was left by a run that was cut off (a
// server such as lighttpd with a lock database never lets it go): it is released with its
// token and taken again. A lock under another's standing claim is theirs.
Result<Acquired> take_over_server_lock(Run& run) {
  std::string own = remembered_token(run);
  if (own.empty()) own = run.client.lock_owned_by(run.remote.lock, run.args.client_id);
  if (!own.empty() && run.client.refresh_lock(run.remote.lock, own, kServerLockSeconds)) {
    run.lock_token = std::move(own);
    remember_token(run);
    return Acquired::held;
  }
  auto claim = read_claim(run);
  if (live_claim_of_another(run, claim, run.now())) return Acquired::taken;
  std::this_thread::sleep_for(kClaimGrace);
  auto again = read_claim(run);
  if (again != claim && live_claim_of_another(run, again, run.now())) return Acquired::taken;
  std::vector<std::string> tokens;
  if (!own.empty()) tokens.push_back(own);
  for (auto& lock : run.client.active_locks(run.remote.lock))
    tokens.push_back(std::move(lock.token));
  for (const auto& token : tokens) (void)run.client.unlock(run.remote.lock, token);
  run.log("WebDAV: se liberó un bloqueo de lock.json que nadie reclamaba");
  auto token = run.client.lock(run.remote.lock, kServerLockSeconds, run.args.client_id);
  if (!token) {
    if (run.client.last_status() == 423) return Acquired::taken;
    return token.take_error();
  }
  run.lock_token = std::move(*token);
  remember_token(run);
  return Acquired::held;
}

Result<Acquired> acquire_lock(Run& run) {
  const std::optional<bool> offered = server_offers_locks(run);
  run.server_locks = offered.value_or(true);
  if (run.server_locks) {
    auto token = run.client.lock(run.remote.lock, kServerLockSeconds, run.args.client_id);
    if (token) {
      run.lock_token = std::move(*token);
      remember_token(run);
    } else {
      const long status = run.client.last_status();
      // A server that names class 2 and fails a LOCK has a fault of its own; one that did not
      // name it and refuses the method has no locks.
      const bool no_locks = status == 400 || status == 405 || status == 501 ||
                            (status == 500 && !offered.value_or(false));
      if (status == 423) {
        VN_TRY_ASSIGN(Acquired got, take_over_server_lock(run));
        if (got == Acquired::taken) return Acquired::taken;
      } else if (!no_locks) {
        return token.take_error();
      } else {
        run.server_locks = false;
      }
    }
  }
  if (!run.server_locks)
    run.log(
        "WebDAV: el servidor no ofrece bloqueos (LOCK); el bloqueo de lock.json solo sirve "
        "de aviso a los demás dispositivos");
  const long long now = run.now();
  auto body = run.client.get(run.remote.lock);
  Precondition take =
      run.lock_token.empty() ? Precondition::absent() : Precondition::holding(run.lock_token);
  if (body && !body->empty()) {
    if (live_claim_of_another(run, *body, now)) {
      if (!run.lock_token.empty()) (void)run.client.unlock(run.remote.lock, run.lock_token);
      run.lock_token.clear();
      forget_token(run);
      return Acquired::taken;
    }
    if (!run.lock_token.empty()) {
      // held: the token is the condition
    } else if (run.client.last_etag().empty()) {
      run.log(
          "WebDAV: el servidor no da ETag de lock.json; el bloqueo se toma sin condición "
          "y solo sirve de aviso a los demás dispositivos");
      take = Precondition::unconditional();
    } else {
      take = Precondition::matching(run.client.last_etag());
    }
  } else if (body && run.lock_token.empty()) {
    take = run.client.last_etag().empty() ? Precondition::unconditional()
                                          : Precondition::matching(run.client.last_etag());
  }
  SyncLock mine{1, run.args.client_id, now, now + kLockTtlMs};
  std::string text;
  try {
    text = compact_json(mine);
  } catch (const std::exception& e) {
    if (!run.lock_token.empty()) (void)run.client.unlock(run.remote.lock, run.lock_token);
    return fail(std::string("Lock encode failed: ") + e.what());
  }
  auto put = run.client.put(run.remote.lock, std::string_view(text), "application/json", take);
  if (!put) {
    const long status = run.client.last_status();
    if (!run.lock_token.empty()) (void)run.client.unlock(run.remote.lock, run.lock_token);
    run.lock_token.clear();
    forget_token(run);
    if (status == 412 || status == 423) return Acquired::taken;
    return put.take_error();
  }
  run.lock_etag = run.client.last_etag();
  return Acquired::held;
}

// The claim goes while the lock is still held, so no one who takes the lock next reads it;
// a server that refuses a DELETE under the token (Apache: 424) gets the claim emptied.
// Without server locks the claim goes only if it is still the one this run wrote.
void release_lock(Run& run) {
  // the release never changes the answer
  if (!run.lock_token.empty()) {
    const Precondition held = Precondition::holding(run.lock_token);
    if (!run.client.remove(run.remote.lock, held))
      (void)run.client.put(run.remote.lock, std::string_view(), "application/json", held);
    // rclone keeps the lock of a deleted file. A lock the server did not let go (it went
    // away mid-run) keeps its token in the folder, for the next run to take it over.
    const bool unlocked = run.client.unlock(run.remote.lock, run.lock_token).ok();
    const long status = run.client.last_status();
    // 409: the server names no such lock there any more (it went with the file)
    if (unlocked || status == 404 || status == 409 || status == 412) forget_token(run);
    run.lock_token.clear();
    return;
  }
  const Precondition mine =
      run.lock_etag.empty() ? Precondition::unconditional() : Precondition::matching(run.lock_etag);
  (void)run.client.remove(run.remote.lock, mine);
}

// A refusal that is the server's or another device's, or the connection that went.
std::string lost_or_taken(const Run& run) {
  return std::string(run.client.last_status() == 0 ? kConnectionLost : kAnotherDeviceSyncing);
}

// Right before db.sqlite is replaced: the lock is still this run's, for the server's whole
// lock time again (a long upload may have outlived it).
Status still_holding(Run& run) {
  if (run.lock_token.empty()) return ok_status();
  if (run.client.refresh_lock(run.remote.lock, run.lock_token, kServerLockSeconds))
    return ok_status();
  return fail(lost_or_taken(run));
}

// After the MOVE: db.sqlite on the server is the file this run sent. The same size and the
// same strong ETag as the temporary file had tell it; without them, its bytes are read back.
Status server_holds_upload(Run& run, const std::string& temp_etag) {
  auto info = run.client.head(run.remote.database);
  if (!info) return fail(lost_or_taken(run));
  if (info->size >= 0 && static_cast<std::size_t>(info->size) != run.args.local_db.size())
    return fail(std::string(kAnotherDeviceSyncing));
  if (!temp_etag.empty() && info->etag == temp_etag) return ok_status();
  std::string digest;
  auto bytes = run.client.get(run.remote.database, &digest);
  if (!bytes) return fail(lost_or_taken(run));
  if (digest != run.digest) return fail(std::string(kAnotherDeviceSyncing));
  return ok_status();
}

// Whatever an upload of this installation cut off in an earlier run left behind: every name
// that begins with its temporary prefix (a server may add to it, as nginx after a full disk).
void remove_own_leftovers(Run& run) {
  auto names = run.client.list(run.remote.project + "/");
  if (!names) return;
  const std::string prefix = "db.sqlite.uploading." + run.args.client_id + ".";
  for (const auto& name : *names) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    (void)run.client.remove(join_base(run.remote.project, encode_segment(name)));
  }
}

// A local state file a killed run was writing is never finished: its temporary goes.
void remove_unfinished_state_files(const Run& run) {
  std::error_code ec;
  for (fs::directory_iterator it(run.sync_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (is_atomic_write_temp(name, "state.json")) fs::remove(it->path(), ec);
  }
}

// The local bytes are the ones the last sync left: the state's, or those the page settled
// on after it (this installation's own credentials put back).
bool local_unchanged(const Run& run) {
  return run.digest == run.local->sha256 || (!run.settled.empty() && run.digest == run.settled);
}

WebDavSyncResponse adopt_remote(Run& run) {
  // its failure changes nothing
  (void)write_state_file(run.state_file, *run.remote_state, run.digest);
  WebDavSyncResponse r;
  r.success = true;
  r.applied = false;
  r.remote_state = run.remote_state;
  r.local_state = run.remote_state;
  return r;
}

enum class ConflictKind { A, B, C, D };

WebDavSyncResponse keep_conflict(Run& run, ConflictKind kind) {
  const bool local_copy = kind != ConflictKind::B;
  const bool remote_copy = kind != ConflictKind::D;
  std::optional<SyncState> local = kind == ConflictKind::A ? std::nullopt : run.local;
  const fs::path local_path = run.conflicts / copy_name("local", run.started, run.digest);
  const fs::path remote_path =
      run.conflicts /
      copy_name("remote", run.started, run.remote_state ? run.remote_state->sha256 : "");
  if (local_copy) {
    auto wrote = atomic_write(local_path, run.args.local_db);
    if (!wrote)
      return failure(
          "No se pudo guardar la copia de conflicto en la carpeta del proyecto: " + wrote.error(),
          run.remote_state, local);
  }
  if (remote_copy) {
    auto bytes = run.client.get(run.remote.database);
    if (bytes) (void)atomic_write(remote_path, *bytes);
  }
  WebDavSyncResponse r;
  switch (kind) {
    case ConflictKind::A:
      r.error = std::string(kConflictNeverSynced);
      break;
    case ConflictKind::B:
      r.error = std::string(kConflictRemoteChanged);
      break;
    case ConflictKind::C:
      r.error = std::string(kConflictBothChanged);
      break;
    case ConflictKind::D:
      r.error = std::string(kConflictLocalChanged);
      break;
  }
  r.conflict = true;
  r.remote_state = run.remote_state;
  r.local_state = local;
  ConflictPaths paths;
  if (local_copy) paths.local_copy = path_text(local_path);
  if (remote_copy) paths.remote_copy = path_text(remote_path);
  r.conflict_paths = std::move(paths);
  return r;
}

Result<WebDavSyncResponse> upload(Run& run) {
  const auto& R = run.remote_state;
  const auto& L = run.local;
  // The state was read before the lock: a device that finished in between has changed it,
  // and this run's decision no longer holds.
  auto again = run.client.get(run.remote.state);
  if (!again && again.error() != kNotFound) return failure(again.error(), R, L);
  const bool unchanged = again ? run.state_bytes && *again == *run.state_bytes : !run.state_bytes;
  if (!unchanged) return failure(std::string(kAnotherDeviceSyncing), R, L);
  run.state_etag = again ? run.client.last_etag() : std::string();
  const std::string temp =
      join_base(run.remote.project,
                "db.sqlite.uploading." + run.args.client_id + "." + std::to_string(run.started));
  // The local copy is written (and synced to disk) while the bytes travel; nothing takes
  // the server's db.sqlite's place until both are done.
  auto writing = std::async(std::launch::async,
                            [&run] { return write_database(run.folder, run.args.local_db); });
  auto put = run.client.put(temp, run.args.local_db, "application/octet-stream");
  auto wrote = writing.get();
  if (!wrote) {
    if (put) (void)run.client.remove(temp);
    return failure("No se pudo escribir db.sqlite en la carpeta del proyecto: " + wrote.error(), R,
                   L);
  }
  if (!put) return failure(put.error(), R, L);
  std::string temp_etag;
  if (auto info = run.client.head(temp);
      info && info->size >= 0 && static_cast<std::size_t>(info->size) == run.args.local_db.size())
    temp_etag = info->etag;
  if (auto held = still_holding(run); !held) {
    (void)run.client.remove(temp);
    return failure(held.error(), R, L);
  }
  auto moved = run.client.move(temp, run.remote.database);
  if (!moved) return failure(moved.error(), R, L);
  // Only a state that names the database there is written.
  if (auto there = server_holds_upload(run, temp_etag); !there) return failure(there.error(), R, L);
  SyncState next{1, run.started, run.digest, run.args.client_id};
  std::string text;
  try {
    text = compact_json(next);
  } catch (const std::exception& e) {
    return fail(std::string("State encode failed: ") + e.what());
  }
  Precondition expected = Precondition::absent();
  if (run.state_bytes) {
    if (run.state_etag.empty()) {
      run.log("WebDAV: el servidor no da ETag de state.json; el estado se escribe sin condición");
      expected = Precondition::unconditional();
    } else {
      expected = Precondition::matching(run.state_etag);
    }
  }
  auto state =
      run.client.put(run.remote.state, std::string_view(text), "application/json", expected);
  if (!state) {
    if (run.client.last_status() == 412) return failure(std::string(kAnotherDeviceSyncing), R, L);
    return failure(state.error(), R, L);
  }
  auto local = write_state_file(run.state_file, next);
  if (!local) return failure(local.error(), next, L);
  WebDavSyncResponse r;
  r.success = true;
  r.applied = true;
  r.remote_state = next;
  r.local_state = next;
  return r;
}

// The state that names the bytes a forced download took as they were: on the server too, so
// every device sees one version again.
std::optional<SyncState> restate_remote(Run& run, const std::string& digest) {
  SyncState next{1, run.started, digest, run.args.client_id};
  Precondition expected = run.state_bytes
                              ? (run.state_etag.empty() ? Precondition::unconditional()
                                                        : Precondition::matching(run.state_etag))
                              : Precondition::absent();
  std::string text;
  try {
    text = compact_json(next);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!run.client.put(run.remote.state, std::string_view(text), "application/json", expected))
    return std::nullopt;
  return next;
}

WebDavSyncResponse download(Run& run) {
  const auto& L = run.local;
  std::optional<SyncState> R = run.remote_state;
  std::string digest;
  auto bytes = run.client.get(run.remote.database, &digest);
  if (!bytes) return failure(bytes.error(), R, L);
  if (digest != R->sha256) {
    // A device that wrote the database and then its state while this run looked: the state
    // read again names these bytes.
    auto again = run.client.get(run.remote.state);
    std::optional<SyncState> now_named;
    if (again) {
      now_named = read_sync_state(
          std::string_view(reinterpret_cast<const char*>(again->data()), again->size()));
      run.state_etag = run.client.last_etag();
      run.state_bytes = std::move(*again);
    }
    if (now_named && now_named->sha256 == digest) {
      R = now_named;
    } else if (run.args.force && has_sqlite_header(*bytes)) {
      R = restate_remote(run, digest);
      if (!R) return failure(std::string(kDownloadMismatch), run.remote_state, L);
    } else {
      return failure(std::string(kDownloadMismatch), run.remote_state, L);
    }
  }
  if (!has_sqlite_header(*bytes))
    return failure(
        "La copia del servidor no es una base de datos válida: sube de nuevo desde el dispositivo "
        "que tenga los datos buenos.",
        R, L);
  auto backup =
      atomic_write(run.backups / copy_name("local", run.started, run.digest), run.args.local_db);
  if (!backup)
    return failure(
        "No se pudo guardar la copia de seguridad en la carpeta del proyecto: " + backup.error(), R,
        L);
  auto wrote = write_database(run.folder, *bytes);
  if (!wrote)
    return failure("No se pudo escribir db.sqlite en la carpeta del proyecto: " + wrote.error(), R,
                   L);
  auto state = write_state_file(run.state_file, *R);
  if (!state) return failure(state.error(), R, L);
  WebDavSyncResponse r;
  r.success = true;
  r.applied = true;
  r.remote_state = R;
  r.local_state = R;
  r.db = std::move(*bytes);
  return r;
}

// Whether the server's db.sqlite, which no state names, holds other bytes than these.
Result<bool> unnamed_database_differs(Run& run) {
  auto info = run.client.head(run.remote.database);
  if (!info) {
    if (run.client.last_status() == 404) return false;
    return fail(info.error());
  }
  if (info->size >= 0 && static_cast<std::size_t>(info->size) != run.args.local_db.size())
    return true;
  std::string digest;
  auto bytes = run.client.get(run.remote.database, &digest);
  if (!bytes) return bytes.error() == kNotFound ? Result<bool>(false) : fail(bytes.error());
  return digest != run.digest;
}

Result<WebDavSyncResponse> decide_and_act(Run& run) {
  const auto& R = run.remote_state;
  const auto& L = run.local;
  const std::string& D = run.digest;
  const bool force = run.args.force;
  // The server already holds exactly these bytes (a run cut after it stored everything):
  // both sides agree, whatever the states said.
  if (R && R->sha256 == D) return adopt_remote(run);
  if (run.args.mode == "up") {
    if (!R) {
      // A database no state names (an upload cut before its state, another writer's) is
      // never overwritten unseen.
      if (force) return upload(run);
      VN_TRY_ASSIGN(bool differs, unnamed_database_differs(run));
      if (!differs) return upload(run);
      return keep_conflict(run, ConflictKind::A);
    }
    if (!L)
      return force ? upload(run) : Result<WebDavSyncResponse>(keep_conflict(run, ConflictKind::A));
    if (R->sha256 != L->sha256) {
      if (force) return upload(run);
      return keep_conflict(run, local_unchanged(run) ? ConflictKind::B : ConflictKind::C);
    }
    if (local_unchanged(run)) return adopt_remote(run);
    return upload(run);
  }
  if (!R) {
    WebDavSyncResponse r;
    r.success = true;
    r.applied = false;
    r.local_state = L;
    return r;
  }
  if (!force && L && !local_unchanged(run))
    return keep_conflict(run, R->sha256 == L->sha256 ? ConflictKind::D : ConflictKind::C);
  if (R->sha256 == D) return adopt_remote(run);
  return download(run);
}

// The checks made before anything is touched, locally or on the server.
std::optional<std::string> refusal(const WebDavSyncArgs& args, const std::string& slug,
                                   const std::string& base) {
  if (!valid_slug(slug)) return "Invalid slug: use 1 to 60 of a-z, 0-9, '-' and '_'";
  if (!allowed_webdav_url(base))
    return "La dirección WebDAV debe empezar por https:// (http:// solo hacia este equipo).";
  if (!is_canonical_uuid(args.client_id)) return "Invalid client id: expected a canonical UUID";
  auto path = checked_request_path(args.project_path);
  if (!path) return path.error();
  if (!entry_is_file(*path / "project.json"))
    return "Not a project folder: project.json is missing";
  for (const char* inner : {"sync", "sync/backups", "sync/conflicts"})
    if (is_link_entry(*path / inner))
      return std::string("Refusing project folder: ") + inner + " is a symbolic link";
  if (args.local_db_error) return "Invalid local DB base64: " + *args.local_db_error;
  if (args.mode == "up" && !has_sqlite_header(args.local_db))
    return "Refusing to write: db.sqlite is not valid SQLite bytes";
  return std::nullopt;
}

}  // namespace

std::string sha256_hex(const std::uint8_t* data, std::size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

std::optional<SyncState> read_state_file(const fs::path& path) {
  auto text = read_utf8_file(path, kMaxDescriptorBytes);
  if (!text) return std::nullopt;
  return read_sync_state(*text);
}

std::string read_settled_digest(const fs::path& path) {
  auto text = read_utf8_file(path, kMaxDescriptorBytes);
  if (!text) return {};
  const nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
  if (!j.is_object()) return {};
  auto it = j.find("localSha256");
  if (it == j.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

Status write_state_file(const fs::path& path, const SyncState& state,
                        std::string_view local_digest) {
  ordered_json record = to_ordered_json(state);
  if (!local_digest.empty() && local_digest != state.sha256)
    record["localSha256"] = std::string(local_digest);
  return write_json_file(path, record);
}

bool is_sha256_hex(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

Status settle_local_state(const std::string& project_path, std::string_view sha256,
                          std::string_view local_sha256) {
  if (!is_sha256_hex(sha256) || !is_sha256_hex(local_sha256))
    return fail("Invalid digest: expected 64 lower-case hexadecimal digits");
  VN_TRY_ASSIGN(fs::path folder, checked_request_path(project_path));
  if (!entry_is_file(folder / "project.json"))
    return fail("Not a project folder: project.json is missing");
  const fs::path sync_dir = folder / "sync";
  if (is_link_entry(sync_dir)) return fail("Refusing project folder: sync is a symbolic link");
  auto serial = lock_folder(sync_dir);
  VN_TRY(ensure_dir(sync_dir));
  VN_TRY_ASSIGN(auto across, lock_folder_across_processes(sync_dir));
  const fs::path file = sync_dir / "state.json";
  auto state = read_state_file(file);
  if (!state || state->sha256 != sha256)
    return fail("Not settled: the local sync state names another version");
  return write_state_file(file, *state, local_sha256);
}

RemoteLayout remote_layout(std::string_view base_url, std::string_view slug) {
  RemoteLayout r;
  r.root = join_base(base_url, "VarneloSync");
  r.project = join_base(base_url, "VarneloSync/" + std::string(slug));
  r.sync = join_base(r.project, "sync");
  r.state = join_base(r.sync, "state.json");
  r.lock = join_base(r.sync, "lock.json");
  r.database = join_base(r.project, "db.sqlite");
  return r;
}

bool allowed_webdav_url(std::string_view url) {
  std::string lower(url.substr(0, std::min<std::size_t>(url.size(), 8)));
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::size_t start;
  bool https;
  if (lower.rfind("https://", 0) == 0) {
    https = true;
    start = 8;
  } else if (lower.rfind("http://", 0) == 0) {
    https = false;
    start = 7;
  } else {
    return false;
  }
  std::size_t end = url.find_first_of("/?#", start);
  std::string_view authority =
      url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  if (!host.empty() && host.front() == '[') {
    auto close = host.find(']');
    if (close == std::string_view::npos) return false;
    host = host.substr(0, close + 1);
  } else if (auto colon = host.find(':'); colon != std::string_view::npos) {
    host = host.substr(0, colon);
  }
  if (host.empty()) return false;
  if (https) return true;
  std::string h(host);
  std::transform(h.begin(), h.end(), h.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (h == "localhost" || h == "[::1]") return true;
  // 127.0.0.0/8, written as four decimal numbers
  if (h.rfind("127.", 0) != 0) return false;
  int parts = 0;
  std::size_t i = 0;
  while (i <= h.size()) {
    std::size_t dot = h.find('.', i);
    if (dot == std::string::npos) dot = h.size();
    std::string part = h.substr(i, dot - i);
    if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), ::isdigit) ||
        std::stoi(part) > 255)
      return false;
    ++parts;
    i = dot + 1;
  }
  return parts == 4;
}

namespace {
Result<WebDavSyncResponse> run_once(WebDavSyncArgs&& args, const SyncEngineOptions& options,
                                    std::string& detail);
}

// A refused user or password is said in Spanish to the page; the status goes to the log.
Result<WebDavSyncResponse> run_webdav_sync(WebDavSyncArgs&& args,
                                           const SyncEngineOptions& options) {
  std::string detail;
  auto answer = run_once(std::move(args), options, detail);
  if (answer && !answer->success && !answer->conflict && !detail.empty()) {
    const std::string line = "WebDAV: " + detail;
    if (options.log)
      options.log(line);
    else
      g_message("%s", line.c_str());
  }
  return answer;
}

namespace {
// What the client last saw refused goes to `detail`, for the log (never to the page).
struct FailureDetail {
  const DavClient& client;
  std::string& out;
  bool kept = false;
  // What the run's own requests met, before the release adds its own.
  void keep() {
    out = without_userinfo(client.last_failure());
    kept = true;
  }
  ~FailureDetail() {
    if (!kept) keep();
  }
};

Result<WebDavSyncResponse> run_once(WebDavSyncArgs&& args, const SyncEngineOptions& options,
                                    std::string& detail) {
  std::string typed = trim(args.url);
  while (!typed.empty() && typed.back() == '/') typed.pop_back();
  // Credentials written into the address travel only in the Authorization header.
  Result<DavAddress> address = parse_dav_address(typed);
  const bool from_address =
      address && address->had_userinfo && args.user.empty() && args.pass.empty();
  std::string authorization = from_address ? basic_authorization(address->user, address->pass)
                                           : basic_authorization(args.user, args.pass);
  if (address) std::fill(address->pass.begin(), address->pass.end(), '\0');
  const bool no_url = typed.empty();
  std::fill(typed.begin(), typed.end(), '\0');
  Run run(std::move(args), options, std::move(authorization));
  FailureDetail keep_detail{run.client, detail};
  // The password is not kept past the client's header.
  std::fill(run.args.pass.begin(), run.args.pass.end(), '\0');
  std::fill(run.args.url.begin(), run.args.url.end(), '\0');
  const std::string slug = trim(run.args.slug);
  if (slug.empty()) return failure("Missing slug");
  if (no_url)
    return failure("Falta la dirección WebDAV: escríbela en la pestaña de sincronización.");
  if (!address) return failure(address.error());
  const std::string base = address->base;
  if (auto refused = refusal(run.args, slug, base)) return failure(*refused);
  // The local digest is worked out while the server is asked for its state and lock.
  auto digest = std::async(std::launch::async, [&run] { return sha256_hex(run.args.local_db); });
  run.remote = remote_layout(base, slug);
  run.folder = fs::path(run.args.project_path);
  run.sync_dir = run.folder / "sync";
  run.backups = run.sync_dir / "backups";
  run.conflicts = run.sync_dir / "conflicts";
  run.state_file = run.sync_dir / "state.json";

  // One run per folder at a time, in this process and across processes.
  auto serial = lock_folder(run.sync_dir);
  VN_TRY(ensure_dir(run.backups));
  VN_TRY(ensure_dir(run.conflicts));
  auto across = lock_folder_across_processes(run.sync_dir);
  if (!across) return failure(across.error());

  // Collections are named with their trailing "/" (nginx refuses MKCOL without it). What a
  // refused MKCOL means is asked of the base folder itself: only a 404 there makes it missing.
  if (!run.client.mkcol(run.remote.root + "/")) {
    if (run.client.last_status() == 401) return failure(std::string(kBadCredentials));
    auto there = run.client.exists(base + "/");
    if (there && !*there) return failure(missing_folder_message(address->folder));
  }
  (void)run.client.mkcol(run.remote.project + "/");
  (void)run.client.mkcol(run.remote.sync + "/");

  remove_unfinished_state_files(run);
  run.local = read_state_file(run.state_file);
  if (run.local) run.settled = read_settled_digest(run.state_file);
  auto state = run.client.get(run.remote.state);
  if (state) {
    run.remote_state = read_sync_state(
        std::string_view(reinterpret_cast<const char*>(state->data()), state->size()));
    run.state_bytes = std::move(*state);
  } else if (state.error() != kNotFound) {
    return failure(state.error(), std::nullopt, run.local);
  } else if (auto older = run.client.get(join_base(run.remote.project, "state.json"))) {
    // The page's client kept its state beside the database before it moved into sync/.
    run.remote_state = read_sync_state(
        std::string_view(reinterpret_cast<const char*>(older->data()), older->size()));
  }
  VN_TRY_ASSIGN(Acquired lock, acquire_lock(run));
  if (lock == Acquired::taken) {
    auto busy = failure(std::string(kAnotherDeviceSyncing), run.remote_state, run.local);
    busy.server_locks = run.server_locks;
    return busy;
  }
  run.started = run.now();
  run.digest = digest.get();
  remove_own_leftovers(run);
  auto answer = decide_and_act(run);
  keep_detail.keep();
  release_lock(run);
  if (answer) answer->server_locks = run.server_locks;
  return answer;
}

}  // namespace

Result<std::string> webdav_sync_command(std::string&& invoke_args_text,
                                        const SyncEngineOptions& options) {
  VN_TRY_ASSIGN(WebDavSyncArgs args, decode_webdav_sync_args(std::move(invoke_args_text)));
  VN_TRY_ASSIGN(WebDavSyncResponse response, run_webdav_sync(std::move(args), options));
  try {
    return encode_response(response);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

}  // namespace varnelo
