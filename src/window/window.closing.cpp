#include "window/window.closing.hpp"

#include <memory>

#include "base/base.glib.hpp"

namespace varnelo {
namespace {

// Runs in the page's world. A page without the hook closes at once; a hook that fails
// closes too (the page has shown why, and a window that cannot close is worse).
constexpr const char* kAskPage = R"JS(const hook = window.__varneloBeforeClose;
if (typeof hook !== 'function') return false;
await hook();
return true;)JS";

struct CloseGuard {
  GtkWidget* window = nullptr;  // null once the window is gone
  WebKitWebView* view = nullptr;
  std::function<bool()> is_app_page;
  bool asking = false;
  bool released = false;
  guint timer = 0;

  // Closes for real. The guard may be gone when this returns.
  void release() {
    if (released || !window) return;
    released = true;
    if (timer) g_source_remove(timer);
    timer = 0;
    gtk_widget_destroy(window);
  }
};

using GuardRef = std::shared_ptr<CloseGuard>;

void page_answered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<GuardRef> guard(static_cast<GuardRef*>(data));
  GError* raw_error = nullptr;
  // Whatever the page answered, or that it failed, the window closes.
  auto value = adopt(webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                           result, &raw_error));
  GErrorPtr error(raw_error);
  (*guard)->release();
}

gboolean save_timed_out(gpointer data) {
  CloseGuard* guard = static_cast<GuardRef*>(data)->get();
  guard->timer = 0;
  // A page that has not answered by now may be stuck in a loop: end its process rather
  // than wait for it to notice the window is gone.
  if (guard->window) webkit_web_view_terminate_web_process(guard->view);
  guard->release();
  return G_SOURCE_REMOVE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  const GuardRef& ref = *static_cast<GuardRef*>(data);
  CloseGuard& g = *ref;
  if (g.released) return FALSE;
  if (g.asking) return TRUE;  // a second close waits for the same save
  if (webkit_web_view_is_loading(g.view) || !g.is_app_page()) return FALSE;
  g.asking = true;
  g.timer = g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, kSaveBeforeCloseSeconds, save_timed_out, new GuardRef(ref),
      +[](gpointer p) { delete static_cast<GuardRef*>(p); });
  webkit_web_view_call_async_javascript_function(g.view, kAskPage, -1, nullptr, nullptr, nullptr,
                                                 nullptr, page_answered, new GuardRef(ref));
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
