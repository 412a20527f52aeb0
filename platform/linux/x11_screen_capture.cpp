/*
 * Grabs a rectangle of the X root window and returns it as packed four-byte pixels. A capture
 * tries a shared-memory image first and falls back to a plain request for good once that fails;
 * view_of then either points at the shared pixels or fills a kept buffer. The view returned
 * borrows that memory, so it must be used before the next capture, which may overwrite or release
 * it. A low-priority idle callback can run a capture ahead of time to warm the segment up.
 */
#include "platform/linux/x11_screen_capture.h"

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <glib.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "platform/linux/x_error_trap.h"

namespace zefu_screenshot::platform::linux_x11 {
namespace {

// 32 bits a pixel, least significant byte first, red in the third byte: blue, green, red, x in
// memory, which is what the encoder takes as it is.
bool is_bgrx(const XImage& image) {
  return image.bits_per_pixel == 32 && image.byte_order == LSBFirst && image.red_mask == 0xff0000 &&
         image.green_mask == 0xff00 && image.blue_mask == 0xff;
}

struct Channel {
  unsigned long mask;
  int shift;  // of the lowest bit of the mask
  int bits;
};

// Skips the zero bits below the mask and then counts its ones: 0xf800 gives shift 11 and 5 bits. A
// zero mask ends both loops at once and gives 0 bits.
Channel channel(unsigned long mask) {
  Channel c{mask, 0, 0};
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++c.shift;
  }
  while ((mask & 1) != 0) {
    mask >>= 1;
    ++c.bits;
  }
  return c;
}

// Stretches a channel to 0..255, with half the divisor added to round to nearest. For 5 bits top
// is 31: 31 becomes 255, and 16 becomes (4080 + 15) / 31, or 132. A mask without bits would divide
// by zero; view_of turns those away first.
std::uint8_t scale(unsigned long pixel, const Channel& c) {
  unsigned long value = (pixel & c.mask) >> c.shift;
  unsigned long top = (1ul << c.bits) - 1;
  return static_cast<std::uint8_t>((value * 255 + top / 2) / top);
}

// Owns the connection, the shared segment and the fallback buffer. The idle callback holds a plain
// pointer to the object.
class X11ScreenCaptureImpl final : public X11ScreenCapture {
 public:
  explicit X11ScreenCaptureImpl(Display* display)
      : display_(display), root_(DefaultRootWindow(display)) {
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    // Monitors came with RandR 1.5; an older server has only the root window.
    has_randr_ = XRRQueryExtension(display_, &event_base, &error_base) == True &&
                 XRRQueryVersion(display_, &major, &minor) != 0 &&
                 (major > 1 || (major == 1 && minor >= 5));
    // The extension being present does not prove that the server can attach this process's memory;
    // capture_impl finds that out and clears the flag.
    use_shm_ = XShmQueryExtension(display_) == True;
  }

  ~X11ScreenCaptureImpl() override {
    // The callback must go before the object it points to. The segment is released next, because
    // detaching it needs the open connection.
    if (prepare_source_ != 0)
      g_source_remove(prepare_source_);
    drop_shm_image();
    XCloseDisplay(display_);
  }

 protected:
  std::expected<std::vector<Screen>, std::string> screens_impl() override {
    XWindowAttributes root;
    if (XGetWindowAttributes(display_, root_, &root) == 0) {
      return std::unexpected("cannot read the size of the X root window");
    }
    std::vector<Screen> screens;
    if (has_randr_) {
      int count = 0;
      // True asks for active monitors only.
      XRRMonitorInfo* monitors = XRRGetMonitors(display_, root_, True, &count);
      for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& m = monitors[i];
        if (m.width <= 0 || m.height <= 0)
          continue;
        char* name = XGetAtomName(display_, m.name);
        screens.push_back(Screen{name ? name : "", m.x, m.y, static_cast<std::uint32_t>(m.width),
                                 static_cast<std::uint32_t>(m.height)});
        if (name)
          XFree(name);
      }
      if (monitors)
        XRRFreeMonitors(monitors);
    }
    // Covers a server without monitor support as well as one that lists no usable monitor, so a
    // successful result has at least one screen.
    if (screens.empty()) {
      screens.push_back(Screen{"root", 0, 0, static_cast<std::uint32_t>(root.width),
                               static_cast<std::uint32_t>(root.height)});
    }
    return screens;
  }

  std::expected<ImageView, std::string> capture_impl(const Screen& screen) override {
    // This capture does the work a waiting warm-up would have done.
    if (prepare_source_ != 0) {
      g_source_remove(prepare_source_);
      prepare_source_ = 0;
    }
    XWindowAttributes root;
    // Read afresh for each capture, since the root window can be resized after the screens were
    // listed.
    if (XGetWindowAttributes(display_, root_, &root) == 0) {
      return std::unexpected("cannot read the size of the X root window");
    }
    // The sums are made in 64 bits, because int plus uint32 would wrap. On a root 3840 wide, x
    // 1920 with width 1920 just fits and 1921 is refused. X answers a rectangle outside the root
    // with an error.
    if (screen.width == 0 || screen.height == 0 || screen.x < 0 || screen.y < 0 ||
        screen.x + std::int64_t{screen.width} > root.width ||
        screen.y + std::int64_t{screen.height} > root.height) {
      return std::unexpected("screen \"" + screen.name + "\" (" + std::to_string(screen.width) +
                             "x" + std::to_string(screen.height) + "+" + std::to_string(screen.x) +
                             "+" + std::to_string(screen.y) + ") lies outside the X root window");
    }
    if (use_shm_) {
      // The outer optional says whether shared memory worked. An error inside it, such as an
      // unsupported visual, is returned as it is, since the plain request would meet the same
      // visual.
      if (auto image = capture_shm(screen, root))
        return *image;
      // The server may refuse to share memory (another host, another user); from then on the
      // plain request serves.
      use_shm_ = false;
      drop_shm_image();
    }
    return capture_plain(screen);
  }

  // A fresh segment costs the first grab several times what the others take, mostly faulting
  // in its pages on both sides; it is done once the loop has nothing more urgent.
  void prepare_impl(const Screen& screen) override {
    if (!use_shm_)
      return;
    // Further calls before the loop goes idle replace the screen and share the one pending source.
    prepare_for_ = screen;
    if (prepare_source_ == 0)
      prepare_source_ = g_idle_add_full(G_PRIORITY_LOW, prepare_when_idle, this, nullptr);
  }

 private:
  static gboolean prepare_when_idle(gpointer data) {
    auto* self = static_cast<X11ScreenCaptureImpl*>(data);
    // Cleared before the capture, or capture_impl would remove the very source that is running.
    // The return value below ends it.
    self->prepare_source_ = 0;
    auto grabbed = self->capture_impl(self->prepare_for_);
    // Holds when the view points straight at the segment. Otherwise view_of has already read the
    // pixels while copying or converting them.
    if (grabbed &&
        grabbed->pixels.data() == reinterpret_cast<const std::uint8_t*>(self->shm_info_.shmaddr)) {
      const long page = sysconf(_SC_PAGESIZE);
      const std::size_t step = page > 0 ? static_cast<std::size_t>(page) : 4096;
      std::uint8_t sum = 0;
      // One byte in each page is enough to fault it in.
      for (std::size_t at = 0; at < grabbed->pixels.size(); at += step)
        sum ^= grabbed->pixels[at];
      // Keeps the reads: they are what maps the pages into this process.
      volatile std::uint8_t sink = sum;
      (void)sink;
    }
    return G_SOURCE_REMOVE;
  }

  // None when shared memory does not serve.
  std::optional<std::expected<ImageView, std::string>> capture_shm(const Screen& screen,
                                                                   const XWindowAttributes& root) {
    // The segment is kept while the size stays the same; another size replaces it, which ends
    // earlier views into it.
    if (shm_image_ == nullptr || shm_image_->width != static_cast<int>(screen.width) ||
        shm_image_->height != static_cast<int>(screen.height)) {
      drop_shm_image();
      if (!make_shm_image(screen.width, screen.height, root))
        return std::nullopt;
    }
    XErrorTrap trap(display_);
    Status ok = XShmGetImage(display_, root_, shm_image_, screen.x, screen.y, AllPlanes);
    // A refusal can come as an X error or as a zero status; either one sends the caller to the
    // plain request.
    if (trap.sync() || ok == 0)
      return std::nullopt;
    return view_of(*shm_image_);
  }

  bool make_shm_image(std::uint32_t width, std::uint32_t height, const XWindowAttributes& root) {
    // The image keeps a pointer to the segment's description, so it lives in the object.
    shm_info_ = XShmSegmentInfo{};
    XShmSegmentInfo& info = shm_info_;
    // Created without pixel memory: Xlib works out bytes_per_line first, and the segment is sized
    // from it.
    XImage* image =
        XShmCreateImage(display_, root.visual, root.depth, ZPixmap, nullptr, &info, width, height);
    if (image == nullptr)
      return false;
    // Widened before multiplying, and taken from bytes_per_line so that row padding is included.
    std::size_t bytes = std::size_t(image->bytes_per_line) * image->height;
    info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (info.shmid < 0) {
      XDestroyImage(image);
      return false;
    }
    void* memory = shmat(info.shmid, nullptr, 0);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): shmat's documented failure value.
    if (memory == reinterpret_cast<void*>(-1)) {
      // Nothing is attached yet, so the removal takes effect at once and the segment does not
      // outlive the failure.
      shmctl(info.shmid, IPC_RMID, nullptr);
      XDestroyImage(image);
      return false;
    }
    // The server is told where to write as the distance of data from shmaddr, so both start at the
    // same address for an offset of 0.
    info.shmaddr = image->data = static_cast<char*>(memory);
    info.readOnly = False;
    XErrorTrap trap(display_);
    Status attached = XShmAttach(display_, &info);
    // The round trip lets the server finish its attach before the segment is marked below, as not
    // every system allows attaching to a marked one.
    bool failed = trap.sync().has_value() || attached == 0;
    // Marked for removal at once: the segment goes away with the last detach, even on a crash.
    shmctl(info.shmid, IPC_RMID, nullptr);
    if (failed) {
      shmdt(memory);
      // The pixels were not allocated by Xlib. With null data, XDestroyImage has just the
      // structure to free.
      image->data = nullptr;
      XDestroyImage(image);
      return false;
    }
    shm_image_ = image;
    return true;
  }

  void drop_shm_image() {
    if (shm_image_ == nullptr)
      return;
    XShmDetach(display_, &shm_info_);
    // The detach is merely queued until this round trip. After it the server has let go, and the
    // segment can be unmapped here.
    XSync(display_, False);
    shmdt(shm_info_.shmaddr);
    shm_image_->data = nullptr;
    XDestroyImage(shm_image_);
    shm_image_ = nullptr;
  }

  std::expected<ImageView, std::string> capture_plain(const Screen& screen) {
    XErrorTrap trap(display_);
    XImage* image = XGetImage(display_, root_, screen.x, screen.y, screen.width, screen.height,
                              AllPlanes, ZPixmap);
    // Synced before the image is tested, so the server's reason is at hand for the message.
    std::optional<XErrorEvent> error = trap.sync();
    if (image == nullptr) {
      return std::unexpected("capturing screen \"" + screen.name + "\" failed: " +
                             (error ? XErrorTrap::error_text(display_, *error) : "no image"));
    }
    // view_of copies or converts any image other than shm_image_ into buffer_, so the view
    // outlives the image destroyed next.
    auto view = view_of(*image);
    XDestroyImage(image);
    return view;
  }

  // The image as packed rows, in the kept buffer unless the X image is already packed BGRX.
  std::expected<ImageView, std::string> view_of(const XImage& image) {
    std::uint32_t width = image.width;
    std::uint32_t height = image.height;
    std::size_t row = std::size_t(width) * 4;
    if (is_bgrx(image)) {
      // Both conditions matter: padded rows would break the packed form, and another image's
      // memory is freed once the caller returns.
      if (std::size_t(image.bytes_per_line) == row && &image == shm_image_) {
        return ImageView{width,
                         height,
                         PixelLayout::kBgrx,
                         {reinterpret_cast<const std::uint8_t*>(image.data), row * height}};
      }
      buffer_.resize(row * height);
      for (std::uint32_t y = 0; y < height; ++y) {
        // The source advances by bytes_per_line and the target by the packed row, which drops any
        // padding.
        std::memcpy(buffer_.data() + y * row, image.data + std::size_t(y) * image.bytes_per_line,
                    row);
      }
      return ImageView{width, height, PixelLayout::kBgrx, buffer_};
    }
    // Visuals that index a colour map have zero masks, and their pixels are not colours by
    // themselves.
    if (image.red_mask == 0 || image.green_mask == 0 || image.blue_mask == 0) {
      return std::unexpected("the X screen's visual (depth " + std::to_string(image.depth) +
                             ") has no red, green and blue masks; only true colour is captured");
    }
    // Any other true-colour layout: converted once, pixel by pixel.
    Channel red = channel(image.red_mask);
    Channel green = channel(image.green_mask);
    Channel blue = channel(image.blue_mask);
    buffer_.resize(row * height);
    // XGetPixel takes a non-const image but does not change it; it also deals with byte order and
    // pixel size.
    auto* x_image = const_cast<XImage*>(&image);
    std::uint8_t* out = buffer_.data();
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        unsigned long pixel = XGetPixel(x_image, x, y);
        *out++ = scale(pixel, red);
        *out++ = scale(pixel, green);
        *out++ = scale(pixel, blue);
        *out++ = 0xff;
      }
    }
    return ImageView{width, height, PixelLayout::kRgba, buffer_};
  }

  Display* display_;
  ::Window root_;
  bool has_randr_ = false;
  bool use_shm_ = false;
  XShmSegmentInfo shm_info_{};
  XImage* shm_image_ = nullptr;
  // Keeps its capacity between captures, so repeated grabs of one size do not allocate again.
  std::vector<std::uint8_t> buffer_;
  Screen prepare_for_;
  guint prepare_source_ = 0;
};

}  // namespace

std::expected<std::unique_ptr<X11ScreenCapture>, std::string> X11ScreenCapture::open() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    const char* name = XDisplayName(nullptr);
    return std::unexpected(std::string("cannot open the X display \"") + (name ? name : "") +
                           "\" for screen capture");
  }
  // The connection passes to the new object, whose destructor closes it.
  return std::make_unique<X11ScreenCaptureImpl>(display);
}

}  // namespace zefu_screenshot::platform::linux_x11
