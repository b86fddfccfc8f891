#pragma once
// Which window's page listens for which event. Kept by the shell as managed
// state: the event plugin records listen/unlisten, emits consult it, and a
// page load clears its window's entries.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace nolu::shell {

class EventListeners {
 public:
  std::uint64_t listen(const std::string& window_label, const std::string& event);
  // False when no such listener was registered for that window.
  bool unlisten(const std::string& window_label, const std::string& event, std::uint64_t id);
  void clear_window(const std::string& window_label);
  bool has_listener(const std::string& window_label, const std::string& event) const;

 private:
  mutable std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::map<std::string, std::map<std::uint64_t, std::string>, std::less<>> by_window_;
};

// Letters, digits, '-', '/', ':' and '_'; not empty.
bool valid_event_name(std::string_view name);

}  // namespace nolu::shell
