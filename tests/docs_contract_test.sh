#!/usr/bin/env bash
# The README and docs/ keep up with the programs: every flag that a program's --help names and
# every command of the driver's table is documented, and the README's links stay inside the
# repository and lead to files that exist.
set -euo pipefail
build=${1:?build dir}
root=$(cd "$(dirname "$0")/.." && pwd)
fail=0

# $1: the document; the rest: the names it must show in backticks.
documented() {
  local doc=$1 name
  shift
  for name in "$@"; do
    grep -qE "\`$name([ \`]|\$)" "$root/$doc" || { echo "FAILED: $doc does not document $name"; fail=1; }
  done
}

flags() {  # the --flags a --help text names
  grep -oE -- '--[a-z][a-z-]*' | sort -u
}

game_help=$("$build/kelvarro" --help)
mapfile -t game_flags < <(flags <<< "$game_help")
[ "${#game_flags[@]}" -gt 0 ] || { echo "FAILED: no flags read from kelvarro --help"; exit 1; }
documented README.md "${game_flags[@]}"

sim_help=$("$build/kelvarro-sim" --help 2>&1)
mapfile -t sim_flags < <(flags <<< "$sim_help")
[ "${#sim_flags[@]}" -gt 0 ] || { echo "FAILED: no flags read from kelvarro-sim --help"; exit 1; }
documented docs/driver.md "${sim_flags[@]}"

scores_help=$("$build/kelvarro-scores" --help)
mapfile -t scores_flags < <(flags <<< "$scores_help")
[ "${#scores_flags[@]}" -gt 0 ] || { echo "FAILED: no flags read from kelvarro-scores --help"; exit 1; }
documented docs/score-service.md "${scores_flags[@]}"

# The driver's commands are the names in its command table.
mapfile -t commands < <(sed -n '/kCommands\[\] = {/,/^};/p' "$root/app/sim_driver.cpp" |
  grep -oE '^ *\{"[a-z-]+"' | grep -oE '[a-z-]+')
[ "${#commands[@]}" -gt 0 ] || { echo "FAILED: no commands read from the driver's table"; exit 1; }
documented docs/driver.md "${commands[@]}"
# ...and every command the document's table names is one the driver takes.
mapfile -t listed < <(sed -n '/^## Commands/,/^## /p' "$root/docs/driver.md" | grep '^| `' |
  cut -d'|' -f2 | grep -oE '`[a-z-]+' | tr -d '`')
for c in "${listed[@]}"; do
  printf '%s\n' "${commands[@]}" | grep -qx -- "$c" ||
    { echo "FAILED: docs/driver.md lists $c, which the driver does not take"; fail=1; }
done

# The README and the documents link only to files of the repository.
docs=(README.md $(cd "$root" && ls docs/*.md))
for doc in "${docs[@]}"; do
  dir=$(dirname "$root/$doc")
  while read -r target; do
    case $target in
      http://* | https://*) continue ;;
    esac
    path=${target%%#*}
    [ -e "$dir/$path" ] || { echo "FAILED: $doc links to $target, which does not exist"; fail=1; }
    resolved=$(realpath -m "$dir/$path")
    [[ $resolved == "$root"/* ]] || { echo "FAILED: $doc links outside the repository: $target"; fail=1; }
  done < <(grep -oE '\]\([^)]+\)' "$root/$doc" | sed -E 's/^\]\((.*)\)$/\1/')
done
# A path written as code rather than linked must not climb out either (a clone has nothing there);
# the links, checked above, are left out.
if (cd "$root" && sed -E 's/\]\([^)]+\)/]/g' "${docs[@]}" | grep -nF '../'); then
  echo "FAILED: a document points outside the repository"; fail=1
fi

[ "$fail" -eq 0 ] || exit 1
echo "documents cover every flag and command"
