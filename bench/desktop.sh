# Sourced by run.sh: the desktop program, offscreen, against the paced printer.
#  - start-up: halvoran-config with HALVORAN_LOG_STARTUP set logs the time at
#    which its browser has loaded the welcome page; measured from the launch.
#  - memory: sum of Pss over the program and its QtWebEngine processes
#    (halvoran-bench-aid pss), idle 2 s after that page, and from the window
#    driver (halvoran-bench-desktop) after following 10 and 30 links.
#  - event-loop gap: the longest time between two ticks of a 1 ms timer on the
#    window's thread while a Connect to a silent printer runs its 10 s course.
desktop_rows() {
    local gui=${GUI_BIN:-$BIN/halvoran-config}
    local driver=${DRIVER_BIN:-$(dirname "$gui")/halvoran-bench-desktop}
    if [ ! -x "$gui" ] || [ ! -x "$driver" ]; then
        not_measured "desktop" "halvoran-config or halvoran-bench-desktop not built (HALVORAN_GUI=OFF or Qt missing)"
        return
    fi
    # Its own program folder, so the settings file stays out of the build.
    mkdir -p "$WORK/gui" && cp "$gui" "$WORK/gui/" && cp -r "$BIN/p1" "$WORK/gui/p1"
    export QT_QPA_PLATFORM=offscreen

    local starts=() idles=() failed=""
    start_sim --baud $BAUD || return
    for _ in $(seq "$RUNS"); do
        local t0 pid loaded=""
        t0=$(date +%s%N)
        HALVORAN_LOG_STARTUP=1 "$WORK/gui/halvoran-config" --device "$LINK" >"$WORK/gui.out" 2>&1 &
        pid=$!
        for _ in $(seq 600); do
            loaded=$(sed -n 's/.*first page loaded at \([0-9.]*\).*/\1/p' "$WORK/gui.out")
            [ -n "$loaded" ] && break
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.05
        done
        if [ -n "$loaded" ]; then
            starts+=("$(awk -v l="$loaded" -v t="$t0" 'BEGIN { printf "%.3f", l - t / 1e9 }')")
            sleep 2
            idles+=("$(calc "$("$BIN/halvoran-bench-aid" pss "$pid") / 1024")")
        else
            failed="$(tail -1 "$WORK/gui.out")"
        fi
        kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
        [ -n "$failed" ] && break
    done

    local p10=() p30=()
    for _ in $(seq "$RUNS"); do
        "$driver" pages "$WORK/gui" "$LINK" 10 30 >"$WORK/pages.out" 2>"$WORK/pages.err"
        local k10 k30
        k10=$(awk '$1 == "pss_kib" && $2 == 10 { print $3 }' "$WORK/pages.out")
        k30=$(awk '$1 == "pss_kib" && $2 == 30 { print $3 }' "$WORK/pages.out")
        if [ -z "$k30" ]; then echo "bench: page driver failed: $(tail -1 "$WORK/pages.err")" >&2; break; fi
        p10+=("$(calc "$k10 / 1024")"); p30+=("$(calc "$k30 / 1024")")
    done
    stop_sim

    local gaps=() walls=()
    start_sim --baud $BAUD --silent-after 0 || return
    for _ in $(seq "$RUNS"); do
        "$driver" gap "$WORK/gui" "$LINK" >"$WORK/gap.out" 2>"$WORK/gap.err"
        local gap wall
        read -r _ gap _ wall < <(grep '^gap_ms ' "$WORK/gap.out")
        if [ -z "${gap:-}" ]; then echo "bench: gap driver failed: $(tail -1 "$WORK/gap.err")" >&2; break; fi
        gaps+=("$gap"); walls+=("$wall")
    done
    stop_sim
    unset QT_QPA_PLATFORM

    if [ ${#starts[@]} -gt 0 ]; then
        ROWS+=("| desktop start-up to welcome page loaded, offscreen | $(median "${starts[@]}") s | - | - | launch to the program's own log of the first page loaded (HALVORAN_LOG_STARTUP); goal < 0.7 s |")
        ROWS+=("| memory: desktop idle after start-up | $(median "${idles[@]}") MiB | - | - | sum of Pss, program and QtWebEngine processes, 2 s after the welcome page |")
    else
        not_measured "desktop start-up" "halvoran-config did not log its first page${failed:+ ($failed)}"
    fi
    if [ ${#p30[@]} -gt 0 ]; then
        ROWS+=("| memory: desktop after 10 pages | $(median "${p10[@]}") MiB | - | - | sum of Pss as above, window driver after following 10 links of the printer's pages |")
        ROWS+=("| memory: desktop after 30 pages | $(median "${p30[@]}") MiB | - | - | as above after 30 links; goal < 250 MiB and no growth from 10 to 30 |")
    else
        not_measured "memory: desktop after 30 pages" "the window driver did not finish"
    fi
    if [ ${#gaps[@]} -gt 0 ]; then
        ROWS+=("| desktop: longest event-loop gap during a Connect | $(median "${gaps[@]}") ms | - | - | 1 ms timer on the window's thread while the Connect waits $(median "${walls[@]}") s for a silent printer; goal < 50 ms |")
    else
        not_measured "desktop: longest event-loop gap" "the window driver did not finish"
    fi
}
desktop_rows
