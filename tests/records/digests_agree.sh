#!/usr/bin/env bash
# The query IDs and digests of logs, converted and piped into the filter,
# are those of the same statements written by hand as records: the slow-log
# fixture's statements, and Redis commands whose arguments hold spaces and
# empty texts.
# Usage: digests_agree.sh OV_QUERY_RECORDS OV_QUERY_ID SOURCE_DIR
set -euo pipefail
records=$1
filter=$2
log=$3/logs/fixtures/mysql-slow.log

# compare LABEL WANT GOT
compare() {
  if [ "$2" != "$3" ]; then
    echo "$1: digests differ"
    diff <(echo "$2") <(echo "$3") || true
    exit 1
  fi
  echo "$1: $(wc -l <<<"$3") statements, the same IDs and digests"
}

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
compare "slow log" "$want" "$got"

# A command as a user writes it, with a value of one word, and as MONITOR
# shows one of the same shape.
want=$(printf '%s\0' "SET greeting hi" "SET k v" "SET k2 v" "GET user:1000" "DEL a b" | "$filter" --mode redis --show-digest)
got=$(printf '%s\n' '1.5 [0 lua] "SET" "greeting" "hello world"' '1.6 [0 lua] "set" "k" ""' \
        '1.65 [0 lua] "SET" "k2" "c\td"' '1.7 [0 10.0.0.5:4000] "GET" "user:1000"' '1.8 [0 lua] "DEL" "a" "b"' |
      "$records" redis-monitor | "$filter" --mode redis --extra-fields 4 --show-digest | cut -f5-)
compare "redis" "$want" "$got"
