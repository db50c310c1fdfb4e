#include "window/window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "base/base.glib.hpp"
#include "window/window.bridge.hpp"
#include "window/window.closing.hpp"
#include "window/window.dialogs.hpp"
#include "window/window.downloads.hpp"
#include "window/window.file_work.hpp"
#include "window/window.locale.hpp"
#include "window/window.scheme.hpp"
#include "window/window.test_hooks.hpp"

namespace varnelo {
namespace {

const AppDefinition* g_app = nullptr;
int g_open_windows = 0;

void count_window(GtkWidget* window) {
  ++g_open_windows;
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                     if (--g_open_windows == 0) gtk_main_quit();
                   }),
                   nullptr);
}

bool is_app_page(const char* uri) {
  PageContext c = page_context_of(uri ? uri : "", g_app->app_origin);
  return c == PageContext::app || (c == PageContext::dev_server && g_app->development_build);
}

bool has_scheme(const char* uri, const char* scheme) {
  GCharPtr s(g_uri_parse_scheme(uri ? uri : ""));
  return s && g_ascii_strcasecmp(s.get(), scheme) == 0;
}

// Addresses the system opens for the user: web pages in the browser, mail links in the mail
// program. No other scheme leaves the app.
bool is_external_link(const char* uri) {
  return has_scheme(uri, "http") || has_scheme(uri, "https") || has_scheme(uri, "mailto");
}

void open_externally(WebKitWebView* view, const char* uri) {
#ifdef VARNELO_TEST_HOOKS
  (void)view;
  test_hooks::record_external_open(uri);
#else
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GError* raw_error = nullptr;
  gtk_show_uri_on_window(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, uri, GDK_CURRENT_TIME,
                         &raw_error);
  GErrorPtr error(raw_error);  // nothing to tell the page: the link just does not open
#endif
}

// App pages stay in the window; web and mail links open in the system's handler;
// anything else goes nowhere.
gboolean decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const char* uri =
        webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (is_app_page(uri) || has_scheme(uri, "blob") || has_scheme(uri, "about")) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  if (is_app_page(uri) || (has_scheme(uri, "about") && g_str_equal(uri, "about:blank"))) {
    webkit_policy_decision_use(decision);
  } else if (!new_window &&
             (has_scheme(uri, "blob") || has_scheme(uri, "data") || has_scheme(uri, "about"))) {
    webkit_policy_decision_use(decision);  // frames, object URLs and downloads of the page
  } else if (is_external_link(uri)) {
    // The app embeds no outside pages: a web or mail address never loads in its windows.
    // One the user clicked (or asked a new window for) opens in the system's handler.
    webkit_policy_decision_ignore(decision);
    if (new_window ||
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
      open_externally(view, uri);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

GtkWindow* window_of(WebKitWebView* view) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// The page asks before it is left while work is unsaved; the engine passes no text of its
// own, so the window says what is at stake.
constexpr const char* kLeaveQuestion =
    "Hay cambios del proyecto que aún no se han guardado. Si sales ahora, se perderán.\n\n"
    "¿Salir de todos modos?";

// The page's alert, confirm and leave guard as native dialogs answered asynchronously.
gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
  WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) return FALSE;
  GtkWindow* parent = window_of(view);
  std::string message = webkit_script_dialog_get_message(dialog);
  std::shared_ptr<WebKitScriptDialog> held(webkit_script_dialog_ref(dialog),
                                           webkit_script_dialog_unref);
  auto answer = [held](bool yes) {
    webkit_script_dialog_confirm_set_confirmed(held.get(), yes);
    webkit_script_dialog_close(held.get());
  };
  if (type == WEBKIT_SCRIPT_DIALOG_ALERT) {
    show_message(parent, g_app->product_name, message, MessageKind::info,
                 [held] { webkit_script_dialog_close(held.get()); });
  } else if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    show_confirm(parent, g_app->product_name, kLeaveQuestion, MessageKind::warning, answer,
                 {"_Quedarse", "_Salir sin guardar"});
  } else {
    show_confirm(parent, g_app->product_name, message, MessageKind::info, answer);
  }
  return TRUE;
}

// A page's file input opens the window's own chooser (Spanish, sized to the screen). It
// shows every file: the engine passes on only the MIME types of `accept`, not its
// extensions (".json", ".varnelo"), so its filter would hide the very files asked for;
// the page checks what it is given.
gboolean on_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer) {
  ChooserOptions options;
  options.directory = false;
  options.multiple = webkit_file_chooser_request_get_select_multiple(request);
  options.title = options.multiple ? "Seleccionar archivos" : "Seleccionar archivo";
  std::shared_ptr<WebKitFileChooserRequest> held(
      static_cast<WebKitFileChooserRequest*>(g_object_ref(request)), g_object_unref);
  show_chooser(window_of(view), options, [held](std::vector<std::string> paths) {
    if (paths.empty()) {
      webkit_file_chooser_request_cancel(held.get());
      return;
    }
    std::vector<const char*> files;
    for (const auto& p : paths) files.push_back(p.c_str());
    files.push_back(nullptr);
    webkit_file_chooser_request_select_files(held.get(), files.data());
  });
  return TRUE;
}

void close_view_window(WebKitWebView* view, gpointer) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (GTK_IS_WINDOW(top)) gtk_widget_destroy(top);
}

GtkWidget* on_create(WebKitWebView* parent, WebKitNavigationAction*, gpointer);

// A server that refuses a login (401 with a Basic challenge) answers the page's own request:
// the view asks no one for a password, so the sync client reads the refusal and says so.
gboolean answer_without_login(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer) {
  webkit_authentication_request_authenticate(request, nullptr);
  return TRUE;
}

void wire_view(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
  g_signal_connect(view, "authenticate", G_CALLBACK(answer_without_login), nullptr);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_file_chooser), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(close_view_window), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

void set_window_icon(GtkWindow* window) {
  const AppIcon& icon = g_app->icon;
  auto pixbuf =
      adopt(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.size,
                                     icon.size, icon.size * 4, nullptr, nullptr));
  gtk_window_set_icon(window, pixbuf.get());
}

// A page the app opens in a new window (the standalone viewer) gets a window of its
// own: same storage, but an unrelated view with an empty content manager, so it
// never has the bridge (a view related to the opener would share the opener's
// scripts and handler). The opener gets no handle to it: window.open gives null.
void open_standalone_window(WebKitWebView* opener, const char* uri) {
  auto manager = adopt(webkit_user_content_manager_new());
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_view_get_context(opener), "settings",
      webkit_web_view_get_settings(opener), "user-content-manager", manager.get(), nullptr));
  wire_view(view);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), g_app->main_window.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), g_app->main_window.width,
                              g_app->main_window.height);
  set_window_icon(GTK_WINDOW(window));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  count_window(window);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, uri);
}

GtkWidget* on_create(WebKitWebView* opener, WebKitNavigationAction* action, gpointer) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (is_app_page(uri))
    open_standalone_window(opener, uri);
  else if (is_external_link(uri))
    open_externally(opener, uri);  // window.open skips the new-window decision
  return nullptr;
}

std::string private_folder(const char* base) {
  fs::path dir = fs::path(base) / g_app->package_name;
  (void)ensure_dir(dir);
  return dir.string();
}

}  // namespace

Result<int> run_desktop(const AppDefinition& app) {
  g_app = &app;
  // Persistent storage: localStorage and IndexedDB survive restarts.
  std::string data_dir = private_folder(g_get_user_data_dir());
  std::string cache_dir = private_folder(g_get_user_cache_dir());
  auto data = adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  auto context = adopt(webkit_web_context_new_with_website_data_manager(data.get()));
  webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
  webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_set_preferred_languages(context.get(), kInterfaceLanguages);
  register_app_scheme(context.get(), app);

  auto settings = adopt(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), app.main_window.developer_tools);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings.get(), FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings.get(), FALSE);

  auto manager = adopt(webkit_user_content_manager_new());
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "settings",
                                   settings.get(), "user-content-manager", manager.get(), nullptr));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window, app.main_window.label.c_str());
  gtk_window_set_title(GTK_WINDOW(window), app.main_window.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), app.main_window.width, app.main_window.height);
  set_window_icon(GTK_WINDOW(window));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  auto bridge = std::make_unique<Bridge>(app, view, GTK_WINDOW(window));
  wire_view(view);
  route_downloads(context.get(), view);
#ifdef VARNELO_TEST_HOOKS
  test_hooks::attach(view);
#endif
  wait_for_page_before_close(GTK_WINDOW(window), view,
                             [view] { return is_app_page(webkit_web_view_get_uri(view)); });
  count_window(window);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     delete static_cast<Bridge*>(data);
                   }),
                   bridge.release());

  std::string start =
      app.development_build ? app.dev_url : app.app_origin + "/" + app.main_window.page;
#ifdef VARNELO_TEST_HOOKS
  if (!test_hooks::start_url().empty()) start = test_hooks::start_url();
#endif
  // The load first: the web process starts while the window is being shown.
  webkit_web_view_load_uri(view, start.c_str());
  gtk_widget_show_all(window);
  gtk_main();
#ifdef VARNELO_TEST_HOOKS
  test_hooks::loop_ended();
#endif
  // A save still running when the last window went is finished, not cut short.
  wait_for_file_work();
  return 0;
}

}  // namespace varnelo
