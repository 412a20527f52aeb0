#include "platform/linux/libnotify_notifier.h"

#include <libnotify/notify.h>

#include <string_view>
#include <utility>

namespace zefu_screenshot::platform::linux_x11 {
namespace {

struct Message {
  std::string title;
  std::string body;
};

// What every notification carries besides its texts; read by the worker.
struct Sender {
  Sender(std::string entry, GdkPixbuf* pixbuf) : desktop_entry(std::move(entry)), icon(pixbuf) {}
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;
  ~Sender() {
    if (icon)
      g_object_unref(icon);
  }
  std::string desktop_entry;
  GdkPixbuf* icon;  // none: the daemon's own
};

GdkPixbuf* copy_icon(const std::optional<ImageView>& icon) {
  if (!icon || icon->layout != PixelLayout::kRgba || icon->width == 0 || icon->height == 0 ||
      icon->pixels.size() < std::size_t{icon->width} * icon->height * 4) {
    return nullptr;
  }
  GBytes* bytes = g_bytes_new(icon->pixels.data(), std::size_t{icon->width} * icon->height * 4);
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
                                static_cast<int>(icon->height), static_cast<int>(icon->width * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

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

void show_message(gpointer data, gpointer sender_data) {
  std::unique_ptr<Message> message(static_cast<Message*>(data));
  const Sender& sender = *static_cast<const Sender*>(sender_data);
  char* body = body_is_markup() ? g_markup_escape_text(message->body.c_str(), -1)
                                : g_strdup(message->body.c_str());
  NotifyNotification* notification = notify_notification_new(message->title.c_str(), body, nullptr);
  g_free(body);
  if (!sender.desktop_entry.empty()) {
    notify_notification_set_hint(notification, "desktop-entry",
                                 g_variant_new_string(sender.desktop_entry.c_str()));
  }
  if (sender.icon)
    notify_notification_set_image_from_pixbuf(notification, sender.icon);
  GError* error = nullptr;
  // Nobody waits for the outcome; the caller has already been told the request went out.
  if (!notify_notification_show(notification, &error))
    g_clear_error(&error);
  g_object_unref(notification);
}

class LibnotifyNotifier : public Notifier {
 public:
  LibnotifyNotifier(GThreadPool* pool, std::unique_ptr<Sender> sender)
      : pool_(pool), sender_(std::move(sender)) {}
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
  std::unique_ptr<Sender> sender_;  // the worker's, until the pool is gone
};

}  // namespace

std::expected<std::unique_ptr<Notifier>, std::string> make_libnotify_notifier(
    const NotificationSender& sender) {
  if (!notify_is_initted() && !notify_init(sender.app_name.c_str())) {
    return std::unexpected("the notification library could not be initialised");
  }
  auto shared = std::make_unique<Sender>(sender.desktop_entry, copy_icon(sender.icon));
  GError* error = nullptr;
  // One worker keeps notifications in the order they were asked for.
  GThreadPool* pool = g_thread_pool_new(show_message, shared.get(), 1, FALSE, &error);
  if (!pool) {
    std::string text = error->message;
    g_error_free(error);
    return std::unexpected(text);
  }
  return std::make_unique<LibnotifyNotifier>(pool, std::move(shared));
}

}  // namespace zefu_screenshot::platform::linux_x11
