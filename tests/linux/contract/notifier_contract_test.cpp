// The fake and the libnotify notifier show the same texts the same way: what the user reads is
// what the service asked for. The real one is read back from a notification daemon (dunst).

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <pango/pango.h>

#include "platform/linux/libnotify_notifier.h"
#include "platform/testing/fake_notifier.h"
#include "x_test_support.h"

namespace zefu_screenshot::platform {
namespace {

using namespace std::chrono_literals;

struct Shown {
  std::string title;
  std::string body;
  bool operator==(const Shown&) const = default;
  // NOLINTNEXTLINE(readability-identifier-naming): the name gtest looks up to print a value.
  friend void PrintTo(const Shown& shown, std::ostream* out) {
    *out << "{" << shown.title << " | " << shown.body << "}";
  }
};

// What a daemon showed, as the user reads it: dunst prints each notification it gets, the body
// as the markup it was sent (dunst reads bodies as markup), which pango turns into its text.
class Dunst {
 public:
  Dunst()
      : output_(std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                "/zefu-dunst-" + std::to_string(::getpid()) + ".out") {
    pid_ = ::fork();
    if (pid_ == 0) {
      std::freopen(output_.c_str(), "w", stdout);
      ::execlp("dunst", "dunst", "-print", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ready_ = zefu_screenshot::testing::pump_until(
        [&] {
          GVariant* reply = g_dbus_connection_call_sync(
              bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
              "org.freedesktop.Notifications", "GetServerInformation", nullptr, nullptr,
              G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, nullptr);
          if (reply)
            g_variant_unref(reply);
          return reply != nullptr;
        },
        10s);
    g_object_unref(bus);
  }
  ~Dunst() {
    ::kill(pid_, SIGTERM);
    std::remove(output_.c_str());
  }
  bool ready() const { return ready_; }

  std::vector<Shown> shown() const {
    std::ifstream in(output_);
    std::vector<Shown> all;
    std::string line;
    std::optional<std::string> summary;
    while (std::getline(in, line)) {
      if (auto value = field(line, "summary"))
        summary = value;
      else if (auto body = field(line, "body"); body && summary)
        all.push_back({*summary, plain_text(*body)});
    }
    return all;
  }

 private:
  // "\tname: 'value'" of one line; the texts shown here are one line each.
  static std::optional<std::string> field(const std::string& line, const std::string& name) {
    const std::string head = "\t" + name + ": '";
    if (!line.starts_with(head) || !line.ends_with("'"))
      return std::nullopt;
    return line.substr(head.size(), line.size() - head.size() - 1);
  }
  static std::string plain_text(const std::string& markup) {
    char* text = nullptr;
    GError* error = nullptr;
    if (!pango_parse_markup(markup.c_str(), -1, 0, nullptr, &text, nullptr, &error)) {
      std::string problem = "(not markup: " + std::string(error->message) + ") " + markup;
      g_error_free(error);
      return problem;
    }
    std::string plain = text;
    g_free(text);
    return plain;
  }

  std::string output_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

struct Backend {
  std::string name;
  std::function<std::unique_ptr<Notifier>()> open;
  // Waits until `count` notifications were shown; all of them.
  std::function<std::vector<Shown>(Notifier&, std::size_t count)> shown;
};

std::vector<Backend> backends() {
  return {
      {"fake", [] { return std::make_unique<testing::FakeNotifier>(); },
       [](Notifier& notifier, std::size_t) {
         const auto& shown = static_cast<testing::FakeNotifier&>(notifier).shown;
         std::vector<Shown> all;
         all.reserve(shown.size());
         for (const auto& n : shown)
           all.push_back({n.title, n.body});
         return all;
       }},
      {"libnotify",
       []() -> std::unique_ptr<Notifier> {
         auto opened = linux_x11::make_libnotify_notifier({.app_name = "ZEFU截图"});
         if (!opened)
           ADD_FAILURE() << opened.error();
         return opened ? std::move(*opened) : nullptr;
       },
       [](Notifier&, std::size_t count) {
         static Dunst dunst;
         EXPECT_TRUE(dunst.ready()) << "dunst did not come up";
         std::vector<Shown> all;
         zefu_screenshot::testing::pump_until([&] { return (all = dunst.shown()).size() >= count; },
                                              10s);
         return all;
       }},
  };
}

class NotifierContract : public ::testing::TestWithParam<Backend> {};

TEST_P(NotifierContract, TextsAreShownAsTheyAreAndANulIsRefused) {
  const Backend& backend = GetParam();
  // Up first, so nothing is asked before the daemon runs.
  backend.shown(*backend.open(), 0);
  auto notifier = backend.open();
  ASSERT_NE(notifier, nullptr);
  struct Case {
    std::string body;
    bool shown;
  };
  const Case cases[] = {
      {"截图已保存: 1.png", true},
      {"程序已最小化到托盘，右下角点击图标可重新打开", true},
      // A prefix is the user's text: markup characters are letters of the name.
      {"截图已保存: A&B<b>_1.png", true},
      {"截图已保存: \"x\" 'y' &amp;_2.png", true},
      {std::string("截图已保存: a\0b.png", 24), false},
  };
  std::vector<Shown> expected;
  for (const Case& c : cases) {
    auto result = notifier->show("ZEFU截图", c.body);
    EXPECT_EQ(result.has_value(), c.shown) << c.body;
    if (c.shown)
      expected.push_back({"ZEFU截图", c.body});
  }
  EXPECT_EQ(backend.shown(*notifier, expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(Backends, NotifierContract, ::testing::ValuesIn(backends()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zefu_screenshot::platform
