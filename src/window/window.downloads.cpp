/*
 * Takes over the downloads of a WebKit context: picks a free name in the Downloads folder, narrows
 * the file's permissions and tells the page how it ended. route_downloads hooks each new download,
 * whose signals then drive the rest: the destination is chosen from the cleaned name, access is
 * cut when the file appears, and "failed" or "finished" sends the page one event. A failed
 * download is marked on its object, because WebKit emits "finished" after "failed" as well.
 */
#include "window/window.downloads.hpp"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "base/base.glib.hpp"

namespace varnelo {
namespace {

// The length is passed explicitly, so a NUL byte inside the name also counts as invalid.
bool utf8_ok(const std::string& s) {
  return g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr);
}

// Cuts at a character boundary.
std::string utf8_prefix(const std::string& s, std::size_t max_bytes) {
  if (s.size() <= max_bytes) return s;
  // s[cut] is the first byte left out. If it continues a character, the cut moves back to that
  // character's start: with a limit of 200 and a two-byte letter at bytes 199 and 200, the result
  // is 199 bytes long.
  std::size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return s.substr(0, cut);
}

// The JSON is pasted into the script as an object literal. Escaping it to ASCII keeps line
// separators and other odd characters from breaking the script, and invalid UTF-8 is replaced
// rather than thrown on inside a signal handler. A null view, its window gone, is skipped.
void notify_page(WebKitWebView* view, const nlohmann::json& detail) {
  if (!view) return;
  std::string script = "window.dispatchEvent(new CustomEvent('varnelo:download', { detail: " +
                       detail.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) +
                       " }));";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

// Owner read and write only: what the page downloads holds guest data.
bool restrict_to_owner(const char* uri, std::string* error) {
  GCharPtr path(uri ? g_filename_from_uri(uri, nullptr, nullptr) : nullptr);
  // No URI, or one that is not a local file, leaves nothing to restrict and counts as success.
  if (!path) return true;
  if (::chmod(path.get(), S_IRUSR | S_IWUSR) == 0) return true;
  if (error) *error = std::string("Restrict download: ") + g_strerror(errno);
  return false;
}

}  // namespace

std::string sanitized_download_name(std::string_view suggested) {
  std::string name(suggested);
  // Both separators count, so "a/b\c.txt" gives "c.txt"; a name ending in one is left empty and
  // falls to the default at the end.
  if (auto slash = name.find_last_of("/\\"); slash != std::string::npos)
    name = name.substr(slash + 1);
  if (!utf8_ok(name)) name = path_text(fs::path(name));
  std::string clean;
  // Read as unsigned bytes: those of multi-byte characters are 0x80 or more and pass untouched.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) continue;
    if (std::string_view(":*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos) c = '_';
    clean += static_cast<char>(c);
  }
  // Leading dots and spaces go, so the file is neither hidden nor "..".
  std::size_t start = clean.find_first_not_of(". ");
  clean = start == std::string::npos ? "" : clean.substr(start);
  while (!clean.empty() && (clean.back() == ' ' || clean.back() == '.')) clean.pop_back();
  if (clean.size() > 200) {
    std::size_t dot = clean.rfind('.');
    // An extension of at most 16 bytes, dot included, survives the cut: a 300-byte name ending in
    // ".json" keeps 195 bytes of stem plus those 5. A longer one is cut as part of the stem.
    std::string ext = dot != std::string::npos && clean.size() - dot <= 16 ? clean.substr(dot) : "";
    clean = utf8_prefix(clean.substr(0, clean.size() - ext.size()), 200 - ext.size()) + ext;
  }
  return clean.empty() ? "descarga" : clean;
}

fs::path unique_download_path(const fs::path& dir, std::string_view suggested) {
  std::string name = sanitized_download_name(suggested);
  // Only the last extension moves behind the number: "backup.tar.gz" becomes "backup.tar (2).gz".
  std::size_t dot = name.rfind('.');
  std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  fs::path candidate = dir / name;
  struct stat st {};
  // lstat does not follow links, so a dangling symlink also counts as taken.
  for (int n = 2; ::lstat(candidate.c_str(), &st) == 0; ++n)
    candidate = dir / (stem + " (" + std::to_string(n) + ")" + ext);
  return candidate;
}

fs::path downloads_folder() {
  // Null when the user's folders are not configured. The string belongs to GLib and is not freed
  // here.
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (xdg && *xdg) return fs::path(xdg);
  return fs::path(g_get_home_dir()) / "Downloads";
}

void route_downloads(WebKitWebContext* context, WebKitWebView* view) {
  // The window may close before a download ends: the page is reached through a weak
  // reference. One per context, alive as long as the process.
  auto* page = new GWeakRef;
  g_weak_ref_init(page, view);
  g_signal_connect(
      context, "download-started",
      G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer data) {
        // The free name is only checked, not reserved: if another file takes it before WebKit
        // creates this one, the download fails instead of replacing it.
        webkit_download_set_allow_overwrite(download, FALSE);
        g_signal_connect(download, "decide-destination",
                         G_CALLBACK(+[](WebKitDownload* d, gchar* suggested, gpointer) -> gboolean {
                           fs::path dir = downloads_folder();
                           GCharPtr uri;
                           // Without a folder or a valid URI the download is cancelled, which
                           // reaches the page through "failed".
                           if (ensure_dir(dir)) {
                             fs::path target =
                                 unique_download_path(dir, suggested ? suggested : "");
                             uri.reset(g_filename_to_uri(target.c_str(), nullptr, nullptr));
                           }
                           if (uri)
                             webkit_download_set_destination(d, uri.get());
                           else
                             webkit_download_cancel(d);
                           // TRUE says the destination is settled, so no other handler chooses
                           // one.
                           return TRUE;
                         }),
                         nullptr);
        // Narrowed as soon as the file exists, before any byte is written; again at the end,
        // in case the file was replaced in between.
        g_signal_connect(download, "created-destination",
                         G_CALLBACK(+[](WebKitDownload*, gchar* destination, gpointer) {
                           // A failure here goes unreported; the check in "finished" repeats the
                           // change and acts on it.
                           restrict_to_owner(destination, nullptr);
                         }),
                         nullptr);
        g_signal_connect(
            download, "failed", G_CALLBACK(+[](WebKitDownload* d, GError* error, gpointer p) {
              g_object_set_data(G_OBJECT(d), "varnelo-failed", GINT_TO_POINTER(1));
              // The weak reference yields a strong one, or null once the view is gone; adopt
              // releases it when the handler returns.
              auto view =
                  adopt(static_cast<WebKitWebView*>(g_weak_ref_get(static_cast<GWeakRef*>(p))));
              notify_page(view.get(), {{"error", error ? error->message : "failed"}});
            }),
            data);
        g_signal_connect(
            download, "finished", G_CALLBACK(+[](WebKitDownload* d, gpointer p) {
              if (g_object_get_data(G_OBJECT(d), "varnelo-failed")) return;
              const char* dest = webkit_download_get_destination(d);
              GCharPtr path(dest ? g_filename_from_uri(dest, nullptr, nullptr) : nullptr);
              auto view =
                  adopt(static_cast<WebKitWebView*>(g_weak_ref_get(static_cast<GWeakRef*>(p))));
              std::string error;
              if (!restrict_to_owner(dest, &error)) {
                // A file others could read is not left behind.
                if (path) ::unlink(path.get());
                notify_page(view.get(), {{"error", error}});
                return;
              }
              if (path) notify_page(view.get(), {{"path", path_text(fs::path(path.get()))}});
            }),
            data);
      }),
      page);
}

}  // namespace varnelo
