#!/bin/sh
# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The Keldra Project Team
# The program's folders include one another only downwards: app on screens,
# console and engine; screens on console and engine; the console layer's three
# folders each on the ones below it (console on render and terminal, render on
# terminal, terminal on neither); console's folders and engine each on base;
# base on nothing of the program. Every include that points another way is
# listed, with its file and line.
set -eu
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
cd "$source_dir"
failures=0

# forbid FOLDER LAYERS...: no file in FOLDER includes a header of LAYERS.
forbid() {
  folder=$1
  shift
  for layer in "$@"; do
    found=$(grep -rn --include='*.h' --include='*.cpp' "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$layer/" "$folder" || true)
    if [ -n "$found" ]; then
      echo "$folder/ includes $layer/, a layer above it:"
      echo "$found"
      failures=$((failures + 1))
    fi
  done
}

forbid base engine terminal render console screens app
forbid engine terminal render console screens app
forbid terminal render console engine screens app
forbid render console engine screens app
forbid console engine screens app
forbid screens app

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "the layers include only downwards"
