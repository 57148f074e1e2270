#!/bin/sh
# The main job on the sample content: a dedicated server in a fresh copy of
# the sample data tree (build/sample).  It executes its configuration files
# and "jbgame.cfg", which loads the sample game module jbgame on the
# generated map jx_rooms.  The engine as a client (in a copy of its own, on
# the virtual display) then joins it over UDP on 127.0.0.1 with the sample
# client game and user-interface modules, plays a few seconds (walks, says
# hello), takes a screenshot and quits; the remote console then stops the
# server.  The server runs on a free port; when it cannot be reached the
# script stops at once and says why.  Prints what the client saw, the
# server's console log and where the picture is; exits non-zero when the
# server or the client failed.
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
RUN="${JEXAL_SAMPLE_RUN:-$BUILD/sample-run}"
rm -rf "$RUN"
mkdir -p "$RUN" "$RUN/client"
cp -R "$BUILD/sample/basej3" "$RUN/basej3"
cp -R "$BUILD/sample/basej3" "$RUN/client/basej3"
LOG="$RUN/basej3/jconsole.log"
CLIENT_LOG="$RUN/client/basej3/jconsole.log"
# A port that is free now (JEXAL_SAMPLE_PORT chooses one).  Should it be
# taken before the server binds it, the server moves on to the next one:
# the clients go to the port the server's log says it opened.
PORT="${JEXAL_SAMPLE_PORT:-$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')}"
# A remote-console password for this run only.
PASS="sample-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"

. scripts/wine-env.sh
# (A wine server that already runs for this prefix is fine, and is left
# running.)
wine_env_start || true
trap wine_env_stop EXIT INT TERM

set +e
(cd "$RUN" && exec timeout 180 "$ROOT/scripts/wine-run" "$BUILD/jexal3.exe" \
    +set dedicated 1 +set logfile 2 +set net_ip 127.0.0.1 +set net_port "$PORT" \
    +set rconPassword "$PASS" "$@" +exec jbgame.cfg) </dev/null >/dev/null 2>&1 &
server=$!

# Ends the run at once with a reason, rather than letting the clients wait
# for a server that is not there.
fail() {
    echo "run-sample: $*" >&2
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    echo "---- $LOG (last lines)" >&2
    tail -n 40 "$LOG" >&2 2>/dev/null || echo "(no log written)" >&2
    exit 1
}

# The port the server opened: the last "Opening IP socket" line that no
# bind failure follows.
bound_port() {
    [ -f "$LOG" ] || return 0
    tr -d '\r' < "$LOG" | awk '
        /^Opening IP socket: / { n = split($0, a, ":"); port = a[n]; state = 1; next }
        state == 1 { if ($0 ~ /UDP_OpenSocket/) state = 0; else { found = port; state = 2 } }
        END { if (found != "") print found }'
}

bound=
i=0
while [ $i -lt 600 ]; do
    bound=$(bound_port)
    [ -n "$bound" ] && break
    grep -qs "Couldn't allocate IP port" "$LOG" && fail "the server could not open a UDP port from $PORT on"
    kill -0 "$server" 2>/dev/null || { wait "$server"; fail "the server ended (status $?) before it opened its port"; }
    sleep 0.1
    i=$((i + 1))
done
[ -n "$bound" ] || fail "the server opened no UDP port within 60 s"
[ "$bound" = "$PORT" ] || echo "run-sample: port $PORT was taken; the server is on $bound"

# It must answer before the clients go: a short status request, tried again
# while the server starts its map.
i=0
until timeout 30 "$ROOT/scripts/wine-run" "$BUILD/tests/protoclient.exe" "server 127.0.0.1:$bound" \
        "spawn 1 probe" getinfo "waitfor -t 2000 line info" quit </dev/null >/dev/null 2>&1; do
    kill -0 "$server" 2>/dev/null || { wait "$server"; fail "the server ended (status $?) before it answered on 127.0.0.1:$bound"; }
    i=$((i + 1))
    [ $i -lt 30 ] || fail "the server does not answer on 127.0.0.1:$bound"
done

# The client: join, walk, talk, take a picture, quit.  What it does once in
# the game is its activeAction (run when the first snapshot arrives; a wait
# counts command-buffer runs, two a frame; the server ignores chat that comes
# within a second of the previous command).
CLIENT_PORT=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
(cd "$RUN/client" && exec timeout 150 "$ROOT/scripts/wine-run" "$BUILD/jexal3.exe" \
    +set logfile 2 +set cl_motd 0 +set r_mode 3 +set r_fullscreen 0 \
    +set net_ip 127.0.0.1 +set net_port "$CLIENT_PORT" +set name "SampleClient" \
    +set activeAction "wait 120; cg_where; +forward; wait 170; -forward; cg_where; wait 100; say hello from the sample client; wait 120; screenshot; wait 40; quit" \
    +connect "127.0.0.1:$bound") </dev/null >/dev/null 2>&1
client=$?
timeout 60 "$ROOT/scripts/wine-run" "$BUILD/tests/protoclient.exe" \
    "server 127.0.0.1:$bound" "spawn 1 operator" \
    "rcon $PASS status" "wait 1000" "rcon $PASS quit" quit > "$RUN/operator.log" 2>&1
wait $server
rc=$?
set -e
echo "---- the client ($CLIENT_LOG, the lines of the game)"
grep -a -E "resolved to|^cgame: |^ui: |^cg_where: |^UnnamedPlayer|^SampleClient|^server: |sample client|Server quit|ERROR" \
    "$CLIENT_LOG" 2>/dev/null || echo "(no client log written)"
echo "---- $LOG"
cat "$LOG" 2>/dev/null || echo "(no log written)"
PICTURE=$(ls "$RUN/client/basej3/screenshots/"* 2>/dev/null | head -n 1)
if [ -n "$PICTURE" ]; then
    echo "---- the picture: $PICTURE"
else
    echo "---- the picture: none written to $RUN/client/basej3/screenshots"
fi
echo "---- server exit status: $rc, client exit status: $client"
[ "$rc" -eq 0 ] && [ "$client" -eq 0 ]
