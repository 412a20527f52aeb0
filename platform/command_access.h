#pragma once

#include "manifest/command_authority.h"
#include "platform/bridge.h"

namespace zefu_screenshot::platform {

// The bridge's access check over the application's command authority, which must outlive it.
AccessCheck authority_access(const manifest::CommandAuthority& authority);

}  // namespace zefu_screenshot::platform
