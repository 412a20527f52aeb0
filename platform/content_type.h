#pragma once

#include <string_view>

namespace zefu_screenshot::platform {

// The content type a served page file goes out with, chosen by its extension. Scripts must be
// text/javascript or the web view refuses to run them as modules.
std::string_view content_type_for(std::string_view path);

}  // namespace zefu_screenshot::platform
