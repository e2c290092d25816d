#!/usr/bin/env bash
# Compile-time behaviour of nbr::OutputStream as a caller meets it:
#   the integer types without a wire width (int, unsigned, signed char,
#   wchar_t, char16_t, char32_t) are refused with a short error that names
#   the casts to use; the casts it names compile.
set -u
CXX=$1 INCLUDE=$2 SRC=$3
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
fail=0
for v in 5 5u "static_cast<signed char>(5)" "L'x'" "u'x'" "U'x'"; do
  if "$CXX" -std=c++17 -fsyntax-only -I"$INCLUDE" "-DINT_VALUE=$v" "$SRC" 2>"$work/err"; then
    echo "FAIL $v: compiled"; fail=1; continue
  fi
  lines=$(wc -l <"$work/err")
  if ! grep -q "no wire width for this integer type: cast it to short" "$work/err"; then
    echo "FAIL $v: the message is missing"; cat "$work/err"; fail=1; continue
  fi
  if (( lines > 20 )); then
    echo "FAIL $v: $lines lines of diagnostics"; cat "$work/err"; fail=1; continue
  fi
  echo "ok   $v refused ($lines lines)"
done
for v in "static_cast<short>(5)" "static_cast<long>(5)" "5LL" "5UL" "static_cast<unsigned char>(5)" "true" "'c'"; do
  if "$CXX" -std=c++17 -fsyntax-only -I"$INCLUDE" "-DINT_VALUE=$v" "$SRC" 2>"$work/err"; then
    echo "ok   $v compiles"
  else
    echo "FAIL $v: refused"; cat "$work/err"; fail=1
  fi
done
exit $fail
