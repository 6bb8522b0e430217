#!/usr/bin/env bash
# Checks the generated man page: it renders without groff warnings, has the
# sections users look for, and names every AWS_ variable that the
# parameter-store client reads (a name ending in _ is the stem of per-service
# names, which are listed one by one).
# Usage: check_manpage.sh MANPAGE CONFIG_SOURCE_DIR
set -euo pipefail
page=$1
config_dir=$2
status=0

warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 groff -man -Tutf8 -ww -z "$page" 2>&1 || true)
if [ -n "$warnings" ]; then
  printf 'groff warnings:\n%s\n' "$warnings"
  status=1
fi
for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT 'EXIT STATUS' EXAMPLES 'SEE ALSO'; do
  if ! grep -q "^\.SH $section\$" "$page"; then
    echo "missing section $section"
    status=1
  fi
done
grep -q 'FILE' <(sed -n '/^\.SH SYNOPSIS/,/^\.SH /p' "$page") || { echo "SYNOPSIS does not name FILE"; status=1; }

vars=$(grep -rhoE '"AWS_[A-Z0-9_]+"' "$config_dir" --include='*.cpp' --exclude='*_test.cpp' | tr -d '"' | grep -v '_$' | sort -u)
[ -n "$vars" ] || { echo "no AWS_ variables found under $config_dir"; status=1; }
env_section=$(sed -n '/^\.SH ENVIRONMENT/,/^\.SH /p' "$page")
for var in $vars; do
  if ! grep -qw -- "$var" <<<"$env_section"; then
    echo "ENVIRONMENT does not name $var"
    status=1
  fi
done
exit $status
