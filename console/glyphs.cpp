// Placeholder: being written.
#include "console/glyphs.h"

namespace keldra {
char32_t Cp437ToUnicode(std::uint8_t code) { return code; }
// Stores a single byte with no terminator after it, so `out` must have room for one char.
std::size_t EncodeGlyphUtf8(std::uint8_t code, char* out) { out[0] = static_cast<char>(code); return 1; }
char Cp437ToAscii(std::uint8_t code) { return static_cast<char>(code); }
int UnicodeToCp437(char32_t) { return -1; }
}  // namespace keldra
