#!/usr/bin/env bash
# Checks that a built ravelin shared object exports only what rustc reads:
# the macro table and the crate metadata, so no C++ or Rust symbol leaks.
# rustc writes the crate id in the table's name without leading zeros.
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 path/to/libravelin-HASH.so" >&2
  exit 2
fi
library=$1
if [[ ! -f $library ]]; then
  echo "check_exports: no such file: $library" >&2
  exit 2
fi

if ! listing=$(nm -D --defined-only "$library" 2>&1); then
  echo "check_exports: nm failed on $library:" >&2
  echo "$listing" >&2
  exit 2
fi
names=$(awk 'NF { print $NF }' <<<"$listing")

tables=$(grep -cE '^__rustc_proc_macro_decls_[0-9a-f]{1,16}__$' <<<"$names" || true)
metadata=$(grep -cE '^rust_metadata_' <<<"$names" || true)
unexpected=$(grep -vE '^(__rustc_proc_macro_decls_[0-9a-f]{1,16}__|rust_metadata_.*)$' <<<"$names" || true)

status=0
if [[ $tables -ne 1 ]]; then
  echo "check_exports: expected one __rustc_proc_macro_decls_<hex>__ symbol, found $tables" >&2
  status=1
fi
if [[ $metadata -ne 1 ]]; then
  echo "check_exports: expected one rust_metadata_ symbol, found $metadata" >&2
  status=1
fi
if [[ -n $unexpected ]]; then
  echo "check_exports: unexpected exported symbols in $library:" >&2
  sed 's/^/  /' <<<"$unexpected" >&2
  status=1
fi
if [[ $status -eq 0 ]]; then
  echo "check_exports: $library exports only the macro table and the metadata"
fi
exit $status
