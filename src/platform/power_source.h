#pragma once
// Platform service: the power source (mains or battery).
namespace nolu::platform {

// What the machine runs from; the numbers are fixed.
enum class PowerSourceKind : int { Ac = 0, Battery = 1, Unknown = 2 };

class PowerSource {
 public:
  virtual ~PowerSource() = default;

  // The current source. Never fails: anything unreadable gives Unknown (and
  // one "[power]" line on stderr). Any thread; may block briefly on I/O.
  virtual PowerSourceKind read() = 0;
};

}  // namespace nolu::platform
