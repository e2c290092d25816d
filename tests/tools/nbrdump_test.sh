#!/usr/bin/env bash
# nbrdump: hex and raw input, the dump of a record, and clear errors with a
# non-zero status for malformed input.
set -u
NBRDUMP=$1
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

hexin '00';                         check "null value" 1 "" "$NBRDUMP" --hex "$work/in.hex"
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
