#!/usr/bin/env bash
# Checks that every C++ file of the tree is laid out as the tree's .clang-format says; with --fix,
# lays them out so. Exit 1 names the files that differ.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure_packages.sh clang-format
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
bad=()
for file in "${files[@]}"; do
  clang-format --dry-run -Werror "$file" > /dev/null 2>&1 || bad+=("$file")
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "Not laid out as .clang-format says (run scripts/check_format.sh --fix):"
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
echo "clang-format: ${#files[@]} files laid out as .clang-format says"
