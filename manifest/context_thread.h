#pragma once

#include <functional>

#include "manifest/app_context.h"
#include "manifest/embedded_page_assets.h"

namespace zefu_screenshot::manifest {

inline constexpr std::size_t kContextThreadStackBytes = std::size_t{8} * 1024 * 1024;
inline constexpr const char* kContextThreadName = "create-context";

// The context thread's body: hands the table to the builder and returns its result.
AppContext context_thread_main(EmbeddedPageAssets assets);

// Builds the context on a thread of its own with an 8 MiB stack and waits for it. Ends the
// process with exit code 101 when the thread cannot be made or the build fails.
AppContext run_context_thread(EmbeddedPageAssets assets);

// The same with another body, so that its failure path can be tested.
using ContextThreadBody = std::function<AppContext(EmbeddedPageAssets)>;
AppContext run_context_thread(EmbeddedPageAssets assets, const ContextThreadBody& body);

}  // namespace zefu_screenshot::manifest
