# Sourced after setting $build to a Windows build folder: that build's private Wine
# environment, kept off the real home and display.
export WINEPREFIX="$build/wine/prefix"
export HOME="$build/wine/home"
export WINEDLLOVERRIDES="winemenubuilder.exe=d"
export WINEDEBUG=-all
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME" "$WINEPREFIX"
