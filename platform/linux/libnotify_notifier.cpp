#include "platform/linux/libnotify_notifier.h"

#include <libnotify/notify.h>

#include <string_view>

namespace zefu_screenshot::platform::linux_x11 {
namespace {

struct Message {
  std::string title;
  std::string body;
};

// A daemon with the "body-markup" capability reads the body as markup: "A&B_1.png" would not
// parse and "<b>" would vanish. The service's texts are plain, so they are escaped for it.
bool body_is_markup() {
  static const bool markup = [] {
    GList* caps = notify_get_server_caps();
    bool found = g_list_find_custom(caps, "body-markup", [](gconstpointer a, gconstpointer b) {
                   return g_strcmp0(static_cast<const char*>(a), static_cast<const char*>(b));
                 }) != nullptr;
    g_list_free_full(caps, g_free);
    return found;
  }();
  return markup;
}

void show_message(gpointer data, gpointer) {
  std::unique_ptr<Message> message(static_cast<Message*>(data));
  char* body = body_is_markup() ? g_markup_escape_text(message->body.c_str(), -1)
                                : g_strdup(message->body.c_str());
  NotifyNotification* notification = notify_notification_new(message->title.c_str(), body, nullptr);
  g_free(body);
  GError* error = nullptr;
  // Nobody waits for the outcome; the caller has already been told the request went out.
  if (!notify_notification_show(notification, &error))
    g_clear_error(&error);
  g_object_unref(notification);
}

class LibnotifyNotifier : public Notifier {
 public:
  explicit LibnotifyNotifier(GThreadPool* pool) : pool_(pool) {}
  ~LibnotifyNotifier() override {
    // Lets notifications asked for just before the exit still reach the daemon.
    g_thread_pool_free(pool_, FALSE, TRUE);
    notify_uninit();
  }

 protected:
  // Escaping and the D-Bus call happen on the worker: show() must not wait for the daemon.
  std::expected<void, std::string> show_impl(std::string_view title,
                                             std::string_view body) override {
    auto* message = new Message{std::string(title), std::string(body)};
    GError* error = nullptr;
    if (!g_thread_pool_push(pool_, message, &error)) {
      delete message;
      std::string text = error->message;
      g_error_free(error);
      return std::unexpected(text);
    }
    return {};
  }

 private:
  GThreadPool* pool_;
};

}  // namespace

std::expected<std::unique_ptr<Notifier>, std::string> make_libnotify_notifier(
    const std::string& app_name) {
  if (!notify_is_initted() && !notify_init(app_name.c_str())) {
    return std::unexpected("the notification library could not be initialised");
  }
  GError* error = nullptr;
  // One worker keeps notifications in the order they were asked for.
  GThreadPool* pool = g_thread_pool_new(show_message, nullptr, 1, FALSE, &error);
  if (!pool) {
    std::string text = error->message;
    g_error_free(error);
    return std::unexpected(text);
  }
  return std::make_unique<LibnotifyNotifier>(pool);
}

}  // namespace zefu_screenshot::platform::linux_x11
