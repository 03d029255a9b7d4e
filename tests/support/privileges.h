// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// Tests of files a user may not touch run as an ordinary user: the superuser
// reads and writes any file, so a child of such a test gives up root first.
#pragma once

namespace keldra::testing {

// The ordinary user a child of the superuser becomes.
inline constexpr unsigned kOrdinaryUser = 65534;

// True unless this process is the superuser and cannot become kOrdinaryUser,
// as in a container whose root is mapped from an unprivileged user.
bool CanRunAsOrdinaryUser();

// In a forked child: becomes kOrdinaryUser when this process is the superuser.
// False when that fails.
bool BecomeOrdinaryUser();

}  // namespace keldra::testing
