#pragma once
// A picture put straight into a window through the X server's shared memory:
// one copy on each side, where a GTK repaint of the window costs a fresh
// off-screen pixmap and two copies in the server. Main thread only.
#include <gdk/gdk.h>
#include <gst/video/video.h>

#include <functional>
#include <memory>

namespace nolu::platform::gtk {

class ShmPicture {
 public:
  // ready: called (main thread) when a picture that arrived while the
  // server was still reading the last one can be put.
  explicit ShmPicture(std::function<void()> ready);
  ShmPicture(const ShmPicture&) = delete;
  ShmPicture& operator=(const ShmPicture&) = delete;
  ~ShmPicture();

  // Puts the picture (BGRx) into the native window at x, y. False when it
  // cannot be done that way (no shared memory with the server, a window with
  // alpha or another pixel layout): the caller then repaints as usual. True
  // also while the server still reads the last picture: the caller is told
  // through ready when to put the newest one, so a busy server drops frames
  // instead of holding up the main thread.
  bool put(GdkWindow* window, int x, int y, const GstVideoFrame& frame);

 private:
  struct Image;  // the X side, kept out of this header (Xlib's names clash)
  static GdkFilterReturn on_event(GdkXEvent* xevent, GdkEvent* event, gpointer self);
  std::function<void()> ready_;
  std::unique_ptr<Image> image_;
  bool unusable_ = false;   // the server shares no memory with us
  bool filtering_ = false;  // on_event is installed
  gint64 busy_since_ = 0;   // the server reads the image (monotonic µs), 0 when not
  bool waiting_ = false;    // a picture waits for the image
};

}  // namespace nolu::platform::gtk
