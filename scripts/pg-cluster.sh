#!/usr/bin/env bash
# A throwaway PostgreSQL 15 cluster for the tests.
#
#   scripts/pg-cluster.sh start STATE_DIR [BALANCETE]
#   scripts/pg-cluster.sh standby STATE_DIR BALANCETE
#   scripts/pg-cluster.sh stop STATE_DIR
#
# start: initdb in a fresh temporary folder, listening on 127.0.0.1 on a free port, run as
# the unprivileged `postgres` user when called as root. The bootstrap superuser is `velor`
# (the demo's user), a plain login role `contador` exists too. Two template databases:
#   velor_modelo  the schema and server functions (server/pg/*.sql), no rows
#   velor_demo    the demo data, made with `BALANCETE seed` (only when BALANCETE is given)
# It writes into STATE_DIR:
#   url    postgresql://velor@127.0.0.1:PORT/postgres  (the admin connection)
#   dir    the cluster's temporary folder
# Tests create their own database from a template (CREATE DATABASE x TEMPLATE velor_modelo);
# the templates take no connections, so any number of tests may clone them at once.
# standby: start (with the demo), then a copy of the demo that takes connections,
# velor_leitura, and a hot standby of the cluster made by pg_basebackup -R, streaming from
# it on a port of its own. It also writes
#   standby_url  postgresql://velor@127.0.0.1:PORT/postgres  (the standby)
# stop: stops the server (and its standby) and removes its folder and STATE_DIR's files;
# safe to repeat.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
cmd="${1:-}"
state="${2:-}"
[ -n "$cmd" ] && [ -n "$state" ] || {
  echo "uso: $0 start|standby|stop STATE_DIR [BALANCETE]" >&2
  exit 2
}

bindir="$(ls -d /usr/lib/postgresql/15/bin 2>/dev/null || true)"
[ -n "$bindir" ] || bindir="$(dirname "$(command -v pg_ctl 2>/dev/null || echo /nonexistent/pg_ctl)")"

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

stop_cluster() {
  [ -f "$state/dir" ] || return 0
  local dir
  dir="$(cat "$state/dir")"
  for data in "$dir/standby" "$dir/data"; do
    if [ -d "$data" ]; then
      as_owner "$bindir/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
  done
  case "$dir" in
    /tmp/velor-pg.*|"${TMPDIR:-/tmp}"/velor-pg.*) rm -rf "$dir" ;;
  esac
  rm -f "$state/dir" "$state/url" "$state/standby_url" "$state/log"
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

server_options() {
  echo "-p $1 -k $2 -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200"
}

case "$cmd" in
  stop)
    stop_cluster
    ;;
  start)
    mkdir -p "$state"
    stop_cluster  # a cluster left by an interrupted run
    [ -x "$bindir/initdb" ] || {
      echo "PostgreSQL 15 não instalado ($bindir/initdb); rode scripts/install-deps.sh" >&2
      exit 1
    }
    dir="$(mktemp -d "${TMPDIR:-/tmp}/velor-pg.XXXXXX")"
    echo "$dir" >"$state/dir"
    chmod 755 "$dir"
    [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
    as_owner "$bindir/initdb" -D "$dir/data" -A trust -U velor -E UTF8 --locale=C.UTF-8 \
      --no-sync >"$dir/initdb.log" 2>&1 || {
      cat "$dir/initdb.log" >&2
      exit 1
    }
    started=""
    for _ in 1 2 3 4 5; do
      port="$(free_port)"
      if as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/log" -w -t 60 \
        -o "$(server_options "$port" "$dir")" \
        start >/dev/null; then
        started=1
        break
      fi
    done
    [ -n "$started" ] || {
      cat "$dir/log" >&2
      exit 1
    }
    admin="postgresql://velor@127.0.0.1:$port/postgres"
    psql_() { psql -X -q -v ON_ERROR_STOP=1 "$@"; }
    psql_ "$admin" -c "CREATE ROLE contador LOGIN" -c "CREATE DATABASE velor_modelo"
    modelo="postgresql://velor@127.0.0.1:$port/velor_modelo"
    for f in "$here"/server/pg/[0-9]*.sql; do
      psql_ "$modelo" -f "$f" >/dev/null
    done
    psql_ "$admin" -c "ALTER DATABASE velor_modelo WITH IS_TEMPLATE true ALLOW_CONNECTIONS false"
    if [ -n "${3:-}" ]; then
      psql_ "$admin" -c "CREATE DATABASE velor_demo"
      "$3" seed "postgresql://velor@127.0.0.1:$port/velor_demo" >"$dir/seed.log" 2>&1 || {
        cat "$dir/seed.log" >&2
        exit 1
      }
      psql_ "$admin" -c "ALTER DATABASE velor_demo WITH IS_TEMPLATE true ALLOW_CONNECTIONS false"
    fi
    echo "$admin" >"$state/url"
    echo "PostgreSQL em $admin (pasta $dir)"
    ;;
  standby)
    [ -n "${3:-}" ] || {
      echo "uso: $0 standby STATE_DIR BALANCETE" >&2
      exit 2
    }
    "$0" start "$state" "$3" >/dev/null
    dir="$(cat "$state/dir")"
    admin="$(cat "$state/url")"
    psql -X -q -v ON_ERROR_STOP=1 "$admin" -c "CREATE DATABASE velor_leitura TEMPLATE velor_demo"
    primary_port="${admin##*:}"
    primary_port="${primary_port%%/*}"
    as_owner "$bindir/pg_basebackup" -h 127.0.0.1 -p "$primary_port" -U velor -D "$dir/standby" \
      -R -X stream -c fast >"$dir/basebackup.log" 2>&1 || {
      cat "$dir/basebackup.log" >&2
      exit 1
    }
    started=""
    for _ in 1 2 3 4 5; do
      port="$(free_port)"
      if as_owner "$bindir/pg_ctl" -D "$dir/standby" -l "$dir/standby.log" -w -t 60 \
        -o "$(server_options "$port" "$dir")" start >/dev/null; then
        started=1
        break
      fi
    done
    [ -n "$started" ] || {
      cat "$dir/standby.log" >&2
      exit 1
    }
    url="postgresql://velor@127.0.0.1:$port/postgres"
    [ "$(psql -X -tAq "$url" -c "SELECT pg_is_in_recovery()")" = t ] || {
      echo "o servidor em $url não é um standby" >&2
      exit 1
    }
    echo "$url" >"$state/standby_url"
    echo "PostgreSQL em $admin, standby em $url (pasta $dir)"
    ;;
  *)
    echo "uso: $0 start|standby|stop STATE_DIR [BALANCETE]" >&2
    exit 2
    ;;
esac
