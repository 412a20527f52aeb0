#pragma once

#include <cstdint>

#include "base/guarded.h"
#include "src/app_settings.h"

namespace zefu_screenshot {

// The name by which messages refer to the type.
inline constexpr const char* kAppStateTypeName = "zefu_screenshot::AppState";

// The service's one managed state. The only order in which both locks are taken is settings,
// then counter.
struct AppState {
  AppState(std::uint32_t next_number, AppSettings in_force)
      : counter("counter", next_number), settings("settings", std::move(in_force)) {}

  Guarded<std::uint32_t> counter;  // the number the next file name uses
  Guarded<AppSettings> settings;   // the settings in force
};

}  // namespace zefu_screenshot
