/*
 * Assembles the application's fixed values, checks the version and development URL, and draws the
 * window icon in memory. build_app_definition fills the fields first, since some derive from
 * earlier ones, and draws the icon only once both checks have passed. The asset bundle is kept by
 * pointer and must outlive the definition.
 */
#include "app/app.definition.hpp"

#include <glib.h>

#include <cmath>

#include "base/base.glib.hpp"

#ifndef VARNELO_VERSION
#error "VARNELO_VERSION must be defined by the build"
#endif

namespace varnelo {
namespace {

// Accepts exactly three runs of digits: "1.2.3" passes, while "1.2", "1..3" and "1.2.3-beta" fail.
bool is_semantic_version(const std::string& text) {
  int dots = 0;
  bool digit = false;
  for (char c : text) {
    if (c == '.') {
      if (!digit) return false;
      ++dots;
      digit = false;
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else {
      return false;
    }
  }
  return dots == 2 && digit;
}

// Projects the point onto the line and clamps to the segment, so beyond an end the distance is to
// that end, which rounds the strokes. The two ends must differ, or the division is by zero.
float distance_to_segment(float px, float py, float ax, float ay, float bx, float by) {
  float vx = bx - ax, vy = by - ay;
  float t = ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy);
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  float dx = px - (ax + t * vx), dy = py - (ay + t * vy);
  return std::sqrt(dx * dx + dy * dy);
}

// The window icon: a white "V" on an indigo rounded square.
AppIcon draw_icon(int size) {
  // Zero-filled, so the pixels skipped below stay fully transparent.
  AppIcon icon{size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4, 0)};
  const float s = static_cast<float>(size), radius = s * 0.22f, stroke = s * 0.075f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      float px = x + 0.5f, py = y + 0.5f;
      // The nearest point of the square inset by the radius. At size 512 the radius is 112.64: the
      // corner pixel lies about 46 pixels outside the shape and gets no cover, while the middle of
      // an edge gets full cover.
      float cx = std::fmin(std::fmax(px, radius), s - radius),
            cy = std::fmin(std::fmax(py, radius), s - radius);
      float outside = std::hypot(px - cx, py - cy) - radius;
      float cover = std::fmin(std::fmax(0.5f - outside, 0.f), 1.f);
      if (cover <= 0) continue;
      float d = std::fmin(distance_to_segment(px, py, s * 0.28f, s * 0.26f, s * 0.5f, s * 0.76f),
                          distance_to_segment(px, py, s * 0.72f, s * 0.26f, s * 0.5f, s * 0.76f));
      // `stroke` is half the line's width, 38.4 pixels at size 512; the ink fades over one pixel
      // around that distance.
      float ink = std::fmin(std::fmax(stroke - d + 0.5f, 0.f), 1.f);
      auto mix = [&](float bg, float fg) {
        return static_cast<std::uint8_t>(std::lround(bg + (fg - bg) * ink));
      };
      std::uint8_t* p = &icon.rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      p[0] = mix(0x4f, 0xff);
      p[1] = mix(0x46, 0xff);
      p[2] = mix(0xe5, 0xff);
      // Coverage goes into alpha alone; the colours are not multiplied by it.
      p[3] = static_cast<std::uint8_t>(std::lround(cover * 255));
    }
  }
  return icon;
}

}  // namespace

Result<AppDefinition> build_app_definition(const AssetBundle& assets) {
  AppDefinition d;
  d.product_name = "Varnelo";
  d.version = VARNELO_VERSION;
  d.identifier = "app.varnelo.desktop";
  d.description = "Varnelo desktop wrapper";
  d.package_name = "varnelo";
#ifdef VARNELO_DEVELOPMENT_BUILD
  d.development_build = true;
#endif
  // Must stay under one of kDevOrigins, or page_context_of will not recognise pages loaded from
  // it.
  d.dev_url = "http://localhost:5173/";
  d.app_scheme = "varnelo";
  d.app_origin = d.app_scheme + "://localhost";
  // Developer tools follow development_build, which therefore has to be set before this line.
  d.main_window = {"main", "index.html", "Varnelo", 1080, 720, d.development_build};
  d.assets = &assets;

  if (!is_semantic_version(d.version)) return fail("invalid version " + d.version);
  GUriPtr dev(g_uri_parse(d.dev_url.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!dev) return fail("invalid development URL " + d.dev_url);
  d.icon = draw_icon(512);
  return d;
}

}  // namespace varnelo
