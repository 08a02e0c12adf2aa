# What the benchmarks share; sourced by each of them. Goes to the project's
# root (as $root), builds the programs, and gives the programs' fixed file
# names and the timing helpers.
# shellcheck shell=bash
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1
# shellcheck disable=SC2034  # used by the scripts that source this file
root=$(pwd)

cmake --preset default >/dev/null
cmake --build --preset default >/dev/null

# Each program's files, from the list of programs that the build writes.
# shellcheck disable=SC2034  # used by the scripts that source this file
declare -A input_file=() output_file=()
while read -r name input output _; do
    # shellcheck disable=SC2034  # used by the scripts that source this file
    input_file[$name]=$input
    # shellcheck disable=SC2034  # used by the scripts that source this file
    output_file[$name]=$output
done < build/programs.list

seconds() {  # runs "$@", prints its wall time in seconds
    local start=$EPOCHREALTIME
    "$@"
    echo "$EPOCHREALTIME - $start" | bc
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
