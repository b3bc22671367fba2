#!/usr/bin/env bash
# The checks beside the compiler's, run by the test suite (the lint test of
# the dev preset): every C++ file of the project formatted as .clang-format
# says (clang-format 14), and the checks of .clang-tidy on the program's
# own sources (not the tests and benchmarks), compiled as a build compiles
# them (its compile_commands.json).
#
#   scripts/lint.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: lint.sh BUILD_DIR}" && pwd)
cd "$root"
for tool in clang-format clang-tidy; do
  command -v "$tool" >/dev/null || { echo "lint: $tool is missing (scripts/install-deps.sh tests installs it)" >&2; exit 1; }
done

mapfile -t sources < <(find engine scene driver platform media tools tests bench \( -name '*.cpp' -o -name '*.h' \) | sort)
if ! clang-format --dry-run --Werror "${sources[@]}"; then
  echo "lint: the files above are not formatted: clang-format -i FILE" >&2
  exit 1
fi

database="$build/compile_commands.json"
[ -f "$database" ] || { echo "lint: no $database (configure the build first)" >&2; exit 1; }
mapfile -t program < <(grep -o '"file": "[^"]*"' "$database" | cut -d'"' -f4 |
  grep -E "^$root/(engine|scene|driver|platform|media|tools)/" | grep -v '/tests/' | sort -u)
[ ${#program[@]} -gt 0 ] || { echo "lint: no program sources in $database" >&2; exit 1; }
echo "lint: clang-tidy on ${#program[@]} files"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
printf '%s\0' "${program[@]}" | xargs -0 -n 4 -P "$(nproc)" clang-tidy -p "$build" --quiet >"$log" 2>&1 || status=$?
grep -v -E '^[0-9]+ warnings? generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter' "$log" || true
[ "$status" -eq 0 ] || { echo "lint: clang-tidy found faults (above)" >&2; exit 1; }
echo "lint: clean"
