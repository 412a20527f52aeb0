/*
 * Translates between JavaScriptCore values and the program's command types for one request and its
 * answer. A posted object is read into a CommandRequest, whose arguments become either raw bytes
 * or JSON; the CommandReply goes back in an envelope that carries a value or an error. Malformed
 * requests come back as error text, so the caller can still answer them. Values fetched here are
 * held by ValuePtr, which drops their references on every return path.
 */
#include "platform/linux/page_channel.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/page_channel_script.h"

namespace zefu_screenshot::platform::linux_x11 {
namespace {

// Gives back one reference rather than freeing the object, which the script engine may still hold.
// unique_ptr skips the deleter for null.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using ValuePtr = std::unique_ptr<JSCValue, GObjectUnref>;

// Copies, because the memory belongs to the script value and need not outlive it. Null data gives
// an empty vector, whatever the size.
std::vector<std::uint8_t> bytes_of(const void* data, gsize size) {
  const auto* begin = static_cast<const std::uint8_t*>(data);
  return begin ? std::vector<std::uint8_t>(begin, begin + size) : std::vector<std::uint8_t>();
}

}  // namespace

std::string channel_script() {
  // Taken at document start, before the page's own scripts could replace the handler.
  return page_channel_script(std::string("((handler) => (message) => handler.postMessage(message))"
                                         "(window.webkit.messageHandlers.") +
                             kMessageHandler + ")");
}

std::expected<CommandRequest, std::string> read_page_message(JSCValue* message) {
  if (!jsc_value_is_object(message))
    return std::unexpected("a request must be an object {cmd, args}");
  ValuePtr cmd(jsc_value_object_get_property(message, "cmd"));
  if (!cmd || !jsc_value_is_string(cmd.get())) {
    return std::unexpected("a request must name its command as a string");
  }
  CommandRequest request;
  // With its length: a NUL inside the name must not cut it down to one of the command names.
  GBytes* name = jsc_value_to_string_as_bytes(cmd.get());
  gsize length = 0;
  const auto* chars = static_cast<const char*>(g_bytes_get_data(name, &length));
  // Null data becomes an empty name, which is passed on here and not refused.
  request.name.assign(chars ? chars : "", chars ? length : 0);
  g_bytes_unref(name);

  ValuePtr bytes(jsc_value_object_get_property(message, "bytes"));
  // An array under "bytes" takes precedence and "args" is then not looked at. Any other value
  // under "bytes" is ignored.
  if (bytes && jsc_value_is_array(bytes.get())) {
    char* json = jsc_value_to_json(bytes.get(), 0);
    // The false turns exceptions off: text that does not parse gives a discarded value, which is
    // no array and leaves the payload empty.
    auto values = nlohmann::json::parse(json ? json : "", nullptr, false);
    g_free(json);
    std::vector<std::uint8_t> payload;
    for (const auto& value : values.is_array() ? values : nlohmann::json::array()) {
      // Checked before narrowing to eight bits: [0, 255] gives two bytes, while 256, -1, 1.5 or a
      // string refuses the whole request.
      if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 255) {
        return std::unexpected("the bytes of " + request.name + " are not bytes");
      }
      payload.push_back(value.get<std::uint8_t>());
    }
    request.arguments = std::move(payload);
    return request;
  }

  ValuePtr args(jsc_value_object_get_property(message, "args"));
  // A command posted without arguments gets an empty object. An explicit null takes the JSON
  // branch below and stays null.
  if (!args || jsc_value_is_undefined(args.get())) {
    request.arguments = nlohmann::json::object();
  } else if (jsc_value_is_typed_array(args.get())) {
    gsize size = jsc_value_typed_array_get_size(args.get());
    // The length this call could return counts elements, not bytes, so the size is asked for
    // separately: a Uint16Array of 3 elements has size 6.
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
    // Must come before the move, or a discarded value would be passed on as arguments.
    if (parsed.is_discarded()) {
      return std::unexpected("the arguments of " + request.name + " are not JSON");
    }
    request.arguments = std::move(parsed);
  }
  return request;
}

void answer_page_message(WebKitScriptMessageReply* reply, JSCContext* context,
                         const CommandReply& answer) {
  // Exactly one of the two properties is set below, which is how the page tells a result from a
  // failure.
  ValuePtr envelope(jsc_value_new_object(context, nullptr, nullptr));
  if (answer) {
    std::string json = answer->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    ValuePtr value(jsc_value_new_from_json(context, json.c_str()));
    jsc_value_object_set_property(envelope.get(), kReplyValue, value.get());
  } else {
    // From bytes with their length: a C string would end the text at its first NUL.
    GBytes* bytes = g_bytes_new(answer.error().data(), answer.error().size());
    ValuePtr text(jsc_value_new_string_from_bytes(context, bytes));
    g_bytes_unref(bytes);
    jsc_value_object_set_property(envelope.get(), kReplyError, text.get());
  }
  webkit_script_message_reply_return_value(reply, envelope.get());
}

}  // namespace zefu_screenshot::platform::linux_x11
