#pragma once
#include <string>
#include <string_view>

namespace nolu::platform {

// Logical points unless a name says physical.
struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};
struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

struct Screen {
  std::string_view name() const { return name_; }
  std::string name_;
  Rect frame;      // whole monitor, logical
  Rect work_area;  // without panels, logical
  double scale_factor = 1.0;
  bool primary = false;
};

}  // namespace nolu::platform
