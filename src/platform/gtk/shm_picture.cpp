/*
 * Copies a video frame into memory shared with the X server, then asks the server to paint from
 * there. put() turns away windows and frames this route cannot handle, reuses or rebuilds the
 * cached Image, fills its pixels and issues the draw. The Image owns the segment, the XImage and
 * the GC. One failed setup marks the whole object unusable, so later calls return at once.
 */
#include "platform/gtk/shm_picture.h"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <gdk/gdkx.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

namespace nolu::platform::gtk {
namespace {

// BGRx bytes are the pixels of a 24-bit little-endian xRGB visual.
bool takes_bgrx(Visual* visual, int depth) {
  return depth == 24 && visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 &&
         visual->blue_mask == 0xff;
}

}  // namespace

// One shared image of a fixed size on one connection, and the GC of the
// window it last went to.
struct ShmPicture::Image {
  Display* display = nullptr;
  XImage* image = nullptr;
  XShmSegmentInfo segment{};
  bool attached = false;
  GC gc = nullptr;
  ::Window gc_window = 0;

  // An early return leaves attached false, which put() reads as failure; the destructor then frees
  // whatever part was made.
  Image(Display* d, Visual* visual, int width, int height) : display(d) {
    segment.shmid = -1;
    image = XShmCreateImage(display, visual, 24, ZPixmap, nullptr, &segment, width, height);
    if (!image || image->bits_per_pixel != 32 || image->byte_order != LSBFirst) return;
    // Sized from the row length Xlib chose: at 640 x 480 with 2560-byte rows that is 1,228,800
    // bytes.
    segment.shmid =
        shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
    if (segment.shmid < 0) return;
    void* memory = shmat(segment.shmid, nullptr, 0);
    // Gone once both sides let go of it, even if we end abruptly.
    if (memory == reinterpret_cast<void*>(-1)) {
      shmctl(segment.shmid, IPC_RMID, nullptr);
      return;
    }
    segment.shmaddr = image->data = static_cast<char*>(memory);
    segment.readOnly = True;
    GdkDisplay* gdk = gdk_x11_lookup_xdisplay(display);
    gdk_x11_display_error_trap_push(gdk);
    XShmAttach(display, &segment);
    // The round trip makes the server attach before the segment is marked for removal, and brings
    // in a refusal while the trap is still set.
    XSync(display, False);
    attached = gdk_x11_display_error_trap_pop(gdk) == 0;
    shmctl(segment.shmid, IPC_RMID, nullptr);
  }

  ~Image() {
    if (gc) XFreeGC(display, gc);
    if (attached) {
      // The server lets go first; our own mapping ends after that.
      XShmDetach(display, &segment);
      XSync(display, False);
    }
    if (segment.shmaddr) shmdt(segment.shmaddr);
    if (image) {
      image->data = nullptr;  // not XDestroyImage's to free
      XDestroyImage(image);
    }
  }

  bool fits(Display* d, int width, int height) const {
    return attached && display == d && image->width == width && image->height == height;
  }
};

// Defined here, where Image is complete, because unique_ptr needs the full type to delete it.
ShmPicture::ShmPicture() = default;
ShmPicture::~ShmPicture() = default;

bool ShmPicture::put(GdkWindow* window, int x, int y, const GstVideoFrame& frame) {
  if (unusable_ || !GDK_IS_X11_WINDOW(window)) return false;
  GdkVisual* gdk_visual = gdk_window_get_visual(window);
  Visual* visual = GDK_VISUAL_XVISUAL(gdk_visual);
  if (!takes_bgrx(visual, gdk_visual_get_depth(gdk_visual))) return false;
  Display* display = GDK_WINDOW_XDISPLAY(window);
  const int width = GST_VIDEO_FRAME_WIDTH(&frame);
  const int height = GST_VIDEO_FRAME_HEIGHT(&frame);
  if (width <= 0 || height <= 0) return false;
  if (image_ && image_->fits(display, width, height)) {
    // The server has read the last picture before this one overwrites it.
    XSync(display, False);
  } else {
    image_.reset();
    if (XShmQueryExtension(display))
      image_ = std::make_unique<Image>(display, visual, width, height);
    if (!image_ || !image_->attached) {
      image_.reset();
      unusable_ = true;
      return false;
    }
  }
  XImage* image = image_->image;
  const auto* src = static_cast<const unsigned char*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
  const int src_stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
  // Equal strides allow one block copy; otherwise rows go one by one, so padding never shifts the
  // picture. At width 100, 400 bytes are copied from each row even if the frame's rows lie 448
  // apart.
  if (src_stride == image->bytes_per_line) {
    std::memcpy(image->data, src, static_cast<size_t>(src_stride) * height);
  } else {
    for (int r = 0; r < height; ++r)
      std::memcpy(image->data + static_cast<size_t>(r) * image->bytes_per_line,
                  src + static_cast<size_t>(r) * src_stride, static_cast<size_t>(width) * 4);
  }
  const ::Window xid = GDK_WINDOW_XID(window);
  GdkDisplay* gdk = gdk_window_get_display(window);
  // Covers creating the GC as well as drawing, since both requests name the window. put() returns
  // true even if the server reports an error here.
  gdk_x11_display_error_trap_push(gdk);
  if (image_->gc_window != xid) {
    if (image_->gc) XFreeGC(display, image_->gc);
    image_->gc = XCreateGC(display, xid, 0, nullptr);
    image_->gc_window = xid;
  }
  XShmPutImage(display, xid, image_->gc, image, 0, 0, x, y, static_cast<unsigned>(width),
               static_cast<unsigned>(height), False);
  XFlush(display);
  // A window destroyed meanwhile: its next repaint goes the usual way.
  gdk_x11_display_error_trap_pop_ignored(gdk);
  return true;
}

}  // namespace nolu::platform::gtk
