// What the web view delivers to the shell, decoded into a request: a JSON message built by the
// JavaScript engine itself, or a command name with raw bytes as arguments. The first byte picks
// which; the rest is the message's JSON text, or the name and the bytes split at the first NUL.
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "platform/linux/page_channel.h"

using namespace zefu_screenshot;
using fuzz::require;
using nlohmann::json;
using platform::CommandRequest;

namespace {

JSCContext* context() {
  static JSCContext* made = jsc_context_new();
  return made;
}

// The value as it comes back from the engine: every number a double, those without a finite
// value written as null.
json through_the_engine(const json& value) {
  if (value.is_number()) {
    double number = value.get<double>();
    return std::isfinite(number) ? json(number) : json(nullptr);
  }
  json copy = value;
  if (value.is_object() || value.is_array()) {
    for (auto& [key, member] : value.items()) {
      if (value.is_object()) {
        copy[key] = through_the_engine(member);
      } else {
        copy[std::stoul(key)] = through_the_engine(member);
      }
    }
  }
  return copy;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)context();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  std::string_view text = fuzz::as_text(data + 1, size - 1);

  if (data[0] & 1) {
    // {cmd: NAME, args: BYTES} with the bytes as a Uint8Array, or (second bit) its ArrayBuffer.
    std::size_t cut = text.find('\0');
    std::string name(text.substr(0, cut));
    if (!fuzz::decode_utf8(name))
      return 0;  // the engine's strings come from UTF-8 here
    std::string_view bytes = cut == std::string_view::npos ? "" : text.substr(cut + 1);
    JSCValue* view = jsc_value_new_typed_array(context(), JSC_TYPED_ARRAY_UINT8, bytes.size());
    if (!bytes.empty()) {
      std::memcpy(jsc_value_typed_array_get_data(view, nullptr), bytes.data(), bytes.size());
    }
    JSCValue* buffer = jsc_value_typed_array_get_buffer(view);
    JSCValue* message = jsc_value_new_object(context(), nullptr, nullptr);
    JSCValue* cmd = jsc_value_new_string(context(), name.c_str());
    jsc_value_object_set_property(message, "cmd", cmd);
    jsc_value_object_set_property(message, "args", (data[0] & 2) ? buffer : view);
    std::expected<CommandRequest, std::string> request =
        platform::linux_x11::read_page_message(message);
    require(request.has_value(), "a named request with bytes is decoded");
    require(request->name == name, "the name arrives as sent");
    const auto* raw = std::get_if<std::vector<std::uint8_t>>(&request->arguments);
    require(
        raw && std::string_view(reinterpret_cast<const char*>(raw->data()), raw->size()) == bytes,
        "the bytes arrive as sent");
    for (JSCValue* value : {cmd, message, buffer, view})
      g_object_unref(value);
    return 0;
  }

  std::string json_text(text.substr(0, text.find('\0')));
  JSCValue* message = jsc_value_new_from_json(context(), json_text.c_str());
  if (message == nullptr)
    return 0;
  std::expected<CommandRequest, std::string> request =
      platform::linux_x11::read_page_message(message);
  g_object_unref(message);

  // Where our JSON reader reads the same text, the decoded request follows from it.
  json reference = json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (reference.is_discarded())
    return 0;
  bool named = reference.is_object() && reference.contains("cmd") && reference["cmd"].is_string();
  bool good_bytes = true;
  if (named && reference.contains("bytes") && reference["bytes"].is_array()) {
    for (const json& element : through_the_engine(reference["bytes"])) {
      double number = element.is_number() ? element.get<double>() : -1;
      good_bytes = good_bytes && number >= 0 && number <= 255 && number == std::floor(number);
    }
  }
  require(request.has_value() == (named && good_bytes),
          "a request is decoded exactly when it names a command (and its bytes are bytes)");
  if (!request) {
    require(!request.error().empty(), "a refusal says why");
    return 0;
  }
  require(request->name == reference["cmd"].get<std::string>(), "the name arrives as sent");
  if (reference.contains("bytes") && reference["bytes"].is_array()) {
    // {cmd, bytes: [...]}: raw arguments, each element a whole number from 0 to 255.
    std::vector<std::uint8_t> expected;
    for (const json& element : through_the_engine(reference["bytes"])) {
      double number = element.is_number() ? element.get<double>() : -1;
      expected.push_back(static_cast<std::uint8_t>(number));
    }
    const auto* raw = std::get_if<std::vector<std::uint8_t>>(&request->arguments);
    require(raw != nullptr && *raw == expected, "a byte list arrives as those bytes");
    return 0;
  }
  const auto* arguments = std::get_if<json>(&request->arguments);
  require(arguments != nullptr, "JSON arguments stay JSON");
  json expected =
      reference.contains("args") ? through_the_engine(reference["args"]) : json::object();
  require(*arguments == expected, "the arguments arrive as sent");
  return 0;
}
