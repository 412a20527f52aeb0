/*
 * Builds the JavaScript text that links a page to the shell. One function wraps the backend's post
 * function in a closure that defines window.__ZEFU_IPC__; the other makes a single call into that
 * object. The page trades a callback for a number through transformCallback, and dispatch looks
 * the callback up by that number, so the channel script must have run before a dispatch script
 * does.
 */
#include "platform/page_channel_script.h"

namespace zefu_screenshot::platform {
namespace {

constexpr std::string_view kBeforePost = R"js((() => {
  'use strict';
  const post = )js";

// The leading semicolon ends the const post statement left open by kBeforePost. Ids count up from
// 1 and are not reused, so a late dispatch to an unregistered id does nothing.
constexpr std::string_view kAfterPost = R"js(;
  const callbacks = new Map();
  let nextId = 1;
  const answer = (reply) => {
    if (Object.prototype.hasOwnProperty.call(reply, 'error')) throw new Error(reply.error);
    return reply.value;
  };
  const ipc = Object.freeze({
    invoke(cmd, args = {}) {
      try {
        // Binary data does not survive the trip as such: it goes as a list of byte values.
        if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
          const bytes = args instanceof ArrayBuffer
            ? new Uint8Array(args) : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
          return post({ cmd, bytes: Array.from(bytes) }).then(answer);
        }
        return post({ cmd, args }).then(answer);
      } catch (error) {
        return Promise.reject(error);
      }
    },
    transformCallback(callback) {
      const id = nextId++;
      callbacks.set(id, callback);
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
    dispatch(id, event) {
      const callback = callbacks.get(id);
      if (callback) callback(event);
    },
  });
  Object.defineProperty(window, '__ZEFU_IPC__', {
    value: ipc, enumerable: false, writable: false, configurable: false,
  });
})();
)js";

}  // namespace

// post_message is pasted in as code, not as a quoted string.
std::string page_channel_script(std::string_view post_message) {
  std::string script(kBeforePost);
  script.append(post_message).append(kAfterPost);
  return script;
}

// Handler 7 with message {"a":1} gives window.__ZEFU_IPC__.dispatch(7, {"a":1}); as the script.
std::string dispatch_call(std::uint64_t handler, const nlohmann::json& message) {
  // JSON is a JavaScript expression; invalid UTF-8 in a payload must not throw here.
  return "window.__ZEFU_IPC__.dispatch(" + std::to_string(handler) + ", " +
         message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ");";
}

}  // namespace zefu_screenshot::platform
