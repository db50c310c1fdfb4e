#pragma once
// The desktop window shell: window "main" with its web view over the embedded
// assets, the bridge, dialogs, downloads and the rules on where pages may go.
#include "app/app.hpp"
#include "base/base.result.hpp"
#include "window/window.locale.hpp"
#include "window/window.test_hooks.hpp"

namespace varnelo {

// Opens window "main" and runs the event loop until the last window closes.
// GTK must be initialised. Gives the process exit status.
Result<int> run_desktop(const AppDefinition& app);

}  // namespace varnelo
