// Placeholder: being written.
#include "console/frame.h"

namespace keldra {
void DrawFrame(std::int16_t, std::int16_t, std::int16_t, std::int16_t, FrameStyle) {}
}  // namespace keldra
