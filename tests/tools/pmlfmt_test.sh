#!/usr/bin/env bash
# pmlfmt, run as a user runs it: modes and options, the strict check with
# file:line:col, every read and write failure, and --in-place that never
# destroys a file (malformed input, comments, symlinks, hard links, mode and
# owner).
set -u
PMLFMT=$1
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
fail=0
pass() { echo "ok   $1"; }
flunk() { echo "FAIL $*"; fail=1; }
expect() {  # name, expected, actual
  if [[ "$2" != "$3" ]]; then
    flunk "$1"; echo "--- expected"; printf '%s\n' "$2"; echo "--- actual"; printf '%s\n' "$3"
  else
    pass "$1"
  fi
}
# run: status in rc, stdout in out, stderr in err.
run() { out=$("$@" 2>"$work/err"); rc=$?; err=$(cat "$work/err"); }

printf 'cfg(\n  enable(1)\n  log(debugOn(1) filename(app.log) appLogs:map(TIMER.DEBUG(1)))\n)\n' > "$work/c.pml"
formatted=$(printf 'cfg(\n    enable(1)\n    log(\n        debugOn(1)\n        filename(app.log)\n        appLogs:map(TIMER.DEBUG(1))\n    )\n)')
compact="cfg(enable(1)log(debugOn(1)filename(app.log)appLogs:map(TIMER.DEBUG(1))))"

# --- modes and options ----------------------------------------------------
expect "default is formatted" "$formatted" "$("$PMLFMT" "$work/c.pml")"
expect "--mode compact" "$compact" "$("$PMLFMT" --mode compact "$work/c.pml")"
expect "--mode=compact" "$compact" "$("$PMLFMT" --mode=compact "$work/c.pml")"
expect "-m compact" "$compact" "$("$PMLFMT" -m compact "$work/c.pml")"
expect "--mode=simple" "$formatted" "$("$PMLFMT" --mode=simple "$work/c.pml")"
expect "--path" "$(printf '(* / *) a(1)')" "$(printf 'a(1)' | "$PMLFMT" --path)"
expect "--pattern=4" "a()" "$(printf 'a:t(1)' | "$PMLFMT" --pattern=4)"
expect stdin "a(1)" "$(printf 'a(1)' | "$PMLFMT")"
expect "stdin as -" "a(1)" "$(printf 'a(1)' | "$PMLFMT" -)"
expect two-units "$(printf 'a(1)\nb(2)')" "$(printf 'a(1) b(2)' | "$PMLFMT")"
printf 'x(1)' > "$work/x.pml"; printf 'y(2)' > "$work/y.pml"
expect "several files" "$(printf 'x(1)\ny(2)')" "$("$PMLFMT" "$work/x.pml" "$work/y.pml")"
expect "comments and blanks only" "" "$(printf '  (* nothing *)\n' | "$PMLFMT")"
for m in compact simple mixed formatted; do
  expect "round trip $m" "$("$PMLFMT" -m compact "$work/c.pml")" \
    "$("$PMLFMT" --mode=$m "$work/c.pml" | "$PMLFMT" -m compact)"
done
run "$PMLFMT" --version
[[ $rc -eq 0 && $out =~ ^pmlfmt\ \(zek\)\ [0-9]+\.[0-9]+\.[0-9]+ ]] && pass "--version" || flunk "--version: $rc '$out'"
run "$PMLFMT" --help
[[ $rc -eq 0 && $out == *"usage: pmlfmt"* && $out == *"--in-place"* ]] && pass "--help" || flunk "--help"

# --- bad usage: exit 2 ------------------------------------------------------
for args in "--mode bogus" "--mode" "--pattern=16" "--pattern=x" "--bogus" "-z" \
            "--in-place" "-i -" "--check --in-place $work/c.pml" "--validate -i $work/c.pml" \
            "--check --validate" "- -"; do
  run "$PMLFMT" $args </dev/null
  # One line saying what is wrong, then where help is.
  [[ $rc -eq 2 && $err == "pmlfmt: "*$'\n'"Try 'pmlfmt --help' for more information." &&
     $(wc -l <<<"$err") -eq 2 ]] && pass "usage: $args" || flunk "usage: $args gave $rc ($err)"
done

# --- --check: well formed and already in the mode's form; --validate -------
printf '%s\n' "$formatted" > "$work/formatted.pml"
run "$PMLFMT" --check "$work/formatted.pml"
[[ $rc -eq 0 && -z $out && -z $err ]] && pass "--check of a formatted file" || flunk "--check formatted: $rc '$err'"
run "$PMLFMT" --check "$work/c.pml"
[[ $rc -eq 1 && -z $out && $err == "pmlfmt: $work/c.pml: not in formatted form" ]] &&
  pass "--check of a file not in form" || flunk "--check not in form: $rc '$err'"
run "$PMLFMT" --check -m compact "$work/formatted.pml"
[[ $rc -eq 1 && $err == *"not in compact form"* ]] && pass "--check -m compact" || flunk "--check -m compact: $rc '$err'"
printf '%s\n' "$compact" | "$PMLFMT" --check -m compact && pass "--check of compact text" || flunk "--check compact text"
run "$PMLFMT" --validate "$work/c.pml"
[[ $rc -eq 0 && -z $out && -z $err ]] && pass "--validate of a well formed file" || flunk "--validate: $rc '$err'"

# --- the strict check: exit 1, file:line:col, nothing on stdout -------------
# name | input (printf format) | expected message start
while IFS='|' read -r name input want; do
  printf "$input" > "$work/bad.pml"
  run "$PMLFMT" "$work/bad.pml"
  if [[ $rc -eq 1 && -z $out && $err == "pmlfmt: $work/bad.pml:$want"* ]]; then pass "check: $name"
  else flunk "check: $name: status $rc, stdout '$out', stderr '$err', expected '$want'"; fi
  run "$PMLFMT" --check "$work/bad.pml"
  [[ $rc -eq 1 && -z $out ]] || flunk "--check: $name: status $rc"
  run "$PMLFMT" --validate "$work/bad.pml"
  [[ $rc -eq 1 && -z $out && $err == "pmlfmt: $work/bad.pml:$want"* ]] || flunk "--validate: $name: status $rc"
done <<'EOF'
stray close first|)a(1)|1:1: ')' closes no unit
stray close after a unit|a(1)) b(2)|1:5: ')' closes no unit
open bracket at the end|a(1) b(|1:7: '(' at the end
trailing text|a(1) b|1:6: text after the last unit
unclosed bracket|a(b(1)\n  c(2)|1:2: '(' is never closed
unclosed inner bracket|a(b(1)\n  c(2|2:4: '(' is never closed
NUL byte|a(1)\000b(2)|1:5: NUL byte
unclosed comment|a(1)\n(* note|2:1: unclosed comment
unclosed nested comment|a((* x (* y *) 1)|1:3: unclosed comment
unclosed quote|a('x)|1:3: unclosed quote
escape at the end|a('x\\|1:3: unclosed quote
type cut short|a:t|1:2: the text ends after the type tag
type without value|a:t:u(1)|1:4: the type 't' is not followed by '('
name before a stray close|abc)|1:1: 'abc' is followed by ')'
duplicated unit|r(\n  a(1)\n  a(2))|3:3: duplicated unit 'a'
EOF
printf 'cfg(enable(1))\n' > "$work/good.pml"
run "$PMLFMT" --check "$work/good.pml"
[[ $rc -eq 0 && -z $out && -z $err ]] && pass "--check of a good file prints nothing" || flunk "--check good: $rc '$out' '$err'"
run "$PMLFMT" --validate "$work/good.pml" "$work/bad.pml"
[[ $rc -eq 1 && $err == *"bad.pml:"* ]] && pass "--validate: one bad file of two" || flunk "--validate of two: $rc"
run "$PMLFMT" --check "$work/good.pml" "$work/bad.pml"
[[ $rc -eq 1 && $err == *"bad.pml:"* ]] && pass "--check: one bad file of two" || flunk "--check of two: $rc"
# Deep nesting: refused at the parser's limit with its position, never a
# crash (the check itself recurses once per level).
for i in $(seq 5000); do printf 'a('; done > "$work/deep.pml"
run "$PMLFMT" --check "$work/deep.pml"
[[ $rc -eq 1 && $err == *"deep.pml:1:2003: pml nesting deeper than 1000 levels"* ]] && pass "deep nesting" ||
  flunk "deep nesting: $rc $err"
printf 'r(a(1)b)' > "$work/valueless.pml"
expect "a last unit without a value" "$(printf 'r(\n    a(1)\n    b()\n)')" "$("$PMLFMT" "$work/valueless.pml")"

# --- read and write failures: a message and exit 1 --------------------------
run "$PMLFMT" /nonexistent/file.pml
[[ $rc -eq 1 && $err == *"cannot open /nonexistent/file.pml"* ]] && pass "missing file" || flunk "missing file: $rc $err"
run "$PMLFMT" "$work"
[[ $rc -eq 1 && $err == *"Is a directory"* ]] && pass "a directory as input" || flunk "directory: $rc $err"
# (Not inside $(...): its pipe would take the free descriptor 0.)
"$PMLFMT" > "$work/out" 2> "$work/err" <&-; rc=$?
[[ $rc -eq 1 && $(cat "$work/err") == *"cannot read <stdin>"* ]] && pass "closed stdin" || flunk "closed stdin: $rc"
if [[ -w /dev/full ]]; then
  "$PMLFMT" "$work/c.pml" > /dev/full 2> "$work/err"; rc=$?
  [[ $rc -eq 1 && $(cat "$work/err") == *"cannot write standard output"* ]] && pass "/dev/full" || flunk "/dev/full: $rc"
fi
"$PMLFMT" "$work/c.pml" >&- 2> "$work/err"; rc=$?
[[ $rc -eq 1 && $(cat "$work/err") == *"cannot write standard output"* ]] && pass "closed stdout" || flunk "closed stdout: $rc"
# Too little memory (a sweep of address-space limits): the whole text and
# exit 0, or a message and exit 1; never a text cut short with exit 0, never
# an abort.  Skipped where the limit stops the program from starting at all
# (a sanitizer's runtime reserves more than the limit).
python3 -c "import sys; sys.stdout.write('r(' + ':s(xxxxxxxx)' * 300000 + ')\\n')" > "$work/huge.pml"
"$PMLFMT" "$work/huge.pml" > "$work/huge.ref"
for kib in $(seq 60000 5000 200000); do
  (ulimit -v $kib; "$PMLFMT" --version) > /dev/null 2>&1 || continue
  (ulimit -v $kib; "$PMLFMT" "$work/huge.pml" > "$work/huge.out" 2> "$work/err"); rc=$?
  if [[ $rc -eq 0 ]]; then
    cmp -s "$work/huge.out" "$work/huge.ref" || flunk "memory limit $kib KiB: exit 0 with $(wc -c < "$work/huge.out") bytes"
  elif [[ $rc -ne 1 || ! -s $work/err ]]; then
    flunk "memory limit $kib KiB: status $rc, '$(head -c 200 "$work/err")'"
  fi
done
pass "memory limits"

# An error only the parser finds is reported at its place too.
printf 'a(b:)' > "$work/bad.pml"
run "$PMLFMT" "$work/bad.pml"
[[ $rc -eq 1 && $err == "pmlfmt: $work/bad.pml:1:"[0-9]* ]] && pass "parser error says file:line:col" || flunk "parser error: $rc $err"

# --- --in-place ----------------------------------------------------------------
untouched() {  # name, file, copy
  cmp -s "$2" "$3" && pass "$1: file untouched" || flunk "$1: file changed"
}
no_temporaries() {
  ls -A "$work" | grep -q 'pmlfmt-' && { flunk "temporary file left behind"; rm -f "$work"/*pmlfmt-*; } || true
}
for input in ')a(1)' 'a(1)) b(2)' 'a(1) b(' 'a(1)\000b(2)' 'a(1'; do
  printf "$input" > "$work/bad.pml"; cp "$work/bad.pml" "$work/bad.orig"
  run "$PMLFMT" -i "$work/bad.pml"
  [[ $rc -eq 1 ]] || flunk "in-place '$input' status $rc"
  untouched "in-place malformed '$input'" "$work/bad.pml" "$work/bad.orig"
done
no_temporaries

cp "$work/c.pml" "$work/orig.pml"
"$PMLFMT" "$work/c.pml" > /dev/null
untouched "without --in-place" "$work/c.pml" "$work/orig.pml"

# Comments are refused, with the comment's position.
printf 'cfg(\n  enable(1) (* switch *)\n)\n' > "$work/comment.pml"; cp "$work/comment.pml" "$work/comment.orig"
run "$PMLFMT" --in-place "$work/comment.pml"
[[ $rc -eq 1 && $err == *"comment.pml:2:13: the file has comments"* ]] && pass "in-place refuses comments" || flunk "comments: $rc $err"
untouched "in-place with comments" "$work/comment.pml" "$work/comment.orig"

# A good file: rewritten, mode kept; a second run changes nothing.
chmod 640 "$work/c.pml"
run "$PMLFMT" --in-place "$work/c.pml"
expect "in-place status" "0" "$rc"
expect "in-place result" "$formatted" "$(cat "$work/c.pml")"
expect "in-place keeps the mode" "640" "$(stat -c %a "$work/c.pml")"
before=$(stat -c %i "$work/c.pml")
"$PMLFMT" -i --mode=formatted "$work/c.pml"
expect "in-place of a formatted file leaves it alone" "$before" "$(stat -c %i "$work/c.pml")"
"$PMLFMT" -i -m compact "$work/c.pml" "$work/x.pml"
expect "in-place several files" "$compact x(1)" "$(cat "$work/c.pml") $(cat "$work/x.pml")"
no_temporaries

# A write that fails part way (the file size limit stands in for a full
# disk): reported, the file untouched, no temporary left.
{ printf 'big('; for i in $(seq 400); do printf 'k%d(%d) ' "$i" "$i"; done; printf ')'; } > "$work/big.pml"
cp "$work/big.pml" "$work/big.orig"
(trap '' XFSZ; ulimit -f 2; "$PMLFMT" -i "$work/big.pml") 2> "$work/err"; rc=$?
[[ $rc -eq 1 && $(cat "$work/err") == *"cannot write $work/big.pml: File too large; not rewritten"* ]] &&
  pass "in-place write failure" || flunk "in-place write failure: $rc $(cat "$work/err")"
untouched "in-place write failure" "$work/big.pml" "$work/big.orig"
no_temporaries

# A symbolic link: the target is rewritten, the link stays a link.
mkdir -p "$work/real"
printf 'l(1)  ' > "$work/real/target.pml"
ln -s real/target.pml "$work/link.pml"
run "$PMLFMT" -i "$work/link.pml"
[[ $rc -eq 0 && -L $work/link.pml ]] && pass "in-place keeps the symlink" || flunk "symlink: $rc $err"
expect "in-place rewrites the link's target" "l(1)" "$(cat "$work/real/target.pml")"
ls -A "$work/real" | grep -q 'pmlfmt-' && flunk "temporary left next to the target"

# A file its owner made read-only is refused (also for root, who could write it).
printf 'q(1)  ' > "$work/ro.pml"; chmod 444 "$work/ro.pml"; cp -p "$work/ro.pml" "$work/ro.orig"
run "$PMLFMT" -i "$work/ro.pml"
[[ $rc -eq 1 && $err == "pmlfmt: $work/ro.pml: read-only (mode 0444); not rewritten" ]] &&
  pass "in-place refuses a read-only file" || flunk "read-only file: $rc $err"
untouched "in-place of a read-only file" "$work/ro.pml" "$work/ro.orig"
no_temporaries

# Hard links are refused.
printf 'h(1)  ' > "$work/hard.pml"; ln "$work/hard.pml" "$work/hard2.pml"; cp "$work/hard.pml" "$work/hard.orig"
run "$PMLFMT" -i "$work/hard.pml"
[[ $rc -eq 1 && $err == *"hard links"* ]] && pass "in-place refuses hard links" || flunk "hard links: $rc $err"
untouched "in-place with hard links" "$work/hard.pml" "$work/hard.orig"

# A directory that cannot be written: the file stays, the error is reported.
if [[ $(id -u) -ne 0 ]]; then
  mkdir "$work/ro"; printf 'r(1)  ' > "$work/ro/f.pml"; chmod 555 "$work/ro"
  run "$PMLFMT" -i "$work/ro/f.pml"
  [[ $rc -eq 1 && $err == *"temporary file"* ]] && pass "in-place in a read-only directory" || flunk "read-only dir: $rc $err"
  chmod 755 "$work/ro"
else
  # The owner is kept (only root can hand a file to another user).
  printf 'o(1)  ' > "$work/owned.pml"; chown 65534:65534 "$work/owned.pml"
  run "$PMLFMT" -i "$work/owned.pml"
  expect "in-place keeps the owner" "65534:65534 o(1)" "$(stat -c %u:%g "$work/owned.pml") $(cat "$work/owned.pml")"
fi
exit $fail
