// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "console/terminfo.h"

#include <unistd.h>

// Last: its capability macros must not reach the headers above.
#include <term.h>

namespace keldra {

TerminfoFacts ReadTerminfo(const char* type) {
  TerminfoFacts facts;
  if (type == nullptr || type[0] == '\0') return facts;
  // With an error pointer given, setupterm reports failure through it instead of
  // printing a message and exiting. The descriptor is only asked for its window
  // size; nothing is written to it.
  int error = 0;
  if (setupterm(type, STDERR_FILENO, &error) != 0 || error != 1) return facts;
  facts.found = true;
  const int colours = tigetnum("colors");
  facts.colours = colours > 0 ? colours : 0;
  facts.bce = tigetflag("bce") > 0;
  TERMINAL* entry = cur_term;
  set_curterm(nullptr);
  del_curterm(entry);
  return facts;
}

}  // namespace keldra
