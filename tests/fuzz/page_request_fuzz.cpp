// The page's requests as the program's dispatcher receives them: the argument reader and the
// commands that take arguments, over any arguments. The first byte picks the name (two of them
// are near misses) and whether the arguments come as raw bytes; the rest is the arguments' JSON.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "platform/commands.h"
#include "platform/testing/fake_app.h"
#include "src/app_state.h"
#include "src/counter_file.h"
#include "src/hotkey.h"
#include "src/page_commands.h"

using namespace zefu_screenshot;
using fuzz::require;
using nlohmann::json;
using platform::CommandReply;
using platform::CommandRequest;

namespace {

// The low two bits of the first byte index this array, so it needs four entries. The last two
// differ from the real names only by a capital letter and a trailing space, so a lookup that folds
// case or trims would answer them and break the near-miss check.
constexpr const char* kNames[] = {"save_settings", "register_hotkey", "Save_settings",
                                  "register_hotkey "};
// The number and its text below must stay equal, since one is checked in memory and the other in
// the file. It must also differ from 1, or a session reset would look like no change.
constexpr std::uint32_t kCounter = 37;
const std::string kCounterText = "37";

// Filled in once at start-up, then read by the runs and by the exit handler. Being a local static,
// it is constructed on first use, which happens before that handler is registered, so it is
// destroyed only after the handler has run.
std::filesystem::path& data_folder_path() {
  static std::filesystem::path path;
  return path;
}

// The starting record, built afresh for the file, the state and the later comparisons. Its counter
// mode is not "session", so a session save makes a visible difference.
AppSettings in_force() {
  AppSettings settings = default_settings();
  settings.counter_reset = "permanent";
  settings.save_path = "/nowhere";
  return settings;
}

// A file that cannot be opened gives nullopt, which equals no text, so comparing the result with
// an expected content also proves that the file exists.
std::optional<std::string> read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the dispatcher runs.
void write(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// With an empty reason this gives just the fixed start of the message, which the checks below use
// as a prefix.
std::string argument_error(std::string_view key, std::string_view command, std::string_view why) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(why);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The data folder on a memory file system, so that every save really writes its file.
  std::string pattern =
      (std::filesystem::exists("/dev/shm") ? std::string("/dev/shm") : std::string("/tmp")) +
      "/zefu-fuzz-XXXXXX";
  // mkdtemp replaces the X's inside the pattern itself, so the environment variable and the folder
  // path must be set after it.
  require(mkdtemp(pattern.data()) != nullptr, "a temporary folder");
  setenv("APPDATA", pattern.c_str(), 1);
  data_folder_path() = std::filesystem::path(pattern) / "ZEFU截图";
  std::filesystem::create_directories(data_folder_path());
  // Removes the parent, which is the temporary folder itself. The error-code overload is used
  // because an exception leaving an exit handler would end the process.
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(data_folder_path().parent_path(), ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  // For example, a first byte of 5 has low bits 1, which pick "register_hotkey", and bit 4 set,
  // which sends the rest as raw bytes.
  const std::string name = kNames[data[0] & 3];
  const bool as_bytes = (data[0] & 4) != 0;
  std::string_view text = fuzz::as_text(data + 1, size - 1);

  CommandRequest request;
  request.name = name;
  request.window_label = "main";
  request.webview_label = "main";
  std::optional<json> arguments;
  if (as_bytes) {
    request.arguments = std::vector<std::uint8_t>(text.begin(), text.end());
  } else {
    json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded())
      return 0;
    // The copy must come before the move below, because the expected answer is worked out from it
    // after the request has taken the original.
    arguments = parsed;
    request.arguments = std::move(parsed);
  }

  const std::filesystem::path settings_file = data_folder_path() / "settings.json";
  const std::filesystem::path counter_file = data_folder_path() / kCounterFileName;
  // Both files are rewritten on each run that gets this far, because an earlier input may have
  // saved other settings or deleted the counter file. Without this a crash could depend on the
  // inputs before it.
  const std::string settings_before = *settings_to_json(in_force());
  write(settings_file, settings_before);
  write(counter_file, kCounterText);

  platform::testing::FakeApp app;
  app.state().manage(std::make_unique<AppState>(kCounter, in_force()));
  AppState& state = *app.state().find<AppState>();

  std::vector<CommandReply> replies;
  // Replies are collected in a list rather than a single slot, so a second answer is noticed. The
  // count is checked right after the call, so the answer has to come before the dispatcher
  // returns.
  bool handled =
      handle_invoke(app, request, [&](CommandReply reply) { replies.push_back(std::move(reply)); });

  auto unchanged = [&] {
    require(*state.settings.lock() == in_force(), "the settings in force are unchanged");
    require(*state.counter.lock() == kCounter, "the counter is unchanged");
    require(read(settings_file) == settings_before, "the settings file is unchanged");
    require(read(counter_file) == kCounterText, "the counter file is unchanged");
  };

  if (name != "save_settings" && name != "register_hotkey") {
    require(!handled && replies.empty(), "a near-miss name is left to the shell, unanswered");
    require(app.hotkeys().calls.empty(), "a near-miss name touches no hot key");
    unchanged();
    return 0;
  }
  require(handled && replies.size() == 1, "exactly one answer");
  const CommandReply& reply = replies.front();
  const char* key = name == "save_settings" ? "settings" : "hotkey";

  // The argument reader's verdict, from the rules.
  std::optional<json> value;
  std::string why;
  if (as_bytes) {
    // Only marks the case: the text for raw bytes is checked by its parts further down, not
    // against this word.
    why = "bytes";
  } else if (arguments->is_object() && arguments->contains(key)) {
    value = arguments->at(key);
  } else {
    why = "command " + name + " missing required key " + key;
  }
  if (!value) {
    require(!reply, "a missing or raw argument fails");
    if (as_bytes) {
      // The prefix already holds the command name, so the last search starts behind it: the name
      // must occur again in the reason itself.
      require(
          reply.error().starts_with(argument_error(key, name, "")) &&
              reply.error().find("bytes") != std::string::npos &&
              reply.error().find(name, argument_error(key, name, "").size()) != std::string::npos,
          "a bytes payload is refused with a text that names the command and says so");
    } else {
      require(reply.error() == argument_error(key, name, why), "the missing-key text");
    }
    require(app.hotkeys().calls.empty(), "an argument error touches no hot key");
    unchanged();
    return 0;
  }

  if (name == "save_settings") {
    // The reader is called directly as the reference here, so this part tests what the dispatcher
    // does with its result, not the reader's own rules.
    std::expected<AppSettings, std::string> settings = settings_from_value(*value);
    if (!settings) {
      require(!reply && reply.error() == argument_error(key, name, settings.error()),
              "the reader's text inside the argument error");
      unchanged();
      return 0;
    }
    require(reply.has_value() && reply->is_null(), "a save answers null");
    require(*state.settings.lock() == *settings, "the saved settings are in force");
    require(read(settings_file) == settings_to_json(*settings),
            "the file holds the saved settings");
    if (settings->counter_reset == "session") {
      require(*state.counter.lock() == 1, "a session save resets the counter");
      require(!std::filesystem::exists(counter_file), "a session save deletes the counter file");
    } else {
      require(*state.counter.lock() == kCounter, "other saves keep the counter");
      require(read(counter_file) == kCounterText, "other saves keep the counter file");
    }
    return 0;
  }

  // register_hotkey
  if (!value->is_string()) {
    // Only the two ends are fixed; the description of the value found may vary between them.
    require(!reply && reply.error().starts_with(argument_error(key, name, "invalid type: ")) &&
                reply.error().ends_with(", expected a string"),
            "a hot key that is not a string is an argument error");
    require(app.hotkeys().calls.empty(), "an argument error unregisters nothing");
    unchanged();
    return 0;
  }
  // This holds even when the text turns out to name no key, so a refused registration still leaves
  // no hot key behind.
  require(!app.hotkeys().calls.empty() && app.hotkeys().calls.front() == "unregister_all",
          "registering starts by unregistering everything");
  std::optional<HotkeyCombo> combo = parse_hotkey(value->get<std::string>());
  if (!combo) {
    require(!reply && reply.error() == "快捷键格式无效", "a text that names no key");
    require(app.hotkeys().registered().empty(), "then nothing is registered");
  } else {
    require(reply.has_value() && reply->is_null(), "a registration answers null");
    require(app.hotkeys().registered() == std::vector<HotkeyCombo>{*combo},
            "exactly the parsed combination is registered");
  }
  unchanged();
  return 0;
}
