// Placeholder: being written.
#include "console/screen_model.h"

namespace keldra {
// Each operation leaves the model as it was: a default-built one stays 80 by 25, cursor at (1, 1),
// cells unknown.
void ResetModel(ScreenModel&, int, int, int, int) {}
void ModelClearScreen(ScreenModel&) {}
void ModelPlaceCursor(ScreenModel&, int, int) {}
void ModelClearLineTail(ScreenModel&) {}
void ModelSetInk(ScreenModel&, Colour) {}
void ModelSetPaper(ScreenModel&, Colour) {}
void ModelWrite(ScreenModel&, std::uint8_t) {}
}  // namespace keldra
