#include "platform/linux/page_channel.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zefu_screenshot::platform::linux_x11 {
namespace {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using ValuePtr = std::unique_ptr<JSCValue, GObjectUnref>;

std::vector<std::uint8_t> bytes_of(const void* data, gsize size) {
  const auto* begin = static_cast<const std::uint8_t*>(data);
  return begin ? std::vector<std::uint8_t>(begin, begin + size) : std::vector<std::uint8_t>();
}

}  // namespace

const char* const kChannelScript = R"js((() => {
  'use strict';
  const handlers = window.webkit.messageHandlers;
  const callbacks = new Map();
  let nextId = 1;
  const ipc = Object.freeze({
    invoke(cmd, args = {}) {
      try {
        // Binary data does not survive the trip as such: it goes as a list of byte values.
        if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
          const bytes = args instanceof ArrayBuffer
            ? new Uint8Array(args) : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
          return handlers.zefu.postMessage({ cmd, bytes: Array.from(bytes) });
        }
        return handlers.zefu.postMessage({ cmd, args });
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

std::expected<CommandRequest, std::string> read_page_message(JSCValue* message) {
  if (!jsc_value_is_object(message))
    return std::unexpected("a request must be an object {cmd, args}");
  ValuePtr cmd(jsc_value_object_get_property(message, "cmd"));
  if (!cmd || !jsc_value_is_string(cmd.get())) {
    return std::unexpected("a request must name its command as a string");
  }
  CommandRequest request;
  char* name = jsc_value_to_string(cmd.get());
  request.name = name;
  g_free(name);

  ValuePtr bytes(jsc_value_object_get_property(message, "bytes"));
  if (bytes && jsc_value_is_array(bytes.get())) {
    char* json = jsc_value_to_json(bytes.get(), 0);
    auto values = nlohmann::json::parse(json ? json : "", nullptr, false);
    g_free(json);
    std::vector<std::uint8_t> payload;
    for (const auto& value : values.is_array() ? values : nlohmann::json::array()) {
      if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 255) {
        return std::unexpected("the bytes of " + request.name + " are not bytes");
      }
      payload.push_back(value.get<std::uint8_t>());
    }
    request.arguments = std::move(payload);
    return request;
  }

  ValuePtr args(jsc_value_object_get_property(message, "args"));
  if (!args || jsc_value_is_undefined(args.get())) {
    request.arguments = nlohmann::json::object();
  } else if (jsc_value_is_typed_array(args.get())) {
    gsize size = jsc_value_typed_array_get_size(args.get());
    const void* data = jsc_value_typed_array_get_data(args.get(), nullptr);
    request.arguments = bytes_of(data, size);
  } else if (jsc_value_is_array_buffer(args.get())) {
    gsize size = 0;
    const void* data = jsc_value_array_buffer_get_data(args.get(), &size);
    request.arguments = bytes_of(data, size);
  } else {
    char* json = jsc_value_to_json(args.get(), 0);
    if (!json)
      return std::unexpected("the arguments of " + request.name + " are not JSON");
    auto parsed = nlohmann::json::parse(json, nullptr, false);
    g_free(json);
    if (parsed.is_discarded()) {
      return std::unexpected("the arguments of " + request.name + " are not JSON");
    }
    request.arguments = std::move(parsed);
  }
  return request;
}

void answer_page_message(WebKitScriptMessageReply* reply, JSCContext* context,
                         const CommandReply& answer) {
  if (!answer) {
    webkit_script_message_reply_return_error_message(reply, answer.error().c_str());
    return;
  }
  std::string json = answer->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  ValuePtr value(jsc_value_new_from_json(context, json.c_str()));
  webkit_script_message_reply_return_value(reply, value.get());
}

}  // namespace zefu_screenshot::platform::linux_x11
