#pragma once
// Closing window "main" gives the page a chance to save first: when the app's page
// defines `window.__varneloBeforeClose`, the window stays open until the promise it
// returns settles, or until kSaveBeforeCloseSeconds have passed, and then closes; a promise
// that resolves false keeps it open (the user chose to stay). A sync the page runs itself
// (`window.__varneloSyncRunning()` true) is then cut through `window.__varneloSyncCut()`,
// which lets its lock go, waited for at most kSyncCutMs within the same time. The time runs only
// while no dialog waits for the user's answer, and starts again once they have answered.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

namespace varnelo {

// Generous: a large project can take seconds to export and encode under load.
inline constexpr unsigned kSaveBeforeCloseSeconds = 30;
inline constexpr unsigned kSyncCutMs = 15'000;

// `is_app_page` tells whether the view shows the app's own page (only that one is asked).
void wait_for_page_before_close(GtkWindow* window, WebKitWebView* view,
                                std::function<bool()> is_app_page);

}  // namespace varnelo
