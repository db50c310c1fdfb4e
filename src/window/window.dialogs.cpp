/*
 * Builds modal GTK choosers, messages and confirmations and turns the outcome of each into one
 * callback. The three show functions take the same path: build the dialog, hand its callback to
 * connect_once, fit the dialog to the screen, show it, then tell the test hook. They share one
 * counter, raised when a callback is attached and lowered when it fires; the close time-out reads
 * it to hold its clock while the user thinks. It is a plain int, so all of this belongs on the
 * main thread.
 */
#include "window/window.dialogs.hpp"

#include <algorithm>
#include <optional>

#include "base/base.files.hpp"
#include "base/base.glib.hpp"

namespace varnelo {

#ifdef VARNELO_TEST_HOOKS
std::function<void(const ShownDialog&)> g_dialog_shown_hook;
#endif

namespace {

int g_waiting = 0;  // main thread only

// Called after the dialog is shown and its callback attached, so a test hook may answer it on the
// spot. Without the test build the body is empty, hence the unused marks.
void announce([[maybe_unused]] GtkWidget* dialog, [[maybe_unused]] const char* kind,
              [[maybe_unused]] const std::string& title,
              [[maybe_unused]] const std::string& message) {
#ifdef VARNELO_TEST_HOOKS
  if (g_dialog_shown_hook) g_dialog_shown_hook({GTK_DIALOG(dialog), kind, title, message});
#endif
}

// Runs `done` once with the dialog's response, then destroys the dialog. A dialog
// destroyed unanswered (its window closed under it) counts as dismissed, so whoever
// waits on it is released.
void connect_once(GtkWidget* dialog, std::function<void(GtkDialog*, gint)> done) {
  using Done = std::function<void(GtkDialog*, gint)>;
  // Counted from here, before the dialog is shown; the matching decrement is in the wrapper below,
  // which runs once.
  ++g_waiting;
  // The count drops before `done` runs, so a callback that opens a second dialog or asks
  // dialogs_waiting() no longer finds this one counted.
  auto* slot = new Done([done = std::move(done)](GtkDialog* d, gint response) {
    --g_waiting;
    done(d, response);
  });
  // The dialog owns the slot: it is freed with the dialog's object data, so both handlers below
  // can use it for as long as they can fire.
  g_object_set_data_full(
      G_OBJECT(dialog), "varnelo-done", slot,
      +[](gpointer data) { delete static_cast<Done*>(data); });
  auto answer = +[](GtkDialog* d, gint response, gpointer data) {
    auto* fn = static_cast<Done*>(data);
    if (!*fn) return;
    // Moved out and emptied before the call. The gtk_widget_destroy that follows fires "destroy",
    // whose handler then finds an empty slot and returns, so one answer gives one callback.
    auto call = std::move(*fn);
    *fn = nullptr;
    call(d, response);
    gtk_widget_destroy(GTK_WIDGET(d));
  };
  g_signal_connect(dialog, "response", G_CALLBACK(answer), slot);
  // Reached with a full slot only when nobody answered. GTK_RESPONSE_NONE matches neither ACCEPT
  // nor OK, so callers read it as a cancel.
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget* d, gpointer data) {
                     auto* fn = static_cast<Done*>(data);
                     if (!*fn) return;
                     auto call = std::move(*fn);
                     *fn = nullptr;
                     call(GTK_DIALOG(d), GTK_RESPONSE_NONE);
                   }),
                   slot);
}

// The work area of the screen a dialog opens on (its parent's, else the primary one).
std::optional<GdkRectangle> screen_area(GtkWidget* dialog, GtkWindow* parent) {
  GdkDisplay* display = gtk_widget_get_display(dialog);
  // Null when there is no parent or the parent is not realized yet; the primary monitor is used
  // then.
  GdkWindow* near = parent ? gtk_widget_get_window(GTK_WIDGET(parent)) : nullptr;
  GdkMonitor* monitor = near ? gdk_display_get_monitor_at_window(display, near)
                             : gdk_display_get_primary_monitor(display);
  // Some displays name no primary monitor, so the first one stands in.
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  return area;
}

// A dialog never opens larger than the screen it opens on (the file chooser restores the
// size it last had, which may come from a larger screen).
void fit_to_screen(GtkWidget* dialog, GtkWindow* parent) {
  auto area = screen_area(dialog, parent);
  if (!area) return;
  GdkGeometry limits{};
  limits.max_width = area->width;
  limits.max_height = area->height;
  gtk_window_set_geometry_hints(GTK_WINDOW(dialog), nullptr, &limits, GDK_HINT_MAX_SIZE);
  gint width = 0, height = 0;
  // An unset default size reads as -1, which is never larger than the area and survives the min
  // below, so GTK still picks that side itself. On a 1920x1040 area, a remembered 2560x700 becomes
  // 1920x700.
  gtk_window_get_default_size(GTK_WINDOW(dialog), &width, &height);
  if (width > area->width || height > area->height)
    gtk_window_set_default_size(GTK_WINDOW(dialog), std::min(width, area->width),
                                std::min(height, area->height));
}

// Room the title, the icon and the buttons of a message dialog take beside its text.
constexpr int kMessageFrame = 220;

// A long message scrolls inside its dialog instead of stretching it past the screen.
void scroll_long_text(GtkWidget* dialog, GtkWindow* parent) {
  auto area = screen_area(dialog, parent);
  GtkWidget* box = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  // The first child is the label with the message text. Freeing the list leaves the widgets alone.
  GList* children = gtk_container_get_children(GTK_CONTAINER(box));
  GtkWidget* label = children ? GTK_WIDGET(children->data) : nullptr;
  g_list_free(children);
  if (!area || !label) return;
  GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
  // No horizontal scrolling: the width follows the label, and only the height can overflow.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroll), TRUE);
  // Short text keeps its natural height, so the scroller takes no extra room until the cap below
  // is reached.
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroll), TRUE);
  // An area 1040 high leaves 820 for the text; one 300 high would leave 80, so the floor of 120
  // applies.
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroll),
                                             std::max(area->height - kMessageFrame, 120));
  // Removing the label drops the box's reference, which may be the last; this extra one keeps it
  // alive until the scroller holds it.
  g_object_ref(label);
  gtk_container_remove(GTK_CONTAINER(box), label);
  gtk_container_add(GTK_CONTAINER(scroll), label);
  g_object_unref(label);
  gtk_box_pack_start(GTK_BOX(box), scroll, TRUE, TRUE, 0);
  gtk_box_reorder_child(GTK_BOX(box), scroll, 0);
  // The new scroller starts hidden, and showing the dialog later does not show its children.
  gtk_widget_show_all(scroll);
}

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::warning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::error:
      return GTK_MESSAGE_ERROR;
    default:
      return GTK_MESSAGE_INFO;
  }
}

GtkWidget* message_dialog(GtkWindow* parent, const std::string& title, const std::string& message,
                          GtkMessageType type) {
  // The text goes through "%s" so a percent sign in it stays literal. Destroyed with its parent,
  // the dialog still reports through connect_once. It has no buttons yet: callers add their own.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, type,
                                             GTK_BUTTONS_NONE, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  scroll_long_text(dialog, parent);
  return dialog;
}

}  // namespace

int dialogs_waiting() { return g_waiting; }

void show_chooser(GtkWindow* parent, const ChooserOptions& options,
                  std::function<void(std::vector<std::string>)> done) {
  GtkFileChooserAction action =
      options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(options.title ? options.title->c_str() : nullptr,
                                                  parent, action, "_Cancelar", GTK_RESPONSE_CANCEL,
                                                  options.directory ? "_Seleccionar" : "_Abrir",
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), options.multiple);
  // Only local files can be picked, since the result is read back as file names, not URIs.
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  connect_once(dialog, [done = std::move(done)](GtkDialog* d, gint response) {
    std::vector<std::string> paths;
    // Any other response, such as Escape or the close button, leaves the list empty.
    if (response == GTK_RESPONSE_ACCEPT) {
      GStringListPtr names(gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d)));
      for (GSList* it = names.get(); it; it = it->next)
        paths.push_back(path_text(fs::path(static_cast<char*>(it->data))));
    }
    done(std::move(paths));
  });
  fit_to_screen(dialog, parent);
  gtk_widget_show(dialog);
  announce(dialog, "chooser", options.title.value_or(""), "");
}

void show_message(GtkWindow* parent, const std::string& title, const std::string& message,
                  MessageKind kind, std::function<void()> done) {
  GtkWidget* dialog = message_dialog(parent, title, message, message_type(kind));
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Aceptar", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  connect_once(dialog, [done = std::move(done)](GtkDialog*, gint) { done(); });
  fit_to_screen(dialog, parent);
  gtk_widget_show(dialog);
  announce(dialog, "message", title, message);
}

void show_confirm(GtkWindow* parent, const std::string& title, const std::string& message,
                  MessageKind kind, std::function<void(bool)> done, ConfirmLabels labels) {
  // Plain questions get the question icon; a warning or an error keeps its own.
  GtkWidget* dialog =
      message_dialog(parent, title, message,
                     kind == MessageKind::info ? GTK_MESSAGE_QUESTION : message_type(kind));
  gtk_dialog_add_button(GTK_DIALOG(dialog), labels.refuse, GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), labels.accept, GTK_RESPONSE_OK);
  // Questions guard overwrites and deletions: Enter (and the first focus) answers no.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  // Only the accept button gives true. Escape, closing the dialog or losing the parent window all
  // count as a refusal.
  connect_once(dialog, [done = std::move(done)](GtkDialog*, gint response) {
    done(response == GTK_RESPONSE_OK);
  });
  fit_to_screen(dialog, parent);
  gtk_widget_show(dialog);
  announce(dialog, "confirm", title, message);
}

}  // namespace varnelo
