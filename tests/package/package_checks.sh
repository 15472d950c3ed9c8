#!/usr/bin/env bash
# Checks of the Debian package and of what it carries. Usage:
#   package_checks.sh build        BUILD_DIR OUT_DIR VERSION   makes the package (and an older one to upgrade from)
#   package_checks.sh contents     OUT_DIR VERSION             the file list
#   package_checks.sh control      OUT_DIR VERSION MAINTAINER  the control fields
#   package_checks.sh lintian      OUT_DIR VERSION             lintian finds no error
#   package_checks.sh metadata     OUT_DIR VERSION             AppStream data and desktop entries validate
#   package_checks.sh install      OUT_DIR VERSION             install, upgrade, remove and purge in a throw-away root
#   package_checks.sh manuals      KEYVANECTL SOURCE_DIR       manual page and completion cover every command
#   package_checks.sh scripts      SOURCE_DIR                  what the maintainer scripts ask of udev
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 is missing (tools/dev/install-deps.sh --tests installs it)"; }

deb_of() { # OUT_DIR VERSION
    local arch
    arch=$(dpkg --print-architecture)
    local deb="$1/keyvane_$2_${arch}.deb"
    [ -f "$deb" ] || fail "no package $deb"
    echo "$deb"
}

build() {
    local build_dir=$1 out=$2
    need cpack
    need dpkg-shlibdeps
    rm -rf "$out"
    cpack --config "$build_dir/CPackConfig.cmake" -B "$out"
    # The same files under an older version number, to upgrade from.
    cpack --config "$build_dir/CPackConfig.cmake" -B "$out/older" -D CPACK_PACKAGE_VERSION=0.0.1
    deb_of "$out" "$3" >/dev/null
    deb_of "$out/older" 0.0.1 >/dev/null
}

contents() {
    local deb list
    deb=$(deb_of "$1" "$2")
    list=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
    local expected=(
        /usr/bin/keyvane
        /usr/bin/keyvanectl
        /usr/share/keyvane/Lang0409.ini
        /usr/share/keyvane/Lang0C0A.ini
        /usr/share/keyvane/Skins/Main.ini
        /usr/share/keyvane/Help/index.html
        /usr/share/keyvane/keyvane-profiles.schema.json
        /usr/share/keyvane/icons/tray-141.svg
        /usr/lib/udev/rules.d/70-keyvane.rules
        /etc/xdg/autostart/keyvane.desktop
        /usr/share/applications/keyvane.desktop
        /usr/share/icons/hicolor/scalable/apps/keyvane.svg
        /usr/share/metainfo/io.github.keyvane.keyvane.metainfo.xml
        /usr/share/man/man1/keyvane.1.gz
        /usr/share/man/man1/keyvanectl.1.gz
        /usr/share/bash-completion/completions/keyvanectl
        /usr/share/doc/keyvane/copyright
        /usr/share/doc/keyvane/changelog.gz
    )
    # The icon as PNG at the sizes menus and panels use, besides the SVG.
    local size
    for size in 16 22 24 32 48 64 128 256; do
        expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/keyvane.png")
    done
    for path in "${expected[@]}"; do
        grep -qxF "$path" <<<"$list" || fail "$path is not in the package"
    done
    # Only /usr and the autostart folder, nothing a build or another prefix leaves behind, no development tool.
    local stray
    stray=$(grep -vE '^/(usr/?|usr/.*|etc/?|etc/xdg/?|etc/xdg/autostart/?|etc/xdg/autostart/keyvane\.desktop)$' <<<"$list" || true)
    [ -z "$stray" ] || fail "files outside /usr and /etc/xdg/autostart: $stray"
    for bad in /usr/local/ /usr/etc/ keyvane-emulator keyvane-skingen /usr/lib/udev/rules.d/.*\.rules~; do
        ! grep -q -- "$bad" <<<"$list" || fail "the package holds $bad"
    done
    # The autostart entry is the one that starts into the tray, the menu entry the one that opens the window.
    local tmp
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' RETURN
    dpkg-deb -x "$deb" "$tmp"
    grep -qx 'Exec=keyvane /Start' "$tmp/etc/xdg/autostart/keyvane.desktop" || fail "the autostart entry does not start into the tray"
    grep -qx 'Exec=keyvane' "$tmp/usr/share/applications/keyvane.desktop" || fail "the menu entry does not open the window"
    gzip -t "$tmp/usr/share/man/man1/keyvanectl.1.gz" || fail "the manual page is not gzip data"
    for size in 16 22 24 32 48 64 128 256; do
        local png="$tmp/usr/share/icons/hicolor/${size}x${size}/apps/keyvane.png"
        [ "$(od -An -tx1 -j16 -N8 "$png" | tr -d ' \n')" = "$(printf '%08x%08x' "$size" "$size")" ] ||
            fail "$png is not a ${size}x${size} PNG picture"
    done
    # Stripped programs: no debugging sections in the package. Linked with Debian's hardening: read-only
    # relocations, bound at start.
    if readelf -S "$tmp/usr/bin/keyvane" | grep -q '\.debug_info'; then fail "keyvane is not stripped"; fi
    local program
    for program in keyvane keyvanectl; do
        readelf -lW "$tmp/usr/bin/$program" | grep -q GNU_RELRO || fail "$program has no read-only relocations"
        readelf -dW "$tmp/usr/bin/$program" | grep -qE 'FLAGS.*\bBIND_NOW\b|FLAGS_1.*\bNOW\b' || fail "$program is not bound at start"
    done
}

control() {
    local deb version=$2 maintainer=$3
    deb=$(deb_of "$1" "$version")
    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = keyvane ] || fail "Package is '$(field Package)'"
    [ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
    [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
    [ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
    [ "$(field Maintainer)" = "$maintainer" ] || fail "Maintainer is '$(field Maintainer)', configured '$maintainer'"
    [[ $(field Maintainer) =~ ^[^\<\>@]+\ \<[^\<\>@\ ]+@[^\<\>@\ ]+\>$ ]] || fail "Maintainer '$(field Maintainer)' is not 'Name <address>'"
    local description
    description=$(field Description)
    [ "$(head -n 1 <<<"$description")" = "configuration program for the TALVOR VEDIDA KX7ULTRA keyboard" ] ||
        fail "Description's summary is '$(head -n 1 <<<"$description")'"
    [ "$(wc -l <<<"$description")" -gt 3 ] || fail "Description has no long text"
    # Versioned library packages are what dpkg-shlibdeps writes; the run-time plugins it cannot see are added.
    local depends
    depends=$(field Depends)
    for dependency in 'libc6 (>= ' 'libqt6core6 (>= ' 'libqt6widgets6 (>= ' 'libstdc++6 (>= ' qt6-qpa-plugins libqt6svg6; do
        grep -qF -- "$dependency" <<<"$depends" || fail "Depends lacks '$dependency': $depends"
    done
    # What the program uses when it is there: the help page opens with xdg-open, the completion needs bash-completion.
    local recommends
    recommends=$(field Recommends)
    for recommended in xdg-utils bash-completion qt6-wayland; do
        grep -qE "(^|, )$recommended(,|$)" <<<"$recommends" || fail "Recommends lacks $recommended: $recommends"
    done
    # The project has no web site: no Homepage, and no made-up address in any field but the builder's own.
    [ -z "$(field Homepage)" ] || fail "Homepage '$(field Homepage)' although the project has none"
    if dpkg-deb -f "$deb" | grep -v '^Maintainer:' | grep -Ei 'example\.(com|org|net)|\.invalid|localhost|TODO|FIXME'; then
        fail "a placeholder in the control data"
    fi
    # The maintainer scripts and the conffile list travel with it.
    local tmp
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' RETURN
    dpkg-deb -e "$deb" "$tmp"
    for script in postinst postrm; do
        [ -x "$tmp/$script" ] || fail "$script is missing or not executable"
    done
    grep -qx /etc/xdg/autostart/keyvane.desktop "$tmp/conffiles" || fail "the autostart entry is no conffile"
}

run_lintian() {
    need lintian
    local deb
    deb=$(deb_of "$1" "$2")
    # Every tag is shown in the log; errors fail.
    lintian --fail-on error --display-info "$deb"
}

metadata() {
    need appstreamcli
    need desktop-file-validate
    local deb tmp
    deb=$(deb_of "$1" "$2")
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' RETURN
    dpkg-deb -x "$deb" "$tmp"
    appstreamcli validate --no-net "$tmp"/usr/share/metainfo/*.metainfo.xml
    grep -qF "<release version=\"$2\"" "$tmp"/usr/share/metainfo/*.metainfo.xml || fail "the AppStream data does not name release $2"
    desktop-file-validate "$tmp/usr/share/applications/keyvane.desktop" "$tmp/etc/xdg/autostart/keyvane.desktop"
}

install_cycle() {
    local deb older
    deb=$(deb_of "$1" "$2")
    older=$(deb_of "$1/older" 0.0.1)
    local work root
    work=$(mktemp -d)
    trap 'rm -rf "$work"' RETURN
    root=$work/root
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$work/bin"
    touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
    # Files that are not the package's: a user's profile and another program's menu entry.
    local profile="$root/home/user/.local/share/TALVOR VEDIDA KX7ULTRA/\$Profile0"
    mkdir -p "$(dirname "$profile")" "$root/usr/share/applications"
    printf 'profile bytes\n' >"$profile"
    printf '[Desktop Entry]\nName=Other\n' >"$root/usr/share/applications/other.desktop"
    # udevadm stands in for the real one: installing into another root must not reload the running system's rules.
    printf '#!/bin/sh\necho "$@" >>"%s/udevadm-calls"\n' "$work" >"$work/bin/udevadm"
    chmod +x "$work/bin/udevadm"

    listing() { (cd "$root" && find . -mindepth 1 -not -path './var/lib/dpkg*' | LC_ALL=C sort); }
    dpkg_root() {
        PATH="$work/bin:$PATH:/usr/sbin:/sbin" dpkg --root="$root" --log="$work/dpkg.log" --force-not-root \
            --force-script-chrootless --force-depends --force-confold "$@" >"$work/dpkg.out" 2>&1 ||
            { cat "$work/dpkg.out" >&2; fail "dpkg $*"; }
    }
    status() { dpkg --root="$root" -s keyvane 2>/dev/null | sed -n "s/^$1: //p"; }
    local before
    before=$(listing)

    dpkg_root --install "$older"
    [ "$(status Version)" = 0.0.1 ] || fail "the older package is not installed"
    # The administrator edits the autostart entry; upgrading keeps the edit, the user's files and adds nothing else.
    printf 'X-Edited=true\n' >>"$root/etc/xdg/autostart/keyvane.desktop"
    dpkg_root --install "$deb"
    [ "$(status Version)" = "$2" ] || fail "the upgrade did not install $2"
    [ "$(status Status)" = "install ok installed" ] || fail "status after upgrade: $(status Status)"
    grep -qx 'X-Edited=true' "$root/etc/xdg/autostart/keyvane.desktop" || fail "the upgrade lost the edited conffile"
    [ "$(cat "$profile")" = "profile bytes" ] || fail "the upgrade touched the user's profile"
    local path
    while read -r path; do
        [ -e "$root$path" ] || fail "$path was not installed"
    done < <(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
    [ -x "$root/usr/bin/keyvanectl" ] || fail "keyvanectl is not executable"

    # Remove: only the configuration file stays (dpkg keeps conffiles until purge; TryExec makes sessions skip it).
    dpkg_root --remove keyvane
    [ "$(status Status)" = "deinstall ok config-files" ] || fail "status after remove: $(status Status)"
    local left
    left=$(LC_ALL=C comm -13 <(echo "$before") <(listing) | tr '\n' ' ')
    [ "$left" = "./etc ./etc/xdg ./etc/xdg/autostart ./etc/xdg/autostart/keyvane.desktop " ] ||
        fail "remove left behind: $left"

    # Purge: exactly what was there before the package came, the user's and other programs' files included.
    dpkg_root --purge keyvane
    [ -z "$(status Status)" ] || fail "status after purge: $(status Status)"
    [ "$(listing)" = "$before" ] || fail "purge did not restore the tree: $(LC_ALL=C comm -3 <(echo "$before") <(listing) | tr '\n' ' ')"
    [ "$(cat "$profile")" = "profile bytes" ] || fail "purge touched the user's profile"

    [ ! -e "$work/udevadm-calls" ] || fail "maintainer scripts ran udevadm for another root: $(cat "$work/udevadm-calls")"
}

# The manual page and the completion offer every command and option keyvanectl itself lists in its help.
manuals() {
    local ctl=$1 source=$2
    local page=$source/dist/man/keyvanectl.1 completion=$source/dist/completion/keyvanectl.bash
    subcommands() { "$ctl" "$@" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF {print $1}'; }
    long_options() { "$ctl" "$@" --help | sed -n '/^Options:/,/^$/p' | grep -o -- '--[a-z-]*' | sort -u; }
    complete_words() { # words of the line before the cursor, then the word being completed
        bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _keyvanectl; printf "%s\n" "${COMPREPLY[@]}"' \
            _ "$completion" keyvanectl "$@"
    }
    # The entries of a section: the line after each .TP, its font macro, quotes and escaped hyphens undone.
    section_entries() {
        awk -v name="$1" '/^\.SH/ { inside = ($2 == name) } inside && tagged { print } { tagged = inside && /^\.TP/ }' \
            "$page" | sed -E 's/^\.B[IR]? +//; s/"//g; s/\\-/-/g'
    }
    local entries option_entries
    entries=$(section_entries COMMANDS)
    option_entries=$(section_entries OPTIONS)
    documented() { grep -qE "^$1( |$)" <<<"$entries"; }
    option_documented() { grep -qE "(^| )$1( |,|$)" <<<"$option_entries"; }
    local commands
    commands=$(subcommands)
    [ -n "$commands" ] || fail "keyvanectl --help lists no commands"
    local offered
    offered=$(complete_words "")
    for command in $commands; do
        documented "$command" || fail "keyvanectl(1) has no entry for '$command'"
        grep -qx "$command" <<<"$offered" || fail "the completion does not offer '$command'"
        local options
        options=$(complete_words "$command" "--")
        for option in $(long_options "$command"); do
            option_documented "$option" || fail "keyvanectl(1) lacks $option of $command"
            grep -qx -- "$option" <<<"$options" || fail "the completion does not offer $option after $command"
        done
        local nested
        nested=$(complete_words "$command" "")
        for sub in $(subcommands "$command"); do
            documented "$command $sub" || fail "keyvanectl(1) has no entry for '$command $sub'"
            grep -qx "$sub" <<<"$nested" || fail "the completion does not offer '$command $sub'"
        done
    done
    for option in $(long_options); do
        option_documented "$option" || fail "keyvanectl(1) lacks $option"
    done

    # What each argument completes to.
    local files
    files=$(mktemp -d)
    trap 'rm -rf "$files"' RETURN
    mkdir "$files/sub"
    touch "$files/saved.kvp" "$files/saved.json"
    local cases=(
        # expected (space separated, sorted) | words
        "1 2 3|profile|"
        "1 2 3|--yes|keycolours|"
        "|profile|2|"
        "brightness=|lighting|set|b"
        "colour= colourful=|lighting|set|mode|=|3|co"
        "|lighting|set|brightness|="
        "defaults set|lighting|"
        "$files/saved.json $files/saved.kvp $files/sub|restore|$files/"
        "$files/saved.json $files/saved.kvp $files/sub|backup|$files/"
        "$files/saved.json $files/sub|import|$files/"
        "$files/saved.json $files/sub|export|$files/"
        "|backup|$files/saved.kvp|"
        "--help --json --yes|info|--"
        "--help --json --yes|import|--"
    )
    for case in "${cases[@]}"; do
        local want=${case%%|*} words
        IFS='|' read -r -a words <<<"${case#*|}"
        [[ $case == *'|' ]] && words+=("")
        local got
        got=$(complete_words "${words[@]}" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
        [ "$got" = "$want" ] || fail "completing 'keyvanectl ${words[*]}' gave '$got', expected '$want'"
    done

    # Both pages format without a warning.
    for manual in "$source/dist/man/keyvane.1" "$page"; do
        local warnings
        warnings=$(groff -man -ww -z "$manual" 2>&1)
        [ -z "$warnings" ] || fail "groff warns about $manual: $warnings"
    done
}

# The maintainer scripts against a made-up system: a private mount namespace gets its own /run and /sys with the
# USB devices of each case, and udevadm is a stand-in that writes down what it was asked.
scripts() {
    local source=$1
    if ! unshare -m true 2>/dev/null; then
        echo "SKIPPED: no private mount namespace here (it needs root or CAP_SYS_ADMIN)"
        exit 77
    fi
    local work
    work=$(mktemp -d)
    trap 'rm -rf "$work"' RETURN
    mkdir "$work/bin"
    # run SCRIPT ARGUMENT UDEV(yes/no) UDEVADM_STATUS DPKG_ROOT DEVICES... (name:vendor:product, product may be empty)
    run() {
        local script=$1 argument=$2 udev=$3 status=$4 dpkg_root=$5
        shift 5
        rm -f "$work/calls"
        printf '#!/bin/sh\necho "$*" >>"%s/calls"\nexit %s\n' "$work" "$status" >"$work/bin/udevadm"
        chmod +x "$work/bin/udevadm"
        unshare -m bash -s -- "$source/dist/debian/$script" "$argument" "$udev" "$dpkg_root" "$work/bin" "$@" <<'INNER'
set -e
script=$1 argument=$2 udev=$3 dpkg_root=$4 bin=$5
shift 5
mount -t tmpfs none /run
mount -t tmpfs none /sys
[ "$udev" = yes ] && mkdir /run/udev
for device in "$@"; do
    IFS=: read -r name vendor product <<<"$device"
    mkdir -p "/sys/bus/usb/devices/$name"
    echo "$vendor" >"/sys/bus/usb/devices/$name/idVendor"
    [ -z "$product" ] || echo "$product" >"/sys/bus/usb/devices/$name/idProduct"
done
DPKG_ROOT=$dpkg_root PATH="$bin:$PATH" sh "$script" "$argument"
INNER
    }
    local keyboards=(1-1:0c45:7672 1-2:046d:c52b 2-1:320f:5063 2-2:0c45: 3-1:320f:7672)
    local reload="control --reload"
    local trigger="trigger --action=change --parent-match=/sys/bus/usb/devices"
    local cases=(
        # script argument udev udevadm-status DPKG_ROOT | calls expected (one per line, joined with ;)
        "postinst configure yes 0 -|$reload;$trigger/1-1;$trigger/2-1"
        "postinst configure yes 1 -|$reload;$trigger/1-1;$trigger/2-1"
        "postinst configure no 0 -|"
        "postinst configure yes 0 /target|"
        "postinst abort-upgrade yes 0 -|"
        "postrm remove yes 0 -|$reload"
        "postrm purge yes 1 -|$reload"
        "postrm remove no 0 -|"
        "postrm remove yes 0 /target|"
        "postrm upgrade yes 0 -|"
    )
    for case in "${cases[@]}"; do
        local script argument udev status dpkg_root
        read -r script argument udev status dpkg_root <<<"${case%%|*}"
        [ "$dpkg_root" = - ] && dpkg_root=""
        run "$script" "$argument" "$udev" "$status" "$dpkg_root" "${keyboards[@]}" ||
            fail "$script $argument failed (${case%%|*})"
        local got=""
        [ ! -f "$work/calls" ] || got=$(paste -sd ';' "$work/calls")
        [ "$got" = "${case#*|}" ] || fail "$script $argument (${case%%|*}) asked udevadm '$got', expected '${case#*|}'"
    done
}

case ${1:-} in
build) build "$2" "$3" "$4" ;;
contents) contents "$2" "$3" ;;
control) control "$2" "$3" "$4" ;;
lintian) run_lintian "$2" "$3" ;;
metadata) metadata "$2" "$3" ;;
install) install_cycle "$2" "$3" ;;
manuals) manuals "$2" "$3" ;;
scripts) scripts "$2" ;;
*) fail "unknown check '${1:-}'" ;;
esac
echo "passed"
