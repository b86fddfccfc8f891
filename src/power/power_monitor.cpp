/*
 * Polls the power source on a background thread and emits an event when it changes. start launches
 * loop, which gives the first reading to PowerWatch without emitting it, then hands over a new one
 * after each interval. stop raises a flag, wakes the wait and joins. The read and emit callbacks
 * run on the polling thread and must be fit for that.
 */
#include "power/power_monitor.h"

#include <cstdio>
#include <exception>
#include <system_error>

namespace nolu::power {

const char* to_text(PowerSource source) {
  switch (source) {
    case PowerSource::Ac: return "ac";
    case PowerSource::Battery: return "battery";
    case PowerSource::Unknown: break;
  }
  return "unknown";
}

PowerSource parse_pmset_output(std::string_view output) {
  // Only the first line counts; without a newline, find gives npos and substr takes the whole
  // text.
  const std::string_view first = output.substr(0, output.find('\n'));
  if (first.find("'AC Power'") != std::string_view::npos) return PowerSource::Ac;
  if (first.find("'Battery Power'") != std::string_view::npos) return PowerSource::Battery;
  return PowerSource::Unknown;
}

PowerSource read_power_source(platform::PowerSource* service) {
  return service ? service->read() : PowerSource::Unknown;
}

// last_ moves on only after a successful emit. If the change from Ac to Battery fails to send,
// last_ stays Ac, so the next Battery reading tries again.
void PowerWatch::handle_poll(PowerSource now, const Emit& emit) {
  if (now == last_) return;
  Status sent = emit(kPowerSourceChanged, Json(to_text(now)));
  if (!sent) {
    std::fprintf(stderr, "[power] emit %s failed: %s\n", kPowerSourceChanged, sent.error().c_str());
    return;
  }
  last_ = now;
}

PowerMonitor::PowerMonitor(Read read, Emit emit, std::chrono::milliseconds interval)
    : read_(std::move(read)), emit_(std::move(emit)), interval_(interval) {}

PowerMonitor::~PowerMonitor() { stop(); }

Status PowerMonitor::start() {
  if (thread_.joinable()) return make_error("the power monitor is already running");
  try {
    thread_ = std::thread([this] { loop(); });
  } catch (const std::system_error& e) {
    return make_error(e.what());
  }
  return {};
}

void PowerMonitor::stop() {
  {
    // With the flag set under the mutex, loop cannot test it, miss the wake-up and then sleep out
    // the interval.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void PowerMonitor::loop() {
  PowerWatch watch(read_());
  for (;;) {
    {
      // A wake-up before the deadline (spurious, or a signal) waits again for the rest.
      std::unique_lock lock(mutex_);
      const auto deadline = std::chrono::steady_clock::now() + interval_;
      if (wake_.wait_until(lock, deadline, [&] { return stopping_; })) return;
    }
    // Runs with the mutex released, so a slow read or emit does not keep stop from setting its
    // flag, though its join still waits for them.
    watch.handle_poll(read_(), emit_);
  }
}

}  // namespace nolu::power
