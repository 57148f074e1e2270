#!/bin/sh
# The main job on the sample content: a dedicated server in a fresh copy of
# the sample data tree (build/sample).  It executes its configuration files
# and "jbgame.cfg", which loads the sample game module jbgame on the
# generated map jx_rooms.  Four protocol test clients then join it over UDP
# on 127.0.0.1, walk about for a few seconds, ask for its status and leave;
# the remote console stops the server.  Prints the clients' summary and the
# server's console log; exits non-zero when the server or a client failed.
# Usage: sh scripts/run-sample.sh [extra server start-up commands,
#        e.g. +set vm_game 2 (compiled bytecode) or +set developer 1]
set -e
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
BUILD="${JEXAL_BUILD_DIR:-build}"
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
for f in jexal3.exe tests/protoclient.exe; do
    if [ ! -f "$BUILD/$f" ]; then
        echo "run-sample: $BUILD/$f is missing; run sh scripts/build.sh first" >&2
        exit 1
    fi
done
RUN="$BUILD/sample-run"
rm -rf "$RUN"
mkdir -p "$RUN"
cp -R "$BUILD/sample/basej3" "$RUN/basej3"
PORT="${JEXAL_SAMPLE_PORT:-27960}"
# A remote-console password for this run only.
PASS="sample-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"

. scripts/wine-env.sh
# (A wine server that already runs for this prefix is fine.)
wine_env_start || true
trap wine_env_stop EXIT INT TERM

set +e
(cd "$RUN" && timeout 180 "$ROOT/scripts/wine-run" "$BUILD/jexal3.exe" \
    +set dedicated 1 +set logfile 2 +set net_ip 127.0.0.1 +set net_port "$PORT" \
    +set rconPassword "$PASS" "$@" +exec jbgame.cfg) </dev/null >/dev/null 2>&1 &
server=$!

# The clients: join (retrying until the server answers), walk, look, leave.
timeout 150 "$ROOT/scripts/wine-run" "$BUILD/tests/protoclient.exe" \
    "server 127.0.0.1:$PORT" \
    "spawn 4 sample" "print state" connect "waitfor -t 60000 active" \
    "waitfor snaps 20" \
    "move 127 0 0" "wait 1500" "move 0 127 0" "angles 0 90 0" "wait 1500" \
    "cmd say hello from the sample clients" "wait 500" \
    stats "select 1" getstatus "wait 500" "select all" disconnect "wait 500" "select 1" \
    "rcon $PASS status" "wait 1000" "rcon $PASS quit" quit > "$RUN/clients.log" 2>&1
clients=$?
wait $server
rc=$?
set -e
echo "---- protocol test clients ($RUN/clients.log)"
grep -v "^c[0-9]* print .*$PASS" "$RUN/clients.log" || true
echo "---- $RUN/basej3/jconsole.log"
cat "$RUN/basej3/jconsole.log" 2>/dev/null || echo "(no log written)"
echo "---- server exit status: $rc, clients' exit status: $clients"
[ "$rc" -eq 0 ] && [ "$clients" -eq 0 ]
