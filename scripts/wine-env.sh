# Sourced by the test and run scripts: a private Wine prefix, a virtual
# display and a persistent wineserver, stopped again by wine_env_stop when
# wine_env_start started them.
: "${JEXAL_WINEPREFIX:=$HOME/.cache/jexal/wineprefix}"
WINEPREFIX="$JEXAL_WINEPREFIX"
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES JEXAL_WINEPREFIX

wine_env_start() {
    if [ -z "$DISPLAY" ]; then
        n=91
        while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
        Xvfb :$n -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
        JEXAL_XVFB_PID=$!
        DISPLAY=:$n
        export DISPLAY
        i=0
        while [ ! -e /tmp/.X11-unix/X$n ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
    fi
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        mkdir -p "$WINEPREFIX"
        wineboot -i >/dev/null 2>&1 || true
        wineserver -w
    fi
    # The exit status tells whether this call started the server (2: one
    # already runs, which belongs to whoever started it).
    if wineserver -p >/dev/null 2>&1; then JEXAL_WINESERVER_OURS=1; fi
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
}

wine_env_stop() {
    # Only the server this shell started: another run's programs may still
    # use one that was already there.
    if [ -n "$JEXAL_WINESERVER_OURS" ]; then wineserver -k >/dev/null 2>&1 || true; fi
    if [ -n "$JEXAL_XVFB_PID" ]; then kill "$JEXAL_XVFB_PID" 2>/dev/null || true; fi
}
