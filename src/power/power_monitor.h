#pragma once
// Which power source the machine runs from: read on request, and watched by a
// background thread that tells the pages of every change.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "common/json.h"
#include "common/result.h"
#include "platform/power_source.h"

namespace nolu::power {

using PowerSource = platform::PowerSourceKind;

inline constexpr const char* kPowerSourceChanged = "power-source-changed";
inline constexpr std::chrono::milliseconds kPollInterval{30000};

// "ac", "battery" or "unknown".
const char* to_text(PowerSource source);

// The first line of `pmset -g ps` output: "'AC Power'" gives Ac, else
// "'Battery Power'" gives Battery, else Unknown.
PowerSource parse_pmset_output(std::string_view output);

// The service's answer; Unknown when there is no power-source service.
PowerSource read_power_source(platform::PowerSource* service);

using Emit = std::function<Status(const std::string& event, const Json& payload)>;

// The monitor's memory between polls: the last value the pages were told
// (or the first reading, which is not sent).
class PowerWatch {
 public:
  explicit PowerWatch(PowerSource first) : last_(first) {}
  // One poll: emits the text of now when it differs from the last value sent.
  // A failed emit is logged and tried again at the next poll.
  void handle_poll(PowerSource now, const Emit& emit);
  PowerSource last() const { return last_; }

 private:
  PowerSource last_;
};

// The polling thread. Reads once at start (nothing sent), then every interval.
class PowerMonitor {
 public:
  using Read = std::function<PowerSource()>;
  PowerMonitor(Read read, Emit emit, std::chrono::milliseconds interval = kPollInterval);
  ~PowerMonitor();
  PowerMonitor(const PowerMonitor&) = delete;
  PowerMonitor& operator=(const PowerMonitor&) = delete;

  // Starts the thread; an error with the cause when it cannot be started.
  Status start();
  // Wakes the thread and waits for it to end. Idempotent.
  void stop();

 private:
  void loop();

  Read read_;
  Emit emit_;
  std::chrono::milliseconds interval_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace nolu::power
