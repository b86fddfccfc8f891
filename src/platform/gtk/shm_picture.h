#pragma once
// A picture put straight into a window through the X server's shared memory:
// one copy on each side, where a GTK repaint of the window costs a fresh
// off-screen pixmap and two copies in the server. Main thread only.
#include <gdk/gdk.h>
#include <gst/video/video.h>

#include <memory>

namespace nolu::platform::gtk {

class ShmPicture {
 public:
  ShmPicture();
  ShmPicture(const ShmPicture&) = delete;
  ShmPicture& operator=(const ShmPicture&) = delete;
  ~ShmPicture();

  // Puts the picture (BGRx) into the native window at x, y. False when it
  // cannot be done that way (no shared memory with the server, a window with
  // alpha or another pixel layout): the caller then repaints as usual.
  bool put(GdkWindow* window, int x, int y, const GstVideoFrame& frame);

 private:
  struct Image;  // the X side, kept out of this header (Xlib's names clash)
  std::unique_ptr<Image> image_;
  bool unusable_ = false;  // the server shares no memory with us
};

}  // namespace nolu::platform::gtk
