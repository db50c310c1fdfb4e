#pragma once
// The application definition: every fixed value the window shell needs before the
// first window opens. Built once at start-up; never changed afterwards.
#include <cstdint>
#include <string>
#include <vector>

#include "app/app.asset_table.hpp"
#include "base/base.result.hpp"

namespace varnelo {

struct WindowConfig {
  std::string label;
  std::string page;
  std::string title;
  int width = 0;
  int height = 0;
  bool developer_tools = false;
};

struct AppIcon {
  int size = 0;                    // square, pixels per side
  std::vector<std::uint8_t> rgba;  // rows top to bottom, 4 bytes per pixel
};

struct AppDefinition {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string description;
  std::string package_name;
  bool development_build = false;
  std::string dev_url;     // where a development build loads its pages from
  std::string app_scheme;  // the embedded assets' origin: app_scheme://localhost
  std::string app_origin;
  WindowConfig main_window;
  AppIcon icon;
  const AssetBundle* assets = nullptr;
};

// The origins of the development server (loopback name and address).
inline constexpr const char* kDevOrigins[] = {"http://localhost:5173", "http://127.0.0.1:5173"};

Result<AppDefinition> build_app_definition(const AssetBundle& assets);

}  // namespace varnelo
