#!/bin/sh
# A throwaway PostgreSQL cluster for the tests.
#
#   pg_cluster.sh start DIR   creates DIR, makes a cluster in it, starts the
#                             server listening only on a Unix socket in DIR,
#                             trust authentication, and waits until it answers
#   pg_cluster.sh stop DIR    stops that server at once and removes DIR
#   pg_cluster.sh restart DIR stops that server at once, as a crash would,
#                             and starts it again with the same settings
#
# Clients reach it with the connection string
# "host=DIR dbname=postgres user=postgres" (the superuser, whoever started it).
# The settings trade durability for speed: the cluster dies with the tests.
# A server that cannot be made or started is a failure (exit status 1), never
# a reason to skip the tests that need it.
set -eu

action=${1:-}
dir=${2:-}
if [ -z "$action" ] || [ -z "$dir" ]; then
    echo "usage: pg_cluster.sh start|stop DIR" >&2
    exit 2
fi

bindir=${PG_BINDIR:-/usr/lib/postgresql/15/bin}
if [ ! -x "$bindir/initdb" ]; then
    echo "pg_cluster.sh: no PostgreSQL server in $bindir (make deps installs postgresql-15)" >&2
    exit 1
fi

# initdb and the server refuse to run as root: root runs them as the
# postgres user, anyone else as themselves.
as_owner() {
    if [ "$(id -u)" = 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

stop_server() {
    if [ -f "$dir/data/postmaster.pid" ]; then
        as_owner "$bindir/pg_ctl" -D "$dir/data" stop -m immediate -w >/dev/null 2>&1 || true
    fi
}

case "$action" in
start)
    # A cluster left behind by a run that was killed goes first.
    stop_server
    rm -rf "$dir"
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    if [ "$(id -u)" = 0 ]; then
        chown postgres:postgres "$dir"
        # The server must be able to reach its folder through every parent.
        parent=$(dirname "$dir")
        while [ "$parent" != / ]; do
            chmod o+x "$parent" 2>/dev/null || true
            parent=$(dirname "$parent")
        done
    fi
    # A socket path longer than the kernel's limit (107 bytes) cannot be made.
    if [ ${#dir} -gt 90 ]; then
        echo "pg_cluster.sh: $dir is too long a path for the server's socket" >&2
        exit 1
    fi
    as_owner "$bindir/initdb" -D "$dir/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 \
        --no-sync >"$dir/initdb.log" 2>&1 || {
        cat "$dir/initdb.log" >&2
        exit 1
    }
    as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start \
        -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c fsync=off \
-c synchronous_commit=off -c full_page_writes=off -c max_connections=200 \
-c shared_buffers=64MB" >/dev/null || {
        cat "$dir/server.log" >&2
        exit 1
    }
    # pg_ctl -w waits for the server; one query proves it answers.
    if ! as_owner "$bindir/psql" -h "$dir" -U postgres -d postgres -Atqc 'SELECT 1' >/dev/null; then
        cat "$dir/server.log" >&2
        exit 1
    fi
    echo "PostgreSQL test cluster ready: host=$dir"
    ;;
stop)
    stop_server
    rm -rf "$dir"
    ;;
restart)
    as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 restart -m immediate \
        >/dev/null || {
        tail -n 20 "$dir/server.log" >&2
        exit 1
    }
    ;;
*)
    echo "usage: pg_cluster.sh start|stop|restart DIR" >&2
    exit 2
    ;;
esac
