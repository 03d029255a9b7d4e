// Placeholder: being written.
#include "console/key_decoder.h"

namespace keldra {
DecodedKey DecodeKey(const std::uint8_t*, std::size_t, int) { return {}; }
}  // namespace keldra
