#pragma once
// The operating-system services the application uses, behind one object so
// that tests run everything above it against the fake backend.
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/geometry.h"
#include "platform/main_loop.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "platform/web_host.h"
#include "platform/window.h"
#include "platform/window_definition.h"

namespace nolu::platform {

class Platform {
 public:
  virtual ~Platform() = default;

  // Connects to the display and the windowing system. Start-up calls it when
  // it builds the application; an error there ends the program with code 1.
  virtual Status start() = 0;

  virtual MainLoop& loop() = 0;

  // Creates the native window and its web view for def (hidden when
  // def.visible is false) and starts loading nolu://localhost/<def.page>, or
  // def.remote_url for a remote window.
  // Main thread only.
  virtual Result<std::unique_ptr<Window>> create_window(const WindowDefinition& def,
                                                        WebHost& host) = 0;

  virtual std::vector<Screen> screens() = 0;
  virtual const Paths& paths() const = 0;

  // Ends the process with code (after the loop has let go). Any thread.
  virtual void exit_process(int code) = 0;
  // Starts a new instance of this executable with the same arguments, then exits.
  virtual Status relaunch() = 0;

  // A second launch of the single instance (counts as reopen). The handler
  // runs on the main thread.
  virtual void set_reopen_handler(std::function<void()> handler) = 0;

  // Lets the web views accept the certificate in pem_file for these hosts
  // (a deployment's own server with a private CA). Call after start().
  virtual Status trust_server_certificate(const std::string& /*pem_file*/,
                                          const std::vector<std::string>& /*hosts*/) {
    return {};
  }

  // Opens uri with the user's default handler (a web page in their browser).
  virtual Status open_uri(const std::string& /*uri*/) {
    return make_error("opening addresses is not supported on this system");
  }

  // The optional services (tray, power source, media, ...), filled by the
  // executable or by a test before start-up uses them.
  Services& services() { return services_; }

 private:
  Services services_;
};

}  // namespace nolu::platform
