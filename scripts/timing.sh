# Sourced by scripts that report how long their stages take.

timings=()

# timed LABEL COMMAND...: runs COMMAND (a program or a shell function), then prints how long it
# took, also when it failed; returns its status. Every result is kept in timings.
timed() {
    local label=$1 start=$SECONDS status=0 result
    shift
    echo "== $label"
    "$@" || status=$?
    result="$label: $((SECONDS - start)) s"
    [ "$status" -eq 0 ] || result+=", failed with status $status"
    echo "== $result"
    timings+=("$result")
    return "$status"
}

# Prints every stage's time again, for the end of a long log.
print_timings() {
    echo "== times"
    printf '   %s\n' "${timings[@]}"
}
