#!/bin/sh
# A private PostgreSQL 15 for the tests: its own cluster in DIR, listening on a Unix socket
# in DIR, superuser "tarvik" with trust authentication. Run as root, the server runs as
# "nobody" (PostgreSQL refuses to run as root).
# With TARVIK_TEST_PG_PORT=N in the environment of init or start, the server takes port N:
# it listens on 127.0.0.1:N as well (for the Windows build's tests under Wine), and its socket
# in DIR is .s.PGSQL.N.
#   pg-server.sh init DIR [PASSWORD]
#                             create the cluster afresh and start it; with a password,
#                             "tarvik" must give it (scram-sha-256) instead of being trusted
#   pg-server.sh start DIR    start the existing cluster
#   pg-server.sh stop DIR     stop it
#   pg-server.sh destroy DIR  stop it and remove DIR
set -eu
bin=/usr/lib/postgresql/15/bin
cmd=$1
dir=$2

as_server() {
  if [ "$(id -u)" = 0 ]; then
    runuser -u nobody -- "$@"
  else
    "$@"
  fi
}

start() {
  listen="-c listen_addresses="
  if [ -n "${TARVIK_TEST_PG_PORT:-}" ]; then
    listen="-c listen_addresses=127.0.0.1 -p $TARVIK_TEST_PG_PORT"
  fi
  if ! as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-k $dir $listen -c max_connections=50" start >/dev/null; then
    cat "$dir/server.log" >&2 || true
    exit 1
  fi
}

case "$cmd" in
  init)
    if [ -d "$dir/data" ]; then
      as_server "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    mkdir -p "$dir"
    chmod 700 "$dir"
    if [ "$(id -u)" = 0 ]; then chown nobody:nogroup "$dir"; fi
    auth="--auth=trust"
    if [ -n "${3:-}" ]; then
      printf '%s\n' "$3" >"$dir/pw"
      if [ "$(id -u)" = 0 ]; then chown nobody:nogroup "$dir/pw"; fi
      auth="--auth=scram-sha-256 --pwfile=$dir/pw"
    fi
    if ! as_server "$bin/initdb" -D "$dir/data" -U tarvik $auth -E UTF8 --no-locale \
        >"$dir/initdb.log" 2>&1; then
      cat "$dir/initdb.log" >&2
      exit 1
    fi
    start
    ;;
  start) start ;;
  stop) as_server "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null ;;
  destroy)
    if [ -d "$dir/data" ]; then
      as_server "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    ;;
  *)
    echo "usage: pg-server.sh init|start|stop|destroy DIR" >&2
    exit 2
    ;;
esac
