#!/usr/bin/env bash
# The query IDs and digests of a slow log, converted and piped into the
# filter, are those of the same statements written by hand as records.
# Usage: slow_log_digests.sh OV_QUERY_RECORDS OV_QUERY_ID SLOW_LOG
set -euo pipefail
records=$1
filter=$2
log=$3

# The statements of the log, in order, as a user would write them down.
statements=(
  "SELECT * FROM orders WHERE id = 42"
  $'SELECT o.id, o.total\nFROM orders o\nJOIN customers c ON c.id = o.customer_id\nWHERE c.country = \'NO\' AND o.created > \'2024-01-01\'\nORDER BY o.total DESC\nLIMIT 25'
  "SELECT * FROM orders WHERE id = 7"
  "UPDATE counters SET hits = hits + 1 WHERE page = 'home'"
  "INSERT INTO visits (page, at) VALUES ('home', NOW())"
  "SELECT name FROM shop.products WHERE name LIKE 'a;b%'"
  "SELECT * FROM orders WHERE id = 1001"
  $'CREATE PROCEDURE touch_order(IN oid INT)\nBEGIN\n  UPDATE orders SET touched = NOW() WHERE id = oid;\n  SELECT id FROM orders WHERE id = oid;\nEND'
)

want=$(printf '%s\0' "${statements[@]}" | "$filter" --mode mysql --show-digest)
# The log has one unreadable entry, which makes the converter's status 1.
got=$({ "$records" mysql-slow "$log" 2>/dev/null || [ $? -eq 1 ]; } | "$filter" --mode mysql --extra-fields 4 --show-digest | cut -f5-)
if [ "$want" != "$got" ]; then
  echo "digests differ"
  diff <(echo "$want") <(echo "$got") || true
  exit 1
fi
echo "$(wc -l <<<"$got") statements: the same IDs and digests"
