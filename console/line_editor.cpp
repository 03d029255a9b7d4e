// Placeholder: being written.
#include "console/line_editor.h"

namespace keldra {
void ResetLineEditor(LineEditor& editor) { editor = {}; }
bool EditLine(LineEditor&, std::uint8_t key, LineEcho&) { return key == 13; }
}  // namespace keldra
