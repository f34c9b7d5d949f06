#!/bin/sh
# Makes the register files of the old schemas from their SQL, once; they are checked in as
# made, so that the tests open files such as the old programs left.
set -eu
cd "$(dirname "$0")"
for n in 1 2 3 4; do
  rm -f "schema$n.sqlite3"
  sqlite3 "schema$n.sqlite3" < "schema$n.sql"
done
