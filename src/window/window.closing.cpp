#include "window/window.closing.hpp"

#include <memory>

#include "base/base.glib.hpp"
#include "window/window.dialogs.hpp"

namespace varnelo {
namespace {

// Runs in the page's world; true closes. A page without the hook closes at once; a hook that
// fails closes too (the page has shown why, and a window that cannot close is worse). A hook
// that resolves false keeps the window: the user chose to stay. Then a sync the page itself
// is running is cut, and its lock let go, before the window goes (within kSyncCutMs: a lock
// left behind is taken back by the next run).
constexpr const char* kAskPage = R"JS(let failure = null;
const hook = window.__varneloBeforeClose;
if (typeof hook === 'function') {
  try {
    if ((await hook()) === false) return false;
  } catch (error) {
    failure = error;
  }
}
try {
  const running = window.__varneloSyncRunning;
  const cut = window.__varneloSyncCut;
  if (typeof running === 'function' && typeof cut === 'function' && running())
    await Promise.race([cut(), new Promise((done) => setTimeout(done, syncCutMs))]);
} catch (_) {}
if (failure) throw failure;
return true;)JS";
// While a dialog waits for the user the page is not stuck: the time-out looks again this often.
constexpr unsigned kUserAnswerPollSeconds = 1;

struct CloseGuard {
  GtkWidget* window = nullptr;  // null once the window is gone
  WebKitWebView* view = nullptr;
  std::function<bool()> is_app_page;
  bool asking = false;
  bool released = false;
  guint timer = 0;
  // A dialog was seen waiting for the user since the time-out was last set.
  bool user_asked = false;

  void stop_timer() {
    if (timer) g_source_remove(timer);
    timer = 0;
  }

  // Closes for real. The guard may be gone when this returns.
  void release() {
    if (released || !window) return;
    released = true;
    stop_timer();
    gtk_widget_destroy(window);
  }
};

using GuardRef = std::shared_ptr<CloseGuard>;

void page_answered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<GuardRef> guard(static_cast<GuardRef*>(data));
  GError* raw_error = nullptr;
  auto value = adopt(webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                           result, &raw_error));
  GErrorPtr error(raw_error);
  CloseGuard& g = **guard;
  // Only a plain false keeps the window; any other answer, or a failure, closes it.
  if (value && jsc_value_is_boolean(value.get()) && !jsc_value_to_boolean(value.get())) {
    g.stop_timer();
    g.asking = false;
    g.user_asked = false;
    return;
  }
  g.release();
}

void arm_timer(const GuardRef& ref, unsigned seconds);

gboolean save_timed_out(gpointer data) {
  const GuardRef& ref = *static_cast<GuardRef*>(data);
  CloseGuard* guard = ref.get();
  guard->timer = 0;
  if (!guard->window || guard->released) return G_SOURCE_REMOVE;
  // The page is asking the user: no time-out runs while they think. Once they have answered,
  // the page gets the whole time again to finish.
  if (dialogs_waiting() > 0) {
    guard->user_asked = true;
    arm_timer(ref, kUserAnswerPollSeconds);
    return G_SOURCE_REMOVE;
  }
  if (guard->user_asked) {
    guard->user_asked = false;
    arm_timer(ref, kSaveBeforeCloseSeconds);
    return G_SOURCE_REMOVE;
  }
  // A page that has not answered by now may be stuck in a loop: end its process rather
  // than wait for it to notice the window is gone.
  webkit_web_view_terminate_web_process(guard->view);
  guard->release();
  return G_SOURCE_REMOVE;
}

void arm_timer(const GuardRef& ref, unsigned seconds) {
  ref->timer = g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, seconds, save_timed_out, new GuardRef(ref),
      +[](gpointer p) { delete static_cast<GuardRef*>(p); });
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  const GuardRef& ref = *static_cast<GuardRef*>(data);
  CloseGuard& g = *ref;
  if (g.released) return FALSE;
  if (g.asking) return TRUE;  // a second close waits for the same save
  if (webkit_web_view_is_loading(g.view) || !g.is_app_page()) return FALSE;
  g.asking = true;
  g.user_asked = false;
  arm_timer(ref, kSaveBeforeCloseSeconds);
  GVariantDict values;
  g_variant_dict_init(&values, nullptr);
  g_variant_dict_insert(&values, "syncCutMs", "u", kSyncCutMs);
  webkit_web_view_call_async_javascript_function(g.view, kAskPage, -1, g_variant_dict_end(&values),
                                                 nullptr, nullptr, nullptr, page_answered,
                                                 new GuardRef(ref));
  return TRUE;
}

void window_gone(gpointer data, GClosure*) {
  auto* ref = static_cast<GuardRef*>(data);
  (*ref)->window = nullptr;
  if ((*ref)->timer) g_source_remove((*ref)->timer);
  (*ref)->timer = 0;
  delete ref;
}

}  // namespace

void wait_for_page_before_close(GtkWindow* window, WebKitWebView* view,
                                std::function<bool()> is_app_page) {
  auto guard = std::make_shared<CloseGuard>();
  guard->window = GTK_WIDGET(window);
  guard->view = view;
  guard->is_app_page = std::move(is_app_page);
  g_signal_connect_data(window, "delete-event", G_CALLBACK(on_delete),
                        new GuardRef(std::move(guard)), window_gone, GConnectFlags(0));
}

}  // namespace varnelo
