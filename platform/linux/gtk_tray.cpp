#include "platform/linux/gtk_tray.h"

#include <cstring>
#include <deque>
#include <memory>
#include <utility>

// GtkStatusIcon is deprecated in GTK 3 but is the only GTK way to an XEmbed tray icon, which is
// what trays without the StatusNotifier protocol show.
#define GDK_DISABLE_DEPRECATION_WARNINGS
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>

namespace zefu_screenshot::platform::linux_x11 {
namespace {

std::expected<GdkPixbuf*, std::string> pixbuf_of(const ImageView& image) {
  std::size_t row = std::size_t(image.width) * 4;
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, int(image.width), int(image.height));
  if (pixbuf == nullptr)
    return std::unexpected("cannot make the tray image");
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* in = image.pixels.data() + y * row;
    guchar* out = pixels + std::size_t(y) * stride;
    if (image.layout == PixelLayout::kRgba) {
      std::memcpy(out, in, row);
      continue;
    }
    for (std::uint32_t x = 0; x < image.width; ++x, in += 4, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = 0xff;
    }
  }
  return pixbuf;
}

std::optional<TrayIconEvent::Button> button_of(guint button) {
  switch (button) {
    case 1:
      return TrayIconEvent::Button::kLeft;
    case 2:
      return TrayIconEvent::Button::kMiddle;
    case 3:
      return TrayIconEvent::Button::kRight;
    default:
      return std::nullopt;
  }
}

// One icon with its menu; lives as long as the tray.
struct Icon {
  TrayIconSpec spec;
  GtkStatusIcon* status_icon = nullptr;
  GtkWidget* menu = nullptr;
  std::deque<std::string> item_ids;  // stable addresses for the signal handlers

  ~Icon() {
    if (status_icon)
      g_object_unref(status_icon);
    if (menu) {
      gtk_widget_destroy(menu);
      g_object_unref(menu);
    }
  }

  void report(const TrayIconEvent& event) const {
    if (spec.on_icon_event)
      spec.on_icon_event(event);
  }

  static gboolean on_press(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    auto* icon = static_cast<Icon*>(data);
    auto button = button_of(event->button);
    if (!button)
      return FALSE;
    if (event->type == GDK_2BUTTON_PRESS) {
      icon->report(
          {TrayIconEvent::Kind::kDoubleClick, *button, TrayIconEvent::ButtonState::kPressed});
      return TRUE;
    }
    if (event->type != GDK_BUTTON_PRESS)
      return TRUE;
    icon->report({TrayIconEvent::Kind::kClick, *button, TrayIconEvent::ButtonState::kPressed});
    bool opens_menu = *button == TrayIconEvent::Button::kRight ||
                      (*button == TrayIconEvent::Button::kLeft && icon->spec.menu_on_left_click);
    if (opens_menu && icon->menu != nullptr) {
      gtk_menu_popup(GTK_MENU(icon->menu), nullptr, nullptr, gtk_status_icon_position_menu,
                     icon->status_icon, event->button, event->time);
    }
    // Handled here, so GTK's own "activate" and "popup-menu" do not follow.
    return TRUE;
  }

  static gboolean on_release(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    auto* icon = static_cast<Icon*>(data);
    if (auto button = button_of(event->button)) {
      icon->report({TrayIconEvent::Kind::kClick, *button, TrayIconEvent::ButtonState::kReleased});
    }
    return TRUE;
  }

  static void on_item(GtkMenuItem* item, gpointer data) {
    auto* icon = static_cast<Icon*>(g_object_get_data(G_OBJECT(item), "zefu-icon"));
    if (icon->spec.on_menu_event)
      icon->spec.on_menu_event(*static_cast<std::string*>(data));
  }
};

class GtkTray final : public Tray {
 protected:
  std::expected<void, std::string> create_icon_impl(TrayIconSpec spec) override {
    auto pixbuf = pixbuf_of(spec.image);
    if (!pixbuf)
      return std::unexpected(pixbuf.error());
    auto icon = std::make_unique<Icon>();
    icon->spec = std::move(spec);
    icon->spec.image = {};  // the caller's pixels are copied into the pixbuf
    if (auto menu = build_menu(*icon); !menu) {
      g_object_unref(*pixbuf);
      return std::unexpected(menu.error());
    }
    GList* before = gtk_window_list_toplevels();
    icon->status_icon = GTK_STATUS_ICON(
        g_object_new(GTK_TYPE_STATUS_ICON, "pixbuf", *pixbuf, "title", icon->spec.title.c_str(),
                     "tooltip-text", icon->spec.tooltip.c_str(), nullptr));
    g_object_unref(*pixbuf);
    name_icon_window(before, icon->spec.id);
    g_list_free(before);
    GtkStatusIcon* status_icon = icon->status_icon;
    g_signal_connect(status_icon, "button-press-event", G_CALLBACK(&Icon::on_press), icon.get());
    g_signal_connect(status_icon, "button-release-event", G_CALLBACK(&Icon::on_release),
                     icon.get());
    icons_.push_back(std::move(icon));
    return {};
  }

 private:
  // The id becomes the icon window's WM_CLASS, as gtk_status_icon_set_name() would make it.
  // Works around that call in GTK 3.24 (seen in 3.24.38): it hides, unrealizes and shows again
  // the plug that the icon showed when it was made, and GDK then logs the critical
  // "gdk_window_thaw_toplevel_updates: assertion ... failed", even right after the icon is made.
  // So the property is set on the plug's X window itself. It can go when a GTK 3 release names
  // the icon without that message (the tray test fails on any CRITICAL line), or with
  // GtkStatusIcon itself, when the tray moves to a StatusNotifier item.
  static void name_icon_window(GList* toplevels_before, const std::string& id) {
    GList* now = gtk_window_list_toplevels();
    for (GList* w = now; w != nullptr; w = w->next) {
      if (!GTK_IS_PLUG(w->data) || g_list_find(toplevels_before, w->data) != nullptr)
        continue;
      GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(w->data));
      if (window == nullptr || !GDK_IS_X11_WINDOW(window))
        continue;
      XClassHint hint{const_cast<char*>(id.c_str()), const_cast<char*>(id.c_str())};
      XSetClassHint(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), &hint);
    }
    g_list_free(now);
  }

  static std::expected<void, std::string> build_menu(Icon& icon) {
    if (icon.spec.menu.empty())
      return {};
    GtkWidget* menu = gtk_menu_new();
    if (menu == nullptr)
      return std::unexpected("cannot make the tray menu");
    icon.menu = g_object_ref_sink(menu);
    for (const MenuItem& item : icon.spec.menu) {
      GtkWidget* widget = nullptr;
      if (item.separator) {
        widget = gtk_separator_menu_item_new();
      } else {
        widget = gtk_menu_item_new_with_label(item.text.c_str());
        gtk_widget_set_sensitive(widget, item.enabled);
        if (item.accelerator) {
          guint key = 0;
          GdkModifierType modifiers{};
          gtk_accelerator_parse(item.accelerator->c_str(), &key, &modifiers);
          if (key == 0) {
            gtk_widget_destroy(widget);
            return std::unexpected("the accelerator \"" + *item.accelerator + "\" of menu item \"" +
                                   item.id + "\" is not valid");
          }
          GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget));
          gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, modifiers);
        }
        icon.item_ids.push_back(item.id);
        g_object_set_data(G_OBJECT(widget), "zefu-icon", &icon);
        g_signal_connect(widget, "activate", G_CALLBACK(&Icon::on_item), &icon.item_ids.back());
      }
      gtk_widget_show(widget);
      gtk_menu_shell_append(GTK_MENU_SHELL(icon.menu), widget);
    }
    return {};
  }

  std::vector<std::unique_ptr<Icon>> icons_;
};

}  // namespace

std::unique_ptr<Tray> make_gtk_tray() {
  return std::make_unique<GtkTray>();
}

}  // namespace zefu_screenshot::platform::linux_x11
