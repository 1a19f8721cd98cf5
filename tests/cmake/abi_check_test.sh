#!/usr/bin/env bash
# abi_check_test.sh CHECK_ABI CXX
# scripts/check-abi against the faults it exists for, on a small library of its own: the
# description of version 1 is stored, then each later version is checked against it.
#   a data member inserted into the exported class   fails
#   a member function gone                           fails
#   a member function added, the private state grown passes (compatible additions)
#   the member insertion under a new soname          passes (a new release)
#   the same library built in another folder         passes (no build paths)
set -uo pipefail
check_abi=$1 cxx=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/include"
printf '[suppress_function]\n  symbol_name_not_regexp = Widget\n  drop = yes\n' >"$work/supp.abignore"

# build NAME SONAME [EXTRA_MEMBER] [EXTRA_FUNCTION] [NO_GET] [STATE_MEMBER]: a version of
# the library, in a folder of its own, with its public header there.
build() {
  local name=$1 soname=$2 member=${3:-} function=${4:-} noget=${5:-} state=${6:-}
  local dir=$work/$name
  mkdir -p "$dir/include"
  {
    echo 'struct WidgetState;'
    echo 'class __attribute__((visibility("default"))) Widget {'
    echo 'public:'
    echo '    Widget();'
    echo '    ~Widget();'
    [ -n "$noget" ] || echo '    int Get() const;'
    [ -n "$function" ] && echo '    int Twice() const;'
    echo 'private:'
    echo '    int m_nValue;'
    [ -n "$member" ] && echo '    int m_nInserted;'
    echo '    WidgetState* m_pState;'
    echo '};'
  } >"$dir/include/widget.h"
  {
    echo '#include "widget.h"'
    echo "struct WidgetState { int a; ${state:+int b;} };"
    echo 'Widget::Widget() : m_nValue(1), m_pState(new WidgetState()) {}'
    echo 'Widget::~Widget() { delete m_pState; }'
    [ -n "$noget" ] || echo 'int Widget::Get() const { return m_nValue + m_pState->a; }'
    [ -n "$function" ] && echo 'int Widget::Twice() const { return 2 * m_nValue; }'
  } >"$dir/widget.cpp"
  (cd "$dir" && "$cxx" -g -O0 -fPIC -shared -Iinclude widget.cpp -o libwidget.so \
    "-Wl,-soname,$soname")
}

check() { # EXPECTED NAME WHAT: runs the check of version NAME against the stored one
  local expected=$1 name=$2 what=$3 status=0
  bash "$check_abi" "$work/stored.abi" "$work/$name/libwidget.so" "$work/supp.abignore" \
    "$work/$name/include" >"$work/$name.log" 2>&1 || status=$?
  if [ "$status" != "$expected" ]; then
    echo "FAILED: $what: status $status, not $expected"
    sed 's/^/  /' "$work/$name.log"
    failures=$((failures + 1))
  else
    echo "$what: status $status ($(head -1 "$work/$name.log"))"
  fi
}

failures=0
build v1 libwidget.so.1 || exit 1
bash "$check_abi" --update "$work/stored.abi" "$work/v1/libwidget.so" "$work/supp.abignore" \
  "$work/v1/include" >/dev/null || exit 1
build inserted libwidget.so.1 member && check 1 inserted "a data member inserted"
build removed libwidget.so.1 "" "" noget && check 1 removed "a member function gone"
build added libwidget.so.1 "" function "" state && check 0 added "a function added, the state grown"
build released libwidget.so.2 member && check 0 released "the insertion under a new soname"
build elsewhere/v1 libwidget.so.1 && check 0 elsewhere/v1 "version 1 built in another folder"
exit $((failures > 0))
