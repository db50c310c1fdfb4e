#pragma once
// Serves the embedded assets at the app origin (app_scheme://localhost/…), each
// with an explicit Content-Type and the app's content-security policy.
#include <webkit2/webkit2.h>

#include "app/app.hpp"

namespace varnelo {

void register_app_scheme(WebKitWebContext* context, const AppDefinition& app);

}  // namespace varnelo
