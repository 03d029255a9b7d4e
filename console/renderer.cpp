// Placeholder: being written.
#include "console/renderer.h"

namespace keldra {
// The reset calls and both render calls leave the model, shadow and buffer untouched, and each
// render returns 0.
void ResetShadow(TerminalShadow&, int, int) {}
void ForgetShadow(TerminalShadow&) {}
std::size_t RenderChanges(ScreenModel&, TerminalShadow&, const RenderOptions&, bool, char*, std::size_t) { return 0; }
std::size_t RenderRepaint(ScreenModel&, TerminalShadow&, const RenderOptions&, char*, std::size_t) { return 0; }
}  // namespace keldra
