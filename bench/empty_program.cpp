// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// A program that does nothing, built and linked as the packaged programs are:
// what the dynamic loader and the C library take of any such program at start.
int main() {
  return 0;
}
