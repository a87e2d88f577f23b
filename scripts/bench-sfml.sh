#!/usr/bin/env bash
# Compares the engine's bunny scene with the same scene in SFML 2.5, in instructions per sprite
# per frame counted by callgrind (time per sprite as a secondary figure). SFML, Xvfb and valgrind
# are needed here only, never by the game or CI; missing ones are installed with apt-get.
#
# Usage: scripts/bench-sfml.sh
# Environment: BUILD (build folder, default build-bench-sfml), N (10000 or 100000, the sizes
# bunny_bench runs; default 10000), FRAMES (SFML frames counted under callgrind, default 10),
# TIME_FRAMES (SFML frames timed natively, default 200).
#
# Counted for ours: every instruction inside engineFrame / baselineFrame (bunny_bench's own
# metric, SDL's queueing and software renderer included); a second row leaves out everything run
# inside libSDL2. Counted for SFML: every instruction inside sfmlSpriteFrame /
# sfmlVertexArrayFrame except the inclusive cost of calls from the program, SFML or the C/C++
# runtime into the GL driver (libGL*, libGLX*, libGLdispatch, libglapi, libEGL, libgallium,
# libLLVM, libdrm, *_dri.so and unnamed generated code: dispatch stubs and JIT shaders). The C
# library work the driver does itself is therefore excluded too.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

BUILD=${BUILD:-build-bench-sfml}
N=${N:-10000}
FRAMES=${FRAMES:-10}
TIME_FRAMES=${TIME_FRAMES:-200}

case "$N" in
  10000|100000) ;;
  *) echo "bench-sfml: N must be 10000 or 100000 (the sizes bunny_bench runs), got '$N'" >&2; exit 2 ;;
esac
for v in FRAMES TIME_FRAMES; do
  if ! [[ "${!v}" =~ ^[1-9][0-9]{0,5}$ ]]; then
    echo "bench-sfml: $v must be a positive whole number, got '${!v}'" >&2
    exit 2
  fi
done

PACKAGES=(libsfml-dev libgl1-mesa-dri xvfb xauth valgrind python3 cmake pkg-config)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
bash scripts/install-deps.sh

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DNUMBROOK_BENCH=ON -DNUMBROOK_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target bunny_bench sfml_bunny
BIN="$ROOT/$BUILD/bin"
if [ ! -x "$BIN/sfml_bunny" ]; then
  echo "bench-sfml: sfml_bunny was not built (SFML 2.5 not found by CMake)" >&2
  exit 1
fi

OUT="$ROOT/$BUILD/bench-sfml"
rm -rf "$OUT"
mkdir -p "$OUT"

# Xvfb on the first free display from :90.
XVFB_PID=""
cleanup() {
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
}
trap cleanup EXIT
DISPLAY_NUM=""
for d in $(seq 90 199); do
  [ -e "/tmp/.X$d-lock" ] || [ -e "/tmp/.X11-unix/X$d" ] && continue
  Xvfb ":$d" -screen 0 640x480x24 -nolisten tcp >"$OUT/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$d" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ -e "/tmp/.X11-unix/X$d" ] && kill -0 "$XVFB_PID" 2>/dev/null; then
    DISPLAY_NUM=$d
    break
  fi
  cleanup
  XVFB_PID=""
done
if [ -z "$DISPLAY_NUM" ]; then
  echo "bench-sfml: could not start Xvfb (see $OUT/xvfb.log)" >&2
  exit 1
fi
export DISPLAY=":$DISPLAY_NUM" LIBGL_ALWAYS_SOFTWARE=1

GL_OBJECTS='^(libGL|libGLX|libGLdispatch|libglapi|libEGL|libgbm|libgallium|libLLVM|libdrm|libxshmfence)|_dri\.so|^\?\?\?$'
SPLIT="$ROOT/bench/sfml/callgrind_split.py"

# callgrind NAME FRAME_FUNCTION COMMAND...
callgrind() {
  local name=$1 fn=$2
  shift 2
  echo "callgrind: $name"
  valgrind --tool=callgrind --callgrind-out-file="$OUT/$name.cg" --toggle-collect="*$fn*" \
    "$@" >"$OUT/$name.log" 2>"$OUT/$name.valgrind.log"
}

callgrind baseline baselineFrame "$BIN/bunny_bench" --benchmark_filter="^baseline/$N\$" \
  --benchmark_min_time=0.2
callgrind engine engineFrame "$BIN/bunny_bench" --benchmark_filter="^engine/$N\$" \
  --benchmark_min_time=0.2
callgrind sprites sfmlSpriteFrame "$BIN/sfml_bunny" sprites "$N" "$FRAMES" 2
callgrind vertexarray sfmlVertexArrayFrame "$BIN/sfml_bunny" vertexarray "$N" "$FRAMES" 2

for name in baseline engine; do
  python3 "$SPLIT" "$OUT/$name.cg" --exact-objects '^(bunny_bench|libSDL2)' >"$OUT/$name.split"
  python3 "$SPLIT" "$OUT/$name.cg" --exclude-objects '^libSDL2' >"$OUT/$name.nosdl.split"
  callgrind_annotate --inclusive=no "$OUT/$name.cg" >"$OUT/$name.self.txt" 2>/dev/null
  callgrind_annotate --inclusive=yes "$OUT/$name.cg" >"$OUT/$name.inclusive.txt" 2>/dev/null
done
for name in sprites vertexarray; do
  python3 "$SPLIT" "$OUT/$name.cg" --exclude-objects "$GL_OBJECTS" \
    --exact-objects '^(sfml_bunny|libsfml-)' >"$OUT/$name.split"
  callgrind_annotate --inclusive=no "$OUT/$name.cg" >"$OUT/$name.self.txt" 2>/dev/null
done

echo "timing natively"
"$BIN/bunny_bench" --benchmark_filter="^(baseline|engine)/$N\$" --benchmark_min_time=0.5 \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$OUT/time-ours.json" --benchmark_out_format=json \
  >"$OUT/time-ours.log" 2>&1
for variant in sprites vertexarray; do
  for r in 1 2 3; do
    "$BIN/sfml_bunny" "$variant" "$N" "$TIME_FRAMES" 10 >"$OUT/time-$variant-$r.log" 2>&1
  done
done

python3 - "$OUT" "$N" <<'EOF'
import json, re, statistics, sys
out, n = sys.argv[1], sys.argv[2]

def kv(path):
    d = {}
    for line in open(path):
        k, _, v = line.strip().partition("=")
        d.setdefault(k, v)
    return d

def ours_sprites(name):
    text = open(f"{out}/{name}.log").read()
    m = re.search(rf"{name} (\d+) \((\d+) sprites\)", text)
    if not m or int(m.group(2)) == 0:
        sys.exit(f"bench-sfml: no counted {name} frames in {out}/{name}.log")
    return int(m.group(1)), int(m.group(2))

def sfml_sprites(name):
    d = dict(l.split(None, 1) for l in open(f"{out}/{name}.log") if " " in l)
    return int(d["frames"]), int(d["sprites"])

rows = {}
for name in ("baseline", "engine"):
    frames, sprites = ours_sprites(name)
    rows[name] = (int(kv(f"{out}/{name}.split")["counted"]) / sprites, frames)
    rows[name + "-nosdl"] = (int(kv(f"{out}/{name}.nosdl.split")["counted"]) / sprites, frames)
for name in ("sprites", "vertexarray"):
    frames, sprites = sfml_sprites(name)
    rows[name] = (int(kv(f"{out}/{name}.split")["counted"]) / sprites, frames)

ns = {}
for b in json.load(open(f"{out}/time-ours.json"))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        ns[b["run_name"].split("/")[0]] = b["per_sprite"] * 1e9
for name in ("sprites", "vertexarray"):
    vals = []
    for r in (1, 2, 3):
        for line in open(f"{out}/time-{name}-{r}.log"):
            if line.startswith("ns_per_sprite "):
                vals.append(float(line.split()[1]))
    ns[name] = statistics.median(vals) if vals else float("nan")

label = {
    "baseline": "hand-written baseline (SDL)",
    "engine": "ours (engine)",
    "baseline-nosdl": "hand-written baseline, SDL excluded",
    "engine-nosdl": "ours, SDL excluded",
    "sprites": "SFML sf::Sprite per bunny",
    "vertexarray": "SFML one sf::VertexArray",
}
print()
print(f"Bunny scene, {n} sprites, instructions per sprite per frame (callgrind)")
print(f"{'':40} {'Ir/sprite':>10} {'frames':>7} {'ns/sprite':>10}")
for key in ("baseline", "engine", "sprites", "vertexarray", "baseline-nosdl", "engine-nosdl"):
    ir, frames = rows[key]
    t = ns.get(key)
    ts = f"{t:10.1f}" if t is not None else f"{'-':>10}"
    print(f"{label[key]:40} {ir:10.1f} {frames:7d} {ts}")
print()
print("ratios (instructions)")
e = rows["engine"][0]
ratios = [("ours / baseline", e, rows["baseline"][0], "target <= 1.5"),
          ("ours / SFML sprites", e, rows["sprites"][0], "target < 1"),
          ("ours / SFML vertex array", e, rows["vertexarray"][0], "target < 1"),
          ("ours, SDL excluded / SFML sprites", rows["engine-nosdl"][0], rows["sprites"][0], ""),
          ("ours, SDL excluded / SFML vertex array", rows["engine-nosdl"][0],
           rows["vertexarray"][0], "")]
for name, a, b, target in ratios:
    print(f"  {name:40} {a / b:6.2f}  {target}")
print("ratios (time, secondary: SFML's includes the software GL driver's draw calls)")
for name, a, b in (("ours / baseline", "engine", "baseline"),
                   ("ours / SFML sprites", "engine", "sprites"),
                   ("ours / SFML vertex array", "engine", "vertexarray")):
    if ns.get(a) and ns.get(b):
        print(f"  {name:40} {ns[a] / ns[b]:6.2f}")
loses = [k for k in ("sprites", "vertexarray") if e >= rows[k][0]]
open(f"{out}/loses", "w").write(" ".join(loses))
EOF

if [ -s "$OUT/loses" ]; then
  echo
  echo "Ours uses more instructions than: $(cat "$OUT/loses"). Where ours spends (self, top 20):"
  sed -n '/^Ir *file:function/,$p' "$OUT/engine.self.txt" | sed -n '3,22p'
  echo "Inclusive, below the frame (top 15):"
  sed -n '/^Ir *file:function/,$p' "$OUT/engine.inclusive.txt" | sed -n '3,$p' |
    awk '!/\(100\.0%\)/ && n < 15 { print; n++ }'
fi
echo
echo "Profiles and per-function lists: $OUT"
