#!/usr/bin/env bash
# pmlfmt: modes, validation, bad input, and that the input file is untouched
# unless --in-place is given.
set -u
PMLFMT=$1
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
fail=0
expect() {  # name, expected, actual
  if [[ "$2" != "$3" ]]; then
    echo "FAIL $1"; echo "--- expected"; printf '%s\n' "$2"; echo "--- actual"; printf '%s\n' "$3"; fail=1
  else
    echo "ok   $1"
  fi
}

printf 'cfg(\n  enable(1) (* switch *)\n  log(debugOn(1) filename(app.log) appLogs:map(TIMER.DEBUG(1)))\n)\n' > "$work/c.pml"
cp "$work/c.pml" "$work/orig.pml"

expect compact "cfg(enable(1)log(debugOn(1)filename(app.log)appLogs:map(TIMER.DEBUG(1))))" \
  "$("$PMLFMT" "$work/c.pml")"
expect formatted "$(printf 'cfg(\n    enable(1)\n    log(\n        debugOn(1)\n        filename(app.log)\n        appLogs:map(TIMER.DEBUG(1))\n    )\n)')" \
  "$("$PMLFMT" --mode formatted "$work/c.pml")"
expect stdin "a(1)" "$(printf 'a(1)' | "$PMLFMT")"
expect two-units "$(printf 'a(1)\nb(2)')" "$(printf 'a(1) b(2)' | "$PMLFMT")"

# Every mode's output parses back to the same compact text.
for m in compact simple mixed formatted; do
  expect "round-trip $m" "$("$PMLFMT" "$work/c.pml")" \
    "$("$PMLFMT" --mode $m "$work/c.pml" | "$PMLFMT")"
done

"$PMLFMT" --check "$work/c.pml" > "$work/out" 2>&1
expect "check ok status" "0" "$?"
expect "check prints nothing" "" "$(cat "$work/out")"

printf 'a(b:)' > "$work/bad.pml"
cp "$work/bad.pml" "$work/bad.orig"
"$PMLFMT" "$work/bad.pml" > "$work/out" 2> "$work/err"
expect "malformed status" "1" "$?"
grep -q "bad.pml:1:6: " "$work/err" && echo "ok   malformed message" || { echo "FAIL malformed message: $(cat "$work/err")"; fail=1; }
printf 'a(1) b(2) c(d(1)\n  e:t:u(1)))' > "$work/where.pml"
"$PMLFMT" --check "$work/where.pml" 2> "$work/err"
expect "error says file:line:col" "pmlfmt: $work/where.pml:2:7: not found value begin tag, token" "$(cat "$work/err")"
"$PMLFMT" --in-place --mode formatted "$work/bad.pml" 2>/dev/null
expect "in-place malformed status" "1" "$?"
cmp -s "$work/bad.pml" "$work/bad.orig" && echo "ok   malformed file untouched" || { echo "FAIL malformed file changed"; fail=1; }
ls "$work" | grep -q 'bad.pml\.' && { echo "FAIL temporary left behind"; fail=1; }

"$PMLFMT" --mode formatted "$work/c.pml" > /dev/null
cmp -s "$work/c.pml" "$work/orig.pml" && echo "ok   input untouched without --in-place" || { echo "FAIL input changed"; fail=1; }
"$PMLFMT" --in-place "$work/c.pml"
expect "in-place status" "0" "$?"
expect "in-place result" "cfg(enable(1)log(debugOn(1)filename(app.log)appLogs:map(TIMER.DEBUG(1))))" "$(cat "$work/c.pml")"

"$PMLFMT" /nonexistent/file.pml 2>/dev/null; expect "missing file status" "1" "$?"
"$PMLFMT" --mode bogus "$work/c.pml" 2>/dev/null; expect "bad mode status" "2" "$?"
"$PMLFMT" --in-place 2>/dev/null </dev/null; expect "in-place without file" "2" "$?"
"$PMLFMT" --help | grep -q "usage: pmlfmt" && echo "ok   help" || { echo "FAIL help"; fail=1; }
exit $fail
