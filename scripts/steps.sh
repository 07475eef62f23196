# Sourced by the scripts: a few lines of what is being done on the terminal, the chatter of
# package manager, CMake and compiler in one log, and the log's tail when a step fails.
VESTRA_LOG=${VESTRA_LOG:-$PWD/build/setup.log}
mkdir -p "$(dirname "$VESTRA_LOG")"

step() {
    echo "==> $*"
}

# Runs a command with its output appended to the log; on failure shows the log's tail and exits
# with the command's status.
quietly() {
    local status=0
    "$@" >>"$VESTRA_LOG" 2>&1 || status=$?
    if ((status != 0)); then
        echo "failed (exit $status): $*" >&2
        echo "---- last lines of $VESTRA_LOG ----" >&2
        tail -n 40 "$VESTRA_LOG" >&2
        exit "$status"
    fi
}
