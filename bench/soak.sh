#!/usr/bin/env bash
# Memory over a long arcade session: the game played by a replay script,
# game after game started from the title, each left for the title again when
# it is over (the script's rounds are described below). The resident size
# (VmRSS of /proc/<pid>/status) is sampled every so often.
#
#   bench/soak.sh [build folder] [minutes] [seconds between samples] [out folder]
#     (build, 30, 30 and /tmp/zembrola-soak by default)
#
# Runs under the current display, or under its own Xvfb without one. The
# samples go to <out>/rss.csv (seconds, kB, games ended so far, load, and
# the frame, mode and blocks of the last state the game wrote); the summary
# is printed at the end. SOAK_DRAGS (60) is how many of a Classic game's 60
# turns drag a block; the others only wait. A scripted run draws as fast as
# it can on a fixed frame time, so the frame count says how much was played.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
minutes=${2:-30}
every=${3:-30}
out=${4:-/tmp/zembrola-soak}

if [[ -z "${DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$build" "$minutes" "$every" "$out"
fi

# Only what an earlier soak left there goes.
rm -rf "$out/home" "$out/rss.csv" "$out/state.txt" "$out/replay.txt"
mkdir -p "$out/home"
script=$out/replay.txt
log="$out/home/Harrowfen Studio/Zembrola/Log.txt"

# A board of the player's own whose tower of static metal stands above the
# danger line from the start: a game on it ends by itself, the same way
# every time.
mkdir -p "$out/home/Harrowfen Studio/Zembrola/Custom"
{
  printf 'ARCADE1.000000\nCAM 0.150000 2.500000\nDIM 3 3\nSHA 1 1 1  1 1 1  1 1 1\nMOV 0\nTIM 60\nBES 18\n'
  for z in $(seq 0 10); do echo "BLK 0 0 $z MetalScenery"; done
  echo END
} > "$out/home/Harrowfen Studio/Zembrola/Custom/Tower.lev"

# The script, on points of the 800 x 600 window (as tests/support/replay.h
# names them). Each round is two games started from the title: one on the
# tower board, left alone until it is over, its result continued to the
# arcade page, the page turned back to the Classic board and left for the
# title; then one on the Classic board, played a block drag at a time for
# about a minute and a half and left through the pause window.
awk -v frames=$((minutes * 60 * 400)) -v drags="${SOAK_DRAGS:-60}" -v state="$out/state.txt" '
  function click(x, y) {
    printf "%d move %d %d\n", f, x, y; f++
    printf "%d ldown\n", f; f++
    printf "%d lup\n", f; f++
  }
  # A block of the board dragged one cell along, as a player would.
  function drag(x, y, z, dx, dy,   i) {
    printf "%d point %d %d %g\n", f, x, y, z + 0.5; f++
    printf "%d ldown\n", f; f++
    for (i = 1; i <= 6; i++) { printf "%d point %g %g %g\n", f, x + 1.3 * i / 6 * dx, y + 1.3 * i / 6 * dy, z + 0.5; f++ }
    printf "%d lup\n", f; f++
  }
  BEGIN {
    srand(7)
    print "# The arcade soak (bench/soak.sh)."
    f = 70
    for (i = 0; i < 4; i++) { printf "%d char %c\n", f, substr("SOAK", i + 1, 1); f++ }
    f += 5; click(320, 372)          # the welcome page: create the player
    while (f < frames) {
      # The tower: one step left of the first board wraps to it.
      f += 10; click(400, 288)       # the title: arcade
      f += 30; click(56, 330)        # left
      f += 40; click(696, 537)       # play
      for (k = 0; k < 18; k++) { f += 50; printf "%d state %s\n", f, state }
      click(400, 378)                # the result: continue
      f += 100; click(744, 330)      # the page: right, round to the first board
      f += 60; click(104, 537)       # return to the title
      f += 40
      # Classic.
      f += 10; click(400, 288)       # the title: arcade
      f += 40; click(696, 537)       # play
      f += 240                       # the fade in and the start fill
      for (k = 0; k < 60; k++) {
        d = int(rand() * 4)
        if (k < drags)
          drag(int(rand() * 10), int(rand() * 10), int(rand() * 5), d == 0 ? 1 : d == 1 ? -1 : 0, d == 2 ? 1 : d == 3 ? -1 : 0)
        else
          f += 9
        printf "%d state %s\n", f, state
        f += 50
      }
      printf "%d key ESCAPE\n", f
      f += 30; click(400, 402)       # the pause window: to the title
      f += 100
    }
    printf "%d quit\n", f
  }' > "$script"

cd "$build"
XDG_DATA_HOME=$out/home XDG_CONFIG_HOME=$out/home SDL_AUDIODRIVER=dummy ZEMBROLA_TEST=1 \
  ZEMBROLA_REPLAY=$script ./zembrola > "$out/stdout.txt" 2> "$out/stderr.txt" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

start=$(date +%s)
echo "seconds,rss_kb,games_ended,load,frame,mode,blocks" > "$out/rss.csv"
while kill -0 $pid 2>/dev/null; do
  now=$(($(date +%s) - start))
  rss=$(awk '/^VmRSS:/ { print $2 }' /proc/$pid/status 2>/dev/null || true)
  [[ -z "$rss" ]] && break
  games=$(grep -c "GameMode = 7" "$log" 2>/dev/null || true)
  seen=$(awk '$1 == "frame" || $1 == "mode" || $1 == "blocks" { printf ",%s", $2 }' "$out/state.txt" 2>/dev/null || true)
  echo "$now,$rss,${games:-0},$(cut -d' ' -f1 /proc/loadavg)$seen" | tee -a "$out/rss.csv"
  ((now >= minutes * 60)) && break
  sleep "$every"
done
kill $pid 2>/dev/null || true
wait $pid 2>/dev/null || true
trap - EXIT

events=$(grep -o "Replay : [0-9]* events" "$log" | head -1 || true)
echo "log: $log ($events)"
grep -c "FATAL" "$log" | sed 's/^/FATAL lines: /' || true
# Flatness: the samples from the given second on, once that many games have
# ended, against the first of them.
summary() {
  awk -F, -v from="$1" -v games="$2" '
    NR > 1 && $1 >= from && $3 >= games { if (!n++) first = $2; if (lo == "" || $2 < lo) lo = $2; if ($2 > hi) hi = $2; last = $2; ended = $3 }
    END { if (n) printf "samples %d: first %d kB, min %d, max %d, last %d; spread %.2f %% of the first, last %+.2f %%; games ended %d\n",
            n, first, lo, hi, last, 100 * (hi - lo) / first, 100 * (last - first) / first, ended }' "$out/rss.csv"
}
# From the second minute on (the first holds the first level's loading),
# and from the end of the first round on (each board played once).
summary 60 0
summary 0 2 | sed 's/^/after the first round: /'
