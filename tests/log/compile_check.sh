#!/usr/bin/env bash
# Compile-time check of the formatted records' literal formats, as a caller
# meets it: each mistake below is refused with a short error that names it;
# the correct calls below compile (a format made at run time is not checked).
set -u
CXX=$1 INCLUDE=$2 GEN_INCLUDE=$3 SRC=$4
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
fail=0
compile() {
  "$CXX" -std=c++17 -fsyntax-only -I"$INCLUDE" -I"$GEN_INCLUDE" "-DFORMAT_CALL=$1" "$SRC" 2>"$work/err"
}
refused=(
  'ZEK_LOGF_INFO(log, "{} and {}", 1)|too few arguments'
  'ZEK_LOGF_NOTICE(log, "{1}", 1)|too few arguments'
  'ZEK_LOGF_ERROR(log, "{}", 1, 2)|too many arguments'
  'ZEK_LOGF_WARNING(log, "{0} {0}", 1, 2)|too many arguments'
  'ZEK_LOGF_DEBUG(log, "CAT", "{:q}", 1)|unknown type character'
  'ZEK_LOGF_TRACE(log, "{:>8y}", 1.5)|unknown type character'
  'ZEK_LOGF_INFO(log, "{:d}", "text")|does not fit'
  'ZEK_LOGF_INFO(log, "{:.2}", 5)|does not fit'
  'ZEK_LOGF_INFO(log, "{:+}", "text")|does not fit'
  'ZEK_LOGF_INFO(log, "{0} {}", 1, 2)|are mixed'
  'ZEK_LOGF_INFO(log, "a } b")|lone'
  'ZEK_LOGF_INFO(log, "a { b", 1)|lone'
  'ZEK_LOGF_INFO(log, "{:.}", 1)|does not parse'
  'ZEK_LOGF_INFO(log, "{:99999}", 1)|does not parse'
  'ZEK_LOGF_INFO(log, "{:{}}", 1, 2)|does not parse'
  '(void)ZEK_FORMAT("{} {}", 1)|too few arguments'
)
for c in "${refused[@]}"; do
  call=${c%|*} want=${c##*|}
  if compile "$call"; then
    echo "FAIL $call: compiled"; fail=1; continue
  fi
  lines=$(wc -l <"$work/err")
  if ! grep -q "zek format: .*$want" "$work/err"; then
    echo "FAIL $call: no \"$want\" message"; cat "$work/err"; fail=1; continue
  fi
  if (( lines > 30 )); then
    echo "FAIL $call: $lines lines of diagnostics"; cat "$work/err"; fail=1; continue
  fi
  echo "ok   $call refused ($lines lines)"
done
accepted=(
  'ZEK_LOGF_INFO(log, "{0:>6}|{1:.2f}|{0:#x}|{2:*^9}|{3:p}|{{}}", 255, 2.5, "s", &log)'
  'ZEK_LOGF_DEBUG(log, "CAT", "{} {:c} {:d} {:s} {:08.3e}", true, 65, true, "s", 1.0)'
  'ZEK_LOGF_TRACE(log, "plain")'
  'ZEK_LOGF_ERROR(log, runtime, 1)'
  'ZEK_LOGF_ERROR(log, filled, 1)'
  'ZEK_LOGF_INFO(log, "{} {}", [] { return 5; }(), 6)'
  '(void)ZEK_FORMAT("{:>4}", 7)'
  '(void)zek::format("{} {}", 1)'
)
for call in "${accepted[@]}"; do
  if compile "$call"; then
    echo "ok   $call compiles"
  else
    echo "FAIL $call: refused"; cat "$work/err"; fail=1
  fi
done
exit $fail
