#pragma once
// Native dialogs: folder/file chooser, message and confirmation. All asynchronous:
// they return at once and call back from the event loop when the user answers,
// so no nested loop ever runs a second command meanwhile.
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnelo {

struct ChooserOptions {
  std::optional<std::string> title;
  bool directory = true;
  bool multiple = false;
};

// `done` gets the chosen paths (empty when cancelled).
void show_chooser(GtkWindow* parent, const ChooserOptions& options,
                  std::function<void(std::vector<std::string>)> done);

enum class MessageKind { info, warning, error };

void show_message(GtkWindow* parent, const std::string& title, const std::string& message,
                  MessageKind kind, std::function<void()> done);

// The two answers' labels (with their mnemonic); the first is the default answer.
struct ConfirmLabels {
  const char* refuse = "_Cancelar";
  const char* accept = "_Aceptar";
};

void show_confirm(GtkWindow* parent, const std::string& title, const std::string& message,
                  MessageKind kind, std::function<void(bool)> done, ConfirmLabels labels = {});

// How many of these dialogs are waiting for the user's answer now.
int dialogs_waiting();

#ifdef VARNELO_TEST_HOOKS
// Test builds only: sees every dialog once it is shown ("chooser", "message" or
// "confirm"), so a test can answer it.
struct ShownDialog {
  GtkDialog* dialog;
  std::string kind;
  std::string title;
  std::string message;
};
extern std::function<void(const ShownDialog&)> g_dialog_shown_hook;
#endif

}  // namespace varnelo
