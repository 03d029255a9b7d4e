// Placeholder: being written.
#include "engine/failure.h"

namespace keldra {
int ErrorCodeFor(int, const char*) { return 0; }
int FormatFailureReport(int, FailSite, unsigned, char*) { return 0; }
[[noreturn]] void ReportFailure(int code, FailSite, std::source_location) { __builtin_trap(); (void)code; }
}  // namespace keldra
