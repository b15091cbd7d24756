#!/usr/bin/env bash
# Lays out the tree's C++ files as the root .clang-format says. With --check it changes
# nothing and lists the files that differ, failing when there are any. Other arguments
# narrow the run to those files or folders.
# Environment: CLANG_FORMAT (default clang-format; Debian 12's is version 14).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tool=${CLANG_FORMAT:-clang-format}
check=false
if [[ ${1:-} == --check ]]; then
  check=true
  shift
fi

cd "$root"
mapfile -t files < <(git ls-files -- "${@:-.}" | grep -E '\.(cpp|h)$')
if [[ ${#files[@]} -eq 0 ]]; then
  echo "format.sh: no C++ files" >&2
  exit 0
fi

if ! $check; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$tool" -i --style=file
  exit 0
fi

differ=0
for f in "${files[@]}"; do
  if ! "$tool" --style=file --dry-run -Werror "$f" >/dev/null 2>&1; then
    echo "$f"
    differ=$((differ + 1))
  fi
done
if [[ $differ -gt 0 ]]; then
  echo "format.sh: $differ of ${#files[@]} files differ from .clang-format" >&2
  exit 1
fi
