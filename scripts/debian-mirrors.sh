# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by scripts/debian-root.sh and by its test.
#
# debian_mirrors [ROOT]: prints "ARCHIVE SECURITY" (two URLs) for bootstrapping Debian roots:
# LUMIVIA_DEBIAN_MIRROR and LUMIVIA_DEBIAN_SECURITY_MIRROR where set, else the mirrors this
# Debian machine's apt already uses. ROOT (default /) holds etc/os-release and etc/apt. On
# failure it says on stderr which variable to set and returns 1.

# Prints one line "URI<TAB>SUITES<TAB>SIGNED-BY" for each enabled binary ("deb") source in the
# files given, in both of apt's formats: one-line (*.list) and deb822 (*.sources).
apt_binary_sources() {
    local file
    for file in "$@"; do
        [ -f "$file" ] || continue
        case "$file" in
        *.sources)
            awk '
                function flush() {
                    if (types ~ /(^| )deb( |$)/ && tolower(enabled) != "no" && split(uris, uri, " ") > 0)
                        print uri[1] "\t" suites "\t" signed
                    types = uris = suites = signed = enabled = field = ""
                }
                function add(list, value) {
                    value = list " " value
                    gsub(/[ \t]+/, " ", value); sub(/^ /, "", value); sub(/ $/, "", value)
                    return value
                }
                function set(value) {
                    if (field == "types") types = add(types, value)
                    else if (field == "uris") uris = add(uris, value)
                    else if (field == "suites") suites = add(suites, value)
                    else if (field == "signed-by") signed = add(signed, value)
                    else if (field == "enabled") enabled = add(enabled, value)
                }
                /^#/ { next }
                /^[ \t]*$/ { flush(); next }
                /^[ \t]/ { set($0); next }
                {
                    colon = index($0, ":")
                    field = tolower(substr($0, 1, colon - 1))
                    set(substr($0, colon + 1))
                }
                END { flush() }
            ' "$file"
            ;;
        *)
            awk '
                { sub(/#.*/, "") }
                $1 != "deb" { next }
                {
                    line = $0; signed = ""
                    if (match(line, /\[[^]]*\]/)) {
                        options = substr(line, RSTART + 1, RLENGTH - 2)
                        line = substr(line, 1, RSTART - 1) substr(line, RSTART + RLENGTH)
                        if (match(options, /signed-by=[^ ]+/))
                            signed = substr(options, RSTART + 10, RLENGTH - 10)
                    }
                    split(line, word, " ")
                    if (word[2] != "" && word[3] != "") print word[2] "\t" word[3] "\t" signed
                }
            ' "$file"
            ;;
        esac
    done
}

# The first source's URI for one of the SUITES (space-separated, in order of preference), read
# from the records of apt_binary_sources on stdin. Sources that another keyring signs are some
# other vendor's archive for the same suite. A mirror list (Debian's cloud images use one) gives
# its first mirror; ROOT is where its file is.
source_for_suite() {
    local wanted=$1 root=$2 records uri suites signed suite
    records=$(cat)
    for suite in $wanted; do
        while IFS=$'\t' read -r uri suites signed; do
            [ -z "$signed" ] || [[ "$signed" == *debian-archive* ]] || continue
            [[ " $suites " == *" $suite "* ]] || continue
            if [[ "$uri" == mirror+file:/* ]]; then
                uri=$(awk '$1 !~ /^#/ && NF { print $1; exit }' "$root/${uri#mirror+file:}" 2>/dev/null)
            fi
            case "$uri" in http://* | https://* | file:/*) ;; *) continue ;; esac
            printf '%s\n' "${uri%/}"
            return 0
        done <<<"$records"
    done
    return 1
}

debian_mirrors() {
    local root=${1:-}
    root=${root%/}
    local mirror=${LUMIVIA_DEBIAN_MIRROR:-} security=${LUMIVIA_DEBIAN_SECURITY_MIRROR:-}
    mirror=${mirror%/}
    security=${security%/}
    if [ -n "$mirror" ] && [ -n "$security" ]; then
        printf '%s %s\n' "$mirror" "$security"
        return 0
    fi

    local id="" codename="" apt=$root/etc/apt
    if [ -f "$root/etc/os-release" ]; then
        id=$(. "$root/etc/os-release" && printf '%s' "${ID:-}")
        codename=$(. "$root/etc/os-release" && printf '%s' "${VERSION_CODENAME:-}")
    fi
    if [ "$id" != debian ]; then
        echo "debian-root: this machine runs ${id:-an unknown system}, whose apt mirror carries no Debian" \
            "suites; set LUMIVIA_DEBIAN_MIRROR and LUMIVIA_DEBIAN_SECURITY_MIRROR to a Debian mirror's" \
            "archive and security URLs" >&2
        return 1
    fi
    local records
    records=$(apt_binary_sources "$apt/sources.list" "$apt"/sources.list.d/*.list \
        "$apt"/sources.list.d/*.sources)
    # A machine on testing or unstable names its suite so, not by the coming release's codename.
    if [ -z "$mirror" ]; then
        mirror=$(source_for_suite "$codename stable testing unstable sid" "$root" <<<"$records") || {
            echo "debian-root: no apt source in $apt for Debian's $codename archive; set LUMIVIA_DEBIAN_MIRROR" >&2
            return 1
        }
    fi
    if [ -z "$security" ]; then
        security=$(source_for_suite "$codename-security stable-security testing-security" "$root" <<<"$records") || {
            echo "debian-root: no apt source in $apt for Debian's $codename-security archive;" \
                "set LUMIVIA_DEBIAN_SECURITY_MIRROR" >&2
            return 1
        }
    fi
    printf '%s %s\n' "$mirror" "$security"
}
