#pragma once

#include <brotli/encode.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app_builder.h"

namespace zefu_screenshot::testing {

// A page file as the asset table stores it.
inline std::vector<std::uint8_t> brotli(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

// Ends a run whose page never reports with code 99, so that a failure cannot hang the test.
inline void end_stuck_run(platform::AppBuilder& builder) {
  builder.setup([](platform::App& app) -> std::expected<void, std::string> {
    g_timeout_add_seconds(
        60,
        [](gpointer data) { return static_cast<platform::App*>(data)->exit(99), G_SOURCE_REMOVE; },
        &app);
    return {};
  });
}

}  // namespace zefu_screenshot::testing
