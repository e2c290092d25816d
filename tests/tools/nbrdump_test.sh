#!/usr/bin/env bash
# nbrdump: hex and raw input, the dump of a record, the null and empty
# items, records cut short, read and write errors, the GNU options, and
# clear errors with a non-zero status for malformed input.
set -u
NBRDUMP=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
fail=0
check() {  # name, expected status, expected stdout substring (may be empty), command...
  local name=$1 want=$2 grepfor=$3; shift 3
  local out rc
  out=$("$@" 2>"$work/err"); rc=$?
  if [[ $rc -ne $want ]]; then
    echo "FAIL $name: status $rc, expected $want; stderr: $(cat "$work/err")"; fail=1; return
  fi
  if [[ -n $grepfor ]] && ! grep -qF -- "$grepfor" <<<"$out"; then
    echo "FAIL $name: output lacks '$grepfor'"; echo "$out"; fail=1; return
  fi
  echo "ok   $name"
}
hexin() { printf '%s' "$1" > "$work/in.hex"; }

hexin '01 03 61 62 63';             check "text value" 0 "abc" "$NBRDUMP" --hex "$work/in.hex"
hexin '0x01 0x01 0x05';             check "0x prefixes" 0 "05" "$NBRDUMP" --hex "$work/in.hex"
hexin 'FF 01 28 01 00 FF 01 29';    check "empty record" 0 "{" "$NBRDUMP" --hex "$work/in.hex"
printf '\x01\x03abc' > "$work/in.bin"; check "raw input" 0 "abc" "$NBRDUMP" "$work/in.bin"
check "stdin" 0 "abc" bash -c "printf '\x01\x03abc' | '$NBRDUMP'"
hexin '01 01 05 AA';                check "trailing bytes" 0 "05" "$NBRDUMP" --hex "$work/in.hex"
grep -q "1 byte(s) after the value ignored" "$work/err" && echo "ok   trailing note" || { echo "FAIL trailing note"; fail=1; }

hexin '00';                         check "null item" 0 "null" "$NBRDUMP" --hex "$work/in.hex"
hexin '01 00';                      check "empty item" 0 "empty" "$NBRDUMP" --hex "$work/in.hex"
hexin 'FF 01 28 01 00 02 01 00 03 F1 00 04 01 01 07 FF 01 29'
check "null and empty in a record" 0 "[1] null" "$NBRDUMP" --hex "$work/in.hex"
check "empty in a record" 0 "[2] empty" "$NBRDUMP" --hex "$work/in.hex"
check "compact record" 0 "{[1] null, [2] empty, [3] empty, [4] 07}" "$NBRDUMP" --compact --hex "$work/in.hex"

# Cut short: printed as far as it goes, a warning, status 1.
hexin 'FF 01 28 01 01 01 05';          check "record without end marker" 1 "[1]" "$NBRDUMP" --hex "$work/in.hex"
grep -q "warning: input cut short at offset 7" "$work/err" && echo "ok   cut warning" || { echo "FAIL cut warning: $(cat "$work/err")"; fail=1; }
hexin 'FF 01 28 01 01 03 05 06';       check "value cut short" 1 "05 06" "$NBRDUMP" --hex "$work/in.hex"
grep -q "value cut short" "$work/err" && echo "ok   value cut warning" || { echo "FAIL value cut warning: $(cat "$work/err")"; fail=1; }
hexin 'FF 01 28 01 01 01 05 02';       check "tag without value" 1 "" "$NBRDUMP" --hex "$work/in.hex"
hexin 'FF 01 28 01 FF 01 28 01 01 01 05 FF 01 29'; check "inner record closed, outer not" 1 "" "$NBRDUMP" --hex "$work/in.hex"

# Read and write errors: a message and status 1.
check "directory as input" 1 "" "$NBRDUMP" "$work"
grep -q "cannot read $work: Is a directory" "$work/err" && echo "ok   directory message" || { echo "FAIL directory message: $(cat "$work/err")"; fail=1; }
check "closed stdin" 1 "" bash -c "'$NBRDUMP' <&-"
grep -q "cannot read standard input" "$work/err" && echo "ok   stdin message" || { echo "FAIL stdin message: $(cat "$work/err")"; fail=1; }
hexin '01 03 61 62 63'
if [[ -w /dev/full ]]; then
  check "full device" 1 "" bash -c "'$NBRDUMP' --hex '$work/in.hex' >/dev/full"
  grep -q "cannot write standard output: No space left on device" "$work/err" && echo "ok   full message" || { echo "FAIL full message: $(cat "$work/err")"; fail=1; }
fi
check "closed stdout" 1 "" bash -c "'$NBRDUMP' --hex '$work/in.hex' >&-"
grep -q "cannot write standard output" "$work/err" && echo "ok   closed stdout message" || { echo "FAIL closed stdout message: $(cat "$work/err")"; fail=1; }
check "unwritable output file" 1 "" "$NBRDUMP" --hex --output="$work/no/such/dir/out" "$work/in.hex"

# GNU options: --opt=value, --opt value, short forms, abbreviations, "--".
check "--output=FILE" 0 "" "$NBRDUMP" --hex --output="$work/out1" "$work/in.hex"
grep -q abc "$work/out1" && echo "ok   output file" || { echo "FAIL output file"; fail=1; }
check "-o FILE" 0 "" "$NBRDUMP" -x -o "$work/out2" "$work/in.hex"
grep -q abc "$work/out2" && echo "ok   -o file" || { echo "FAIL -o file"; fail=1; }
check "abbreviated --comp" 0 '61 62 63' "$NBRDUMP" --comp --hex "$work/in.hex"
cp "$work/in.hex" "$work/-dash.hex"
check "-- ends the options" 0 "abc" bash -c "cd '$work' && '$NBRDUMP' --hex -- -dash.hex"
check "--output without value" 2 "" "$NBRDUMP" --hex --output
check "two files" 2 "" "$NBRDUMP" "$work/in.hex" "$work/in.hex"
check "version" 0 "nbrdump (zek) " "$NBRDUMP" --version
[[ $("$NBRDUMP" --version) =~ ^nbrdump\ \(zek\)\ [0-9]+\.[0-9]+\.[0-9]+,\ library\ [0-9]+\.[0-9]+ ]] &&
  echo "ok   version number" || { echo "FAIL version number: $("$NBRDUMP" --version)"; fail=1; }
# A usage error: one line saying what is wrong, then where help is.
for args in "--bogus" "-z" "--hex --output" "a b"; do
  err=$("$NBRDUMP" $args 2>&1 >/dev/null </dev/null); rc=$?
  [[ $rc -eq 2 && $err == "nbrdump: "*$'\n'"Try 'nbrdump --help' for more information." &&
     $(wc -l <<<"$err") -eq 2 ]] && echo "ok   usage: $args" || { echo "FAIL usage: $args: $rc '$err'"; fail=1; }
done
check "version, short" 0 "nbrdump (zek) " "$NBRDUMP" -V
hexin 'F0 05';                      check "cut-off text head" 1 "" "$NBRDUMP" --hex "$work/in.hex"
hexin '05 00';                      check "los above 4" 1 "" "$NBRDUMP" --hex "$work/in.hex"
grep -q "lengthOfSize > 4" "$work/err" && echo "ok   los message" || { echo "FAIL los message: $(cat "$work/err")"; fail=1; }
hexin 'zz';                         check "not hex" 1 "" "$NBRDUMP" --hex "$work/in.hex"
hexin '0';                          check "odd digits" 1 "" "$NBRDUMP" --hex "$work/in.hex"
: > "$work/empty";                  check "empty input" 1 "" "$NBRDUMP" "$work/empty"
check "missing file" 1 "" "$NBRDUMP" /nonexistent/x.nbr
# 600 nested complex openings: refused by the nesting limit, never a crash.
for i in $(seq 600); do printf 'FF 01 28 01 '; done > "$work/in.hex"
check "deep nesting" 1 "" "$NBRDUMP" --hex "$work/in.hex"
grep -q "nested deeper than" "$work/err" && echo "ok   nesting message" || { echo "FAIL nesting message"; fail=1; }
check "bad option" 2 "" "$NBRDUMP" --bogus
check "help" 0 "usage: nbrdump" "$NBRDUMP" --help
exit $fail
