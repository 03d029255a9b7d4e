// Placeholder: being written.
#include "screens/title.h"

namespace keldra {
const std::uint16_t kCreditWords[kCreditLength + 1] = {};
const std::uint8_t kCreditMask = 0;
void BuildCredit() {}
void ShowTitle() {}
void ShowHelpPages() {}
}  // namespace keldra
