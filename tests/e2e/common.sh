# Shared by the end-to-end scripts: sourced with the window program and the
# command line as $1 and $2. Skips (exit 77) without a virtual display, and
# gives the test a program folder of its own in $home, removed at the end,
# with a copy of the window program in it (one instance runs per executable,
# and other tests start the built one).
exe=$1
cli=$2
if ! command -v xvfb-run >/dev/null || ! command -v xdotool >/dev/null; then
    echo "skipped: xvfb-run and xdotool are needed for this test"
    exit 77
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/Data" "$home/Dsk"
cp "$exe" "$home/quillmate"
export QUILLMATE_HOME="$home" EXE="$home/quillmate"
unset QT_QPA_PLATFORM
