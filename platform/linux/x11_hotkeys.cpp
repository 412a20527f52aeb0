/*
 * Turns key grabs on the X root window into pressed and released events for one handler.
 * Registering maps a key to a keycode and grabs it under four lock-key states; a GLib source then
 * wakes read_events, which matches incoming key events against the registrations. Grab errors
 * arrive asynchronously, so they are collected by an XErrorTrap and a sync. The registrations, the
 * display and the source are used from the main loop's thread without locking.
 */
#include "platform/linux/x11_hotkeys.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <glib.h>

#include "platform/linux/x_error_trap.h"

namespace zefu_screenshot::platform::linux_x11 {
namespace {

// The ranges rely on both Key and the X keysyms running consecutively: kKeyC is 2 past kKeyA,
// which gives XK_a + 2, or XK_c. Letters use the lower-case keysym; Shift is asked for through the
// modifiers.
KeySym key_sym(Key key) {
  auto index = [](Key k) { return static_cast<int>(k); };
  if (key >= Key::kDigit0 && key <= Key::kDigit9)
    return XK_0 + index(key) - index(Key::kDigit0);
  if (key >= Key::kKeyA && key <= Key::kKeyZ)
    return XK_a + index(key) - index(Key::kKeyA);
  if (key >= Key::kF1 && key <= Key::kF12)
    return XK_F1 + index(key) - index(Key::kF1);
  switch (key) {
    case Key::kTab:
      return XK_Tab;
    case Key::kEscape:
      return XK_Escape;
    case Key::kSpace:
      return XK_space;
    case Key::kEnter:
      return XK_Return;
    case Key::kPrintScreen:
      return XK_Print;
    default:
      // Not an error yet: register_hotkey_impl turns NoSymbol into keycode 0 and refuses the
      // combination.
      return NoSymbol;
  }
}

// Alt is taken as Mod1 and Super as Mod4, the usual X assignment. read_events compares against the
// same bits, so a modifier added here must be added to its mask too.
unsigned x_modifiers(Modifiers modifiers) {
  unsigned mask = 0;
  if (modifiers.has(Modifier::kAlt))
    mask |= Mod1Mask;
  if (modifiers.has(Modifier::kControl))
    mask |= ControlMask;
  if (modifiers.has(Modifier::kShift))
    mask |= ShiftMask;
  if (modifiers.has(Modifier::kSuper))
    mask |= Mod4Mask;
  return mask;
}

// The modifier bit that Num_Lock sets on this server (Mod2 on nearly every keymap).
unsigned find_num_lock_mask(Display* display) {
  unsigned mask = Mod2Mask;
  KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
  XModifierKeymap* map = XGetModifierMapping(display);
  // Without a map or a Num_Lock key the usual Mod2 stands. Keycode 0 must not reach the search,
  // since unused slots in the map hold 0 and would match.
  if (map == nullptr || num_lock == 0) {
    if (map != nullptr)
      XFreeModifiermap(map);
    return mask;
  }
  // The map is eight rows of max_keypermod keycodes, one row for each modifier bit. Num_Lock found
  // in row 4 gives 1 << 4, or 16, which is Mod2Mask.
  for (int modifier = 0; modifier < 8; ++modifier) {
    for (int i = 0; i < map->max_keypermod; ++i) {
      if (map->modifiermap[modifier * map->max_keypermod + i] == num_lock)
        mask = 1u << modifier;
    }
  }
  XFreeModifiermap(map);
  return mask;
}

// Watches the hot-key connection from the GLib main loop. Xlib reads ahead into its own queue,
// so a readable socket is not the only sign of work: queued events count too.
struct XSource {
  // Must stay the first member: GLib allocates sizeof(XSource) and passes a GSource pointer, which
  // the callbacks cast back.
  GSource source;
  GPollFD poll;
  Display* display;
};

gboolean x_source_prepare(GSource* source, gint* timeout) {
  *timeout = -1;
  // True skips the wait in poll. Events already read into Xlib's queue leave the socket quiet, and
  // without this they would sit there until the next key. The timeout of -1 sets no limit of its
  // own.
  return XQLength(reinterpret_cast<XSource*>(source)->display) > 0;
}

gboolean x_source_check(GSource* source) {
  auto* x = reinterpret_cast<XSource*>(source);
  return (x->poll.revents & G_IO_IN) != 0 || XQLength(x->display) > 0;
}

gboolean x_source_dispatch(GSource*, GSourceFunc callback, gpointer data) {
  return callback(data);
}

// NOLINTNEXTLINE(readability-identifier-naming): a constant that GLib takes by non-const pointer.
GSourceFuncs kXSourceFuncs = {x_source_prepare, x_source_check, x_source_dispatch, nullptr, {}, {}};

// Owns the display connection and the GLib source. The source holds a plain pointer to this
// object, so the object must not move while the source is attached.
class X11HotkeysImpl final : public X11Hotkeys {
 public:
  X11HotkeysImpl(Display* display, EventHandler on_event)
      : display_(display),
        root_(DefaultRootWindow(display)),
        num_lock_mask_(find_num_lock_mask(display)),
        on_event_(std::move(on_event)) {
    // A held key then repeats presses only, without the fake releases in between, so a press
    // that comes while the key is down is a repeat.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display_, True, &supported);
    source_ = g_source_new(&kXSourceFuncs, sizeof(XSource));
    auto* x = reinterpret_cast<XSource*>(source_);
    x->display = display_;
    x->poll.fd = ConnectionNumber(display_);
    x->poll.events = G_IO_IN | G_IO_HUP | G_IO_ERR;
    g_source_add_poll(source_, &x->poll);
    g_source_set_callback(source_, &X11HotkeysImpl::on_readable, this, nullptr);
    // Null attaches to the default main context, so the handler runs on the thread that iterates
    // it.
    g_source_attach(source_, nullptr);
  }

  ~X11HotkeysImpl() override {
    // The source goes first, as it polls the connection's descriptor and calls into this object.
    // Closing the connection then ends the remaining grabs.
    g_source_destroy(source_);
    g_source_unref(source_);
    XCloseDisplay(display_);
  }

 protected:
  std::expected<void, std::string> register_hotkey_impl(const HotkeyCombo& combo) override {
    KeySym sym = key_sym(combo.key);
    KeyCode keycode = sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
    // Both a key without a keysym and a keysym missing from the keymap end here. Grabbing with 0
    // would mean AnyKey and take the whole keyboard for these modifiers.
    if (keycode == 0) {
      return std::unexpected(describe(combo) + ": the keyboard map has no key for " +
                             std::string(key_code(combo.key)));
    }
    Registration registration{combo, next_id_, keycode, x_modifiers(combo.modifiers)};
    std::optional<XErrorEvent> error;
    {
      XErrorTrap trap(display_);
      for (unsigned variant : lock_variants()) {
        XGrabKey(display_, keycode, registration.modifiers | variant, root_, False, GrabModeAsync,
                 GrabModeAsync);
      }
      // XGrabKey only queues a request; the round trip brings back a refusal of any of the four
      // grabs.
      error = trap.sync();
      if (error) {
        // Some variants may have been granted; a half-made registration would fire only with
        // some lock keys on.
        ungrab(registration);
        // Waits for the ungrabs while the trap is still in place, so an error from them does not
        // reach the handler outside it.
        trap.sync();
      }
    }
    if (error) {
      if (error->error_code == BadAccess) {
        return std::unexpected(describe(combo) +
                               " is already grabbed by another X client (BadAccess)");
      }
      return std::unexpected("grabbing " + describe(combo) +
                             " failed: " + XErrorTrap::error_text(display_, *error));
    }
    // Reached after full success only, so a failed attempt uses up no id.
    ++next_id_;
    registrations_.push_back(registration);
    return {};
  }

  std::expected<void, std::string> unregister_all_impl() override {
    XErrorTrap trap(display_);
    for (const Registration& r : registrations_)
      ungrab(r);
    // The list is emptied even if the server then reports an error, so no further events are
    // delivered for these keys.
    registrations_.clear();
    if (auto error = trap.sync()) {
      return std::unexpected("releasing the hot keys failed: " +
                             XErrorTrap::error_text(display_, *error));
    }
    return {};
  }

 private:
  struct Registration {
    HotkeyCombo combo;
    std::uint32_t id;
    unsigned keycode;
    unsigned modifiers;
    // Set by a reported press and cleared by its release. It filters auto-repeat and drops
    // releases whose press was not reported.
    bool held = false;
  };

  // A grab matches the exact modifier state, so each lock combination needs its own. For Control
  // with NumLock on Mod2 the four masks are 4, 6, 20 and 22. If NumLock's bit were not covered,
  // the hot key would go dead while it is on.
  std::array<unsigned, 4> lock_variants() const {
    return {0u, LockMask, num_lock_mask_, LockMask | num_lock_mask_};
  }

  void ungrab(const Registration& r) {
    for (unsigned variant : lock_variants()) {
      XUngrabKey(display_, static_cast<int>(r.keycode), r.modifiers | variant, root_);
    }
  }

  static gboolean on_readable(gpointer self) {
    static_cast<X11HotkeysImpl*>(self)->read_events();
    return G_SOURCE_CONTINUE;
  }

  void read_events() {
    // Leaves out CapsLock, NumLock and the mouse-button bits, which may be set in an event's state
    // without changing which hot key was meant.
    const unsigned relevant = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;
    // Drains everything, as XPending also reads what waits on the socket.
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type != KeyPress && event.type != KeyRelease)
        continue;
      const XKeyEvent& key = event.xkey;
      for (Registration& r : registrations_) {
        if (r.keycode != key.keycode)
          continue;
        std::optional<HotkeyEvent> report;
        if (event.type == KeyPress) {
          // The comparison is exact: a registration for Control does not fire for Control+Shift on
          // the same key.
          if ((key.state & relevant) != r.modifiers || r.held)
            continue;
          r.held = true;
          // The combination and id are copied into the report, so it stays valid if the handler
          // clears the registrations.
          report = HotkeyEvent{r.combo, r.id, HotkeyState::kPressed};
        } else {
          // The modifiers may be let go first; the key's own release ends the press.
          if (!r.held)
            continue;
          r.held = false;
          report = HotkeyEvent{r.combo, r.id, HotkeyState::kReleased};
        }
        // The handler may change the registrations; stop looking at them.
        on_event_(*report);
        break;
      }
    }
  }

  Display* display_;
  ::Window root_;
  unsigned num_lock_mask_;
  EventHandler on_event_;
  GSource* source_ = nullptr;
  std::vector<Registration> registrations_;
  // Not reset by unregister_all_impl, so a later registration does not take over the id of a
  // released one.
  std::uint32_t next_id_ = 1;
};

}  // namespace

std::expected<std::unique_ptr<X11Hotkeys>, std::string> X11Hotkeys::open(EventHandler on_event) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    const char* name = XDisplayName(nullptr);
    return std::unexpected(std::string("cannot open the X display \"") + (name ? name : "") +
                           "\" for hot keys");
  }
  // The new object takes over the connection and closes it in its destructor.
  return std::make_unique<X11HotkeysImpl>(display, std::move(on_event));
}

}  // namespace zefu_screenshot::platform::linux_x11
