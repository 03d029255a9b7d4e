// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The trait report on screen: the ROUGH REPORT of the seven traits and the
// DETAIL REPORT of the twenty category counts.
#pragma once

namespace keldra {

// Clears the screen and draws both reports from State.trait_totals and
// State.tally; leaves the cursor in column 1 of row 23.
void DrawReport();

}  // namespace keldra
