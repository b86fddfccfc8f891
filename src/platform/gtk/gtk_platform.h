#pragma once
// The Linux backend: GTK 3 windows with WebKitGTK views on the X11 display.
#include <memory>

#include "platform/platform.h"

namespace nolu::platform {

// argc/argv must outlive the platform (GTK takes its own options out of them
// in start()). automation: WebDriver may drive every web view.
std::unique_ptr<Platform> make_gtk_platform(int& argc, char**& argv, bool automation);

}  // namespace nolu::platform
