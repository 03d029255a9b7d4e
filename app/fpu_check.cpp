// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "app/fpu_check.h"

#include <cstdlib>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace keldra {

namespace {

bool HardwareHasFloatingPointUnit() {
#if defined(__i386__) || defined(__x86_64__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  constexpr unsigned kFpuPresent = 1u << 0;  // CPUID leaf 1, EDX bit 0
  return (edx & kFpuPresent) != 0;
#else
  // Elsewhere the program is built for a processor with hardware floating point.
  return true;
#endif
}

}  // namespace

bool HasFloatingPointUnit() {
  if (const char* setting = std::getenv("87")) return setting[0] == 'Y' || setting[0] == 'y';
  return HardwareHasFloatingPointUnit();
}

}  // namespace keldra
