#!/bin/sh
# Drives the windows of a test script as a user would, on the display of
# the test run: started in the background by the script before it waits in
# the toolkit's loop (gtk_drive.tvm), it waits for each window itself.
#
#   drive.sh LOG STEP...
#
# Steps, each a word followed by its arguments:
#   window TITLE       wait for the visible window of exactly this title
#   popup              wait for a visible popup (a popover) and act on it
#   click X Y          click at X,Y inside the current window ("mid" for its
#                      middle, a negative number counts from the far edge)
#   double-click X Y   the same, twice in quick succession
#   key KEY            press a key (xdotool names: Return, Escape, ctrl+a)
#   type TEXT          type the text
#   close              ask the window to close, as a window manager does
#   gone TITLE         wait until no visible window has this title
#   count TITLE        log how many windows, mapped or not, have this title
#   no-popups          wait until no popup is visible
#   settle             give the current window half a second to fill in what
#                      it loads after it shows (a file dialog lists its folder
#                      after it is mapped)
# Every step logs a line; "end" comes last, "failed: ..." when a step fails.
set -u
log=$1
shift
here=$(dirname "$0")
current=
patience=600 # tenths of a second

note() { echo "$*" >> "$log"; }
fail() { note "failed: $*"; note end; exit 1; }

# Windows mapped now that have no title and are more than a pixel: the
# popovers of this display.
popups() {
    for id in $(xdotool search --onlyvisible --name '^$' 2>/dev/null); do
        size=$(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: //p')
        case "$size" in 1x1|''|"$screen") ;; *) echo "$id" ;; esac
    done
}
screen=$(xdotool getdisplaygeometry | tr ' ' x)

coordinate() {
    case "$1" in
    mid) echo $(($2 / 2)) ;;
    -*) echo $(($2 $1)) ;;
    *) echo "$1" ;;
    esac
}

# X Y inside the current window.
position() {
    eval "$(xdotool getwindowgeometry --shell "$current")"
    x=$(coordinate "$1" "$WIDTH")
    y=$(coordinate "$2" "$HEIGHT")
}

while [ $# -gt 0 ]; do
    step=$1
    shift
    case "$step" in
    window)
        # Polled here: xdotool's own --sync looks again only every half second.
        tries=0
        while current=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1); [ -z "$current" ]; do
            tries=$((tries + 1)); [ $tries -gt $((patience * 2)) ] && fail "no window $1"
            sleep 0.05
        done
        xdotool windowfocus --sync "$current" 2>/dev/null
        note "window $1"
        shift ;;
    popup)
        tries=0
        while current=$(popups | head -1); [ -z "$current" ]; do
            tries=$((tries + 1)); [ $tries -gt $patience ] && fail "no popup"
            sleep 0.1
        done
        note "popup" ;;
    click|double-click)
        position "$1" "$2"
        repeat=1; [ "$step" = double-click ] && repeat=2
        xdotool mousemove --window "$current" "$x" "$y" click --repeat $repeat --delay 80 1
        note "$step $1 $2"
        shift 2 ;;
    key)
        xdotool key --clearmodifiers "$1"
        note "key $1"
        shift ;;
    type)
        xdotool type --delay 20 "$1"
        note "type $1"
        shift ;;
    close)
        "${TEVO_GTK_PYTHON:-python3}" "$here/close_window.py" "$current" || fail "close"
        note "close" ;;
    gone)
        tries=0
        while xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; do
            tries=$((tries + 1)); [ $tries -gt $patience ] && fail "$1 stays"
            sleep 0.1
        done
        note "gone $1"
        shift ;;
    count)
        note "count $1: $(xdotool search --name "^$1\$" 2>/dev/null | wc -l)"
        shift ;;
    no-popups)
        tries=0
        while [ -n "$(popups)" ]; do
            tries=$((tries + 1)); [ $tries -gt $patience ] && fail "a popup stays"
            sleep 0.1
        done
        note "no popups" ;;
    settle)
        sleep 0.5
        note "settle" ;;
    *) fail "unknown step $step" ;;
    esac
done
note end
