#include "engine/render/velmor.h"

namespace kfv {

// No pattern is prepared yet: every pattern fill paints nothing.
bool TPDFVelmor::CreatePatternBrush(const TBRKPattern* Pattern, TBRKBrush& Brush) const {
  (void)Pattern;
  Brush = TBRKBrush();
  return false;
}

}  // namespace kfv
