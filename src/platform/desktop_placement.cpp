/*
 * Picks the window that the icons' stacking is planned around: a mapped desktop-type window whose
 * frame covers the whole area.
 */
#include "platform/desktop_placement.h"

namespace nolu::platform {

namespace {

// Shared edges count as covered, so a frame equal to the area passes.
bool covers(const Rect& outer, const Rect& inner) {
  return outer.x <= inner.x && outer.y <= inner.y &&
         outer.x + outer.width >= inner.x + inner.width &&
         outer.y + outer.height >= inner.y + inner.height;
}

}  // namespace

StackingPlan plan_desktop_stacking(const std::vector<DesktopCandidate>& others, const Rect& area,
                                   bool composited) {
  // Searches from the back, so the last match in the list wins.
  for (auto it = others.rbegin(); it != others.rend(); ++it) {
    if (!it->desktop_type || !it->mapped || !covers(it->frame, area)) continue;
    return {composited && it->argb ? IconsStacking::BelowIcons : IconsStacking::OverIcons, it->id};
  }
  return {};
}

}  // namespace nolu::platform
