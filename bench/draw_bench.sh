#!/usr/bin/env bash
# Builds and runs bench/draw_bench.cpp: the OpenGL device of this tree side
# by side with the device as it was before it sent only what changed (its
# source taken from git, every OpenGL call of it wrapped to be counted).
#   bench/draw_bench.sh [build folder, default build]
# The build folder must hold a built libzembrola_core.a. Needs a display, or
# run it under xvfb-run -a -s "-screen 0 1280x1024x24".
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
before=a484e9a   # the last commit with the earlier device
work=$(mktemp -d)
BENCH_RUNNER=(${BENCH_RUNNER:-})
trap 'rm -rf "$work"' EXIT
flags=(-O2 -std=c++20 -ffp-contract=off -I"$top" $(pkg-config --cflags sdl2))

git -C "$top" show "$before:platform/gfx_gl.cpp" > "$work/gfx_gl_before.cpp"
{
  echo '#include <SDL.h>'
  echo '#include <SDL_opengl.h>'
  echo '#include <cstdint>'
  echo 'extern uint64_t BenchBeforeGlCalls;'
  grep -o '\bgl[A-Z][A-Za-z0-9]*_\?(' "$work/gfx_gl_before.cpp" | sort -u | sed 's/($//' |
    awk '{ printf "#define %s(...) (++BenchBeforeGlCalls, %s(__VA_ARGS__))\n", $1, $1 }'
} > "$work/count_before.h"
g++ "${flags[@]}" -w -DGFX_CreateGLSystem=GFX_CreateGLSystemBefore -include "$work/count_before.h" \
  -c "$work/gfx_gl_before.cpp" -o "$work/gfx_gl_before.o"
g++ "${flags[@]}" "$top/bench/draw_bench.cpp" "$work/gfx_gl_before.o" "$build/libzembrola_core.a" \
  $(pkg-config --libs sdl2 vorbisfile libmpg123) -lGL -lpng -ljpeg -lz -ldl -lpthread -o "$work/draw_bench"
"${BENCH_RUNNER[@]}" "$work/draw_bench"
