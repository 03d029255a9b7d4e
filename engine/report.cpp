// Placeholder until the report lands: the trait report and the report file.
#include "engine/report.h"

namespace keldra {

const Trait kTraits[kTraitCount + 1] = {};

void ComputeTraitTotals() {}
std::size_t ComposeTraitLine(int, char*) { return 0; }
std::size_t ComposeCountsLine(char*) { return 0; }
void ShowReport() {}
void SaveReport() {}

}  // namespace keldra
