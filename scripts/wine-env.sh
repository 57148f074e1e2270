# Sourced by the test and run scripts: a private Wine prefix, a virtual
# display, a persistent wineserver and an audio server of this run's own,
# stopped again by wine_env_stop when wine_env_start started them.
: "${JEXAL_WINEPREFIX:=$HOME/.cache/jexal/wineprefix}"
WINEPREFIX="$JEXAL_WINEPREFIX"
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES JEXAL_WINEPREFIX

# The audio server: a PulseAudio instance reachable only through the socket
# in its own directory (PULSE_SERVER), so that parallel runs never share one.
# Its one sink, "jexal", is a null sink that plays in real time; with a
# recording file named, it is a pipe sink instead, timed by the system clock,
# whose output (signed 16-bit little-endian stereo at 22050 Hz, what Wine's
# DirectSound plays) is copied into that file until audio_server_stop.
# Without pulseaudio the engine finds no audio device and runs silent.
# The server goes when its owner does (JEXAL_AUDIO_OWNER, a process id, by
# default this shell): a watcher stops it should the owner be killed before
# it could call audio_server_stop.
audio_server_start() {  # $1 = directory, $2 = recording file (optional)
    command -v pulseaudio >/dev/null 2>&1 || return 0
    _dir=$1
    mkdir -p "$_dir/run" "$_dir/state"
    chmod 700 "$_dir/run"
    {
        echo "load-module module-native-protocol-unix auth-anonymous=1 socket=$_dir/native"
        if [ -n "$2" ]; then
            echo "load-module module-pipe-sink sink_name=jexal file=$_dir/output.fifo format=s16le rate=22050 channels=2 use_system_clock_for_timing=yes"
        else
            echo "load-module module-null-sink sink_name=jexal rate=22050 channels=2"
        fi
        echo "set-default-sink jexal"
    } >"$_dir/server.pa"
    XDG_RUNTIME_DIR="$_dir/run" PULSE_RUNTIME_PATH="$_dir/run" PULSE_STATE_PATH="$_dir/state" \
        pulseaudio -n -F "$_dir/server.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
        --disable-shm=yes --log-target=file:"$_dir/server.log" </dev/null >/dev/null 2>&1 &
    echo $! >"$_dir/server.pid"
    # A loaded machine can take seconds to start it: wait for as long as the
    # server lives (a minute at most), not for a fixed short while.
    audio_server_wait "$_dir" -S "$_dir/native"
    if [ -n "$2" ]; then
        audio_server_wait "$_dir" -p "$_dir/output.fifo"
        if [ -p "$_dir/output.fifo" ]; then
            cat "$_dir/output.fifo" >"$2" 2>/dev/null </dev/null &
            echo $! >"$_dir/reader.pid"
        fi
    fi
    _owner=${JEXAL_AUDIO_OWNER:-$$}
    (
        while process_alive "$_owner" && [ -f "$_dir/server.pid" ]; do sleep 2; done
        audio_server_stop "$_dir"
    ) </dev/null >/dev/null 2>&1 &
    PULSE_SERVER="unix:$_dir/native"
    export PULSE_SERVER
}

# Whether process $1 still runs.  Not kill -0: a process whose parent went
# first may stay a zombie, never reaped, where the first process doesn't
# reap orphans (some containers).
process_alive() {
    _stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    # The state letter follows the command name in parentheses.
    case ${_stat##*") "} in
        "" | Z* | X*) return 1 ;;
    esac
    return 0
}

audio_server_wait() {  # $1 = directory, $2 = test flag, $3 = path
    _i=0
    while [ ! "$2" "$3" ] && [ $_i -lt 1200 ] && process_alive "$(cat "$1/server.pid")"; do
        sleep 0.05
        _i=$((_i + 1))
    done
}

audio_server_stop() {  # $1 = directory
    for _f in server reader; do
        [ -f "$1/$_f.pid" ] || continue
        _pid=$(cat "$1/$_f.pid")
        # The recording's reader ends by itself once it has copied what the
        # server left in the pipe (up to 0.74 s of sound): stopped at once it
        # could cut the recording short.  Only one stuck gets stopped.
        _i=0
        while [ $_f = reader ] && process_alive "$_pid" && [ $_i -lt 200 ]; do
            sleep 0.05
            _i=$((_i + 1))
        done
        kill "$_pid" 2>/dev/null || true
        _i=0
        while process_alive "$_pid" && [ $_i -lt 100 ]; do sleep 0.05; _i=$((_i + 1)); done
        rm -f "$1/$_f.pid"
    done
}

# Whether a run that signed in to this prefix still goes on (the files of
# runs killed before they could sign out go).
wine_runs_left() {
    for _run in "$WINEPREFIX/.jexal-runs"/*; do
        [ -e "$_run" ] || continue
        if process_alive "${_run##*/}"; then return 0; fi
        rm -f "$_run"
    done
    return 1
}

# The virtual display the runs of this prefix still going on use
# (recorded by the run that started it), or nothing.
wine_shared_display() {
    [ -f "$WINEPREFIX/.jexal-display" ] || return 0
    read -r _display _pid <"$WINEPREFIX/.jexal-display" || return 0
    if wine_runs_left && process_alive "$_pid" && [ -e "/tmp/.X11-unix/X${_display#:}" ]; then
        echo "$_display"
    fi
}

wine_env_start() {
    # A prefix has one desktop, and Wine's desktop process lives on the
    # display of the program that started it: a program on another display
    # would be handed that display's window ids and end at the first X
    # request naming one (BadWindow).  So every run of a prefix uses the
    # display of the runs that still go on, and the last run to stop ends
    # it; choosing it and signing in go under one lock.
    mkdir -p "$WINEPREFIX/.jexal-runs"
    if command -v flock >/dev/null 2>&1; then
        exec 9>"$WINEPREFIX/.jexal-lock"
        flock 9
    fi
    if [ -z "$DISPLAY" ]; then
        DISPLAY=$(wine_shared_display)
        [ -n "$DISPLAY" ] && export DISPLAY
    fi
    if [ -z "$DISPLAY" ]; then
        n=91
        while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
        Xvfb :$n -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 9>&- &
        JEXAL_XVFB_PID=$!
        DISPLAY=:$n
        export DISPLAY
        # A loaded machine can take seconds to open the display; Wine's
        # desktop process started before that never gets a window up for the
        # whole run.  Wait as long as the server lives (a minute at most).
        i=0
        while [ ! -e /tmp/.X11-unix/X$n ] && [ $i -lt 600 ] && kill -0 $JEXAL_XVFB_PID 2>/dev/null; do
            sleep 0.1
            i=$((i + 1))
        done
        echo "$DISPLAY $JEXAL_XVFB_PID" >"$WINEPREFIX/.jexal-display"
    fi
    # Every run of the prefix shares its one wine server.  A run signs in
    # (a file named by its shell's pid) and the last one to stop ends the
    # server, whichever run started it: a run that ended it while another
    # run's programs still used it killed them (a unit test then stops at
    # "[ RUN ]" with exit status 1 and no failure printed).
    : >"$WINEPREFIX/.jexal-runs/$$"
    JEXAL_RUN_SIGNED=1
    if command -v flock >/dev/null 2>&1; then
        flock -u 9
        exec 9>&-
    fi
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        mkdir -p "$WINEPREFIX"
        wineboot -i >/dev/null 2>&1 || true
        wineserver -w
    fi
    wineserver -p >/dev/null 2>&1 || true
    # No window manager runs on the virtual display: Wine would wait 2 s for
    # one each time a framed window is hidden or destroyed.  Unmanaged
    # windows skip that wait.
    if ! grep -q '"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null; then
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 </dev/null || true
    fi
    # Start Wine's own service processes now, with their standard handles on
    # /dev/null: started later by a test program they would inherit its
    # output pipe and hold it open after the program ended.
    wine cmd /c exit >/dev/null 2>&1 </dev/null || true
    # The same for the desktop's process, which the first program with a
    # window starts, handing it that program's standard error: it keeps the
    # pipe open while the desktop lives (until a second after the last
    # program on it ended), and the program's runner waits for the pipe's
    # end.  A holder, its output on /dev/null, starts the desktop here and
    # keeps it in use until wine_env_stop; the tests start only once it is
    # up.  A script run by a test (run-sample.sh) finds the desktop of its
    # prefix and display held already (JEXAL_DESKTOP_HELD) and starts none.
    _holder="${BUILD:-build}/tests/wintools/consoletool.exe"
    if [ "$JEXAL_DESKTOP_HELD" != "$WINEPREFIX|$DISPLAY" ] && [ -f "$_holder" ]; then
        _ready=$(mktemp -u /tmp/jexal-desktop.XXXXXX)
        # Z: is the prefix's drive for the unix root.
        wine "$_holder" hold "Z:$_ready" </dev/null >/dev/null 2>&1 &
        JEXAL_DESKTOP_HOLDER=$!
        # A loaded machine can take seconds; a minute at most, while the
        # holder lives.
        _i=0
        while [ ! -e "$_ready" ] && [ $_i -lt 600 ] && kill -0 "$JEXAL_DESKTOP_HOLDER" 2>/dev/null; do
            sleep 0.1
            _i=$((_i + 1))
        done
        rm -f "$_ready"
        JEXAL_DESKTOP_HELD="$WINEPREFIX|$DISPLAY"
        export JEXAL_DESKTOP_HELD
    fi
    if [ -z "$JEXAL_AUDIO_DIR" ]; then
        JEXAL_AUDIO_DIR=$(mktemp -d /tmp/jexal-audio.XXXXXX)
        JEXAL_AUDIO_OWNED=1
        export JEXAL_AUDIO_DIR
        audio_server_start "$JEXAL_AUDIO_DIR"
    fi
}

wine_env_stop() {
    # Only the holder this shell started (its pid is not exported).
    if [ -n "$JEXAL_DESKTOP_HOLDER" ]; then
        kill "$JEXAL_DESKTOP_HOLDER" 2>/dev/null || true
        JEXAL_DESKTOP_HOLDER=
        unset JEXAL_DESKTOP_HELD
    fi
    _last=
    if [ -n "$JEXAL_RUN_SIGNED" ]; then
        rm -f "$WINEPREFIX/.jexal-runs/$$"
        JEXAL_RUN_SIGNED=
        if ! wine_runs_left; then
            _last=1
            wineserver -k >/dev/null 2>&1 || true
        fi
    fi
    if [ -n "$JEXAL_AUDIO_OWNED" ]; then
        audio_server_stop "$JEXAL_AUDIO_DIR"
        rm -rf "$JEXAL_AUDIO_DIR"
        JEXAL_AUDIO_DIR=
        JEXAL_AUDIO_OWNED=
    fi
    # The shared display: the last run ends it, whichever run started it;
    # a display of this run's own that no other run took ends now.
    _shared_pid=
    [ -f "$WINEPREFIX/.jexal-display" ] && read -r _d _shared_pid <"$WINEPREFIX/.jexal-display"
    if [ -n "$_last" ]; then
        [ -n "$_shared_pid" ] && kill "$_shared_pid" 2>/dev/null
        rm -f "$WINEPREFIX/.jexal-display"
    fi
    if [ -n "$JEXAL_XVFB_PID" ] && { [ -n "$_last" ] || [ "$JEXAL_XVFB_PID" != "$_shared_pid" ]; }; then
        kill "$JEXAL_XVFB_PID" 2>/dev/null || true
    fi
    JEXAL_XVFB_PID=
}
