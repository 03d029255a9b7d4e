// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
#include "console/terminfo.h"

#include <unistd.h>

// Last: their capability macros must not reach the headers above.
#include <curses.h>
#include <term.h>

namespace keldra {

TerminfoFacts ReadTerminfo(const char* type) {
  TerminfoFacts facts;
  if (type == nullptr || type[0] == '\0') return facts;
  // Only standard capabilities are read: skipping the entry's extended ones
  // saves most of the library's work.
  use_extended_names(false);
  // With an error pointer given, setupterm reports failure through it instead of
  // printing a message and exiting. The descriptor is only asked for its window
  // size; nothing is written to it.
  int error = 0;
  if (setupterm(type, STDERR_FILENO, &error) != 0 || error != 1) return facts;
  facts.found = true;
  // The capabilities by their variables: a lookup by name builds a hash table.
  facts.colours = max_colors > 0 ? max_colors : 0;
  facts.bce = back_color_erase;
  TERMINAL* entry = cur_term;
  set_curterm(nullptr);
  del_curterm(entry);
  return facts;
}

}  // namespace keldra
