#pragma once
// The application: its definition, capability set, embedded assets and the services
// that need no window.
#include "app/app.assets.hpp"
#include "app/app.capabilities.hpp"
#include "app/app.definition.hpp"
#include "app/app.services.hpp"
