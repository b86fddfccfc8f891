#pragma once
// A power source whose reading the test sets; counts the reads. Any thread.
#include <atomic>

#include "platform/power_source.h"

namespace nolu::platform::fake {

class FakePowerSource final : public PowerSource {
 public:
  explicit FakePowerSource(PowerSourceKind initial = PowerSourceKind::Ac) : value_(initial) {}
  PowerSourceKind read() override {
    reads_.fetch_add(1);
    return value_.load();
  }
  void set(PowerSourceKind value) { value_.store(value); }
  int reads() const { return reads_.load(); }

 private:
  std::atomic<PowerSourceKind> value_;
  std::atomic<int> reads_{0};
};

}  // namespace nolu::platform::fake
