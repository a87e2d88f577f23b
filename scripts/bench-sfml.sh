#!/usr/bin/env bash
# Compares the engine's bunny scene with the same scene in SFML 2.5, in instructions per sprite
# per frame counted by callgrind (time per sprite as a secondary figure), twice: bunny_bench on
# SDL's software renderer (its default) and on SDL's OpenGL renderer (BUNNY_RENDERER=opengl, the
# game's own) in the same Xvfb as SFML. SFML, Xvfb and valgrind are needed here only, never by
# the game or CI; missing ones are installed with apt-get.
#
# Usage: scripts/bench-sfml.sh
# Environment: BUILD (build folder, default build-bench-sfml), JOBS (build jobs, default every
# core), N (one of the sizes bunny_bench runs; default 10000), FRAMES (SFML frames counted under
# callgrind, default 10), TIME_FRAMES (SFML frames timed natively, default 200).
#
# Counted on the software renderer: every instruction inside engineFrame / baselineFrame
# (bunny_bench's own metric, SDL's queueing and software renderer included); a second row leaves
# out everything run inside libSDL2. Counted on OpenGL, for ours and SFML alike: every
# instruction inside engineFrame / baselineFrame / sfmlSpriteFrame / sfmlVertexArrayFrame except
# the inclusive cost of calls from the program, SDL, SFML or the C/C++ runtime into the GL driver
# (libGL*, libGLX*, libGLdispatch, libglapi, libEGL, libgallium, libLLVM, libdrm, *_dri.so and
# unnamed generated code: dispatch stubs and JIT shaders). The C library work the driver does
# itself is therefore excluded too. bunny_bench's frames end in SDL_RenderFlush, so SDL's
# queueing and its running of the queue into GL calls are both counted; present and clear run
# outside the frames, as SFML's display() and clear() do.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

BUILD=${BUILD:-build-bench-sfml}
N=${N:-10000}
FRAMES=${FRAMES:-10}
TIME_FRAMES=${TIME_FRAMES:-200}

# Whole numbers here; whether bunny_bench runs N is asked of the program once it is built.
for v in N FRAMES TIME_FRAMES; do
  if ! [[ "${!v}" =~ ^[1-9][0-9]{0,5}$ ]]; then
    echo "bench-sfml: $v must be a positive whole number, got '${!v}'" >&2
    exit 2
  fi
done

# SFML and Mesa's software GL are for this comparison only, never for the game or CI.
bash scripts/install-deps.sh libsfml-dev libgl1-mesa-dri

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DCINDERGRID_BENCH=ON -DCINDERGRID_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" --target bunny_bench sfml_bunny
BIN="$ROOT/$BUILD/bin"
if [ ! -x "$BIN/sfml_bunny" ]; then
  echo "bench-sfml: sfml_bunny was not built (SFML 2.5 not found by CMake)" >&2
  exit 1
fi
SIZES=$("$BIN/bunny_bench" --benchmark_list_tests | sed -n 's|^engine/\([0-9]*\)/0$|\1|p')
if ! grep -qx "$N" <<<"$SIZES"; then
  echo "bench-sfml: N must be a size bunny_bench runs ($(paste -sd ' ' <<<"$SIZES")), got '$N'" >&2
  exit 2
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

# Software renderer (bunny_bench's default), then the game's OpenGL renderer.
export BUNNY_RENDERER=software
callgrind baseline baselineFrame "$BIN/bunny_bench" --benchmark_filter="^baseline/$N/0\$" \
  --benchmark_min_time=0.2
callgrind engine engineFrame "$BIN/bunny_bench" --benchmark_filter="^engine/$N/0\$" \
  --benchmark_min_time=0.2
export BUNNY_RENDERER=opengl
callgrind gl-baseline baselineFrame "$BIN/bunny_bench" --benchmark_filter="^baseline/$N/0\$" \
  --benchmark_min_time=0.2
callgrind gl-engine engineFrame "$BIN/bunny_bench" --benchmark_filter="^engine/$N/0\$" \
  --benchmark_min_time=0.2
unset BUNNY_RENDERER
callgrind sprites sfmlSpriteFrame "$BIN/sfml_bunny" sprites "$N" "$FRAMES" 2
callgrind vertexarray sfmlVertexArrayFrame "$BIN/sfml_bunny" vertexarray "$N" "$FRAMES" 2

for name in baseline engine; do
  python3 "$SPLIT" "$OUT/$name.cg" --exact-objects '^(bunny_bench|libSDL2)' --top 25 \
    >"$OUT/$name.split"
  python3 "$SPLIT" "$OUT/$name.cg" --exclude-objects '^libSDL2' >"$OUT/$name.nosdl.split"
done
for name in gl-baseline gl-engine; do
  python3 "$SPLIT" "$OUT/$name.cg" --exclude-objects "$GL_OBJECTS" \
    --exact-objects '^(bunny_bench|libSDL2)' --top 25 >"$OUT/$name.split"
  python3 "$SPLIT" "$OUT/$name.cg" --exclude-objects "$GL_OBJECTS|^libSDL2" \
    >"$OUT/$name.nosdl.split"
done
for name in sprites vertexarray; do
  python3 "$SPLIT" "$OUT/$name.cg" --exclude-objects "$GL_OBJECTS" \
    --exact-objects '^(sfml_bunny|libsfml-)' --top 25 >"$OUT/$name.split"
done
for name in baseline engine gl-baseline gl-engine sprites vertexarray; do
  callgrind_annotate --inclusive=no "$OUT/$name.cg" >"$OUT/$name.self.txt" 2>/dev/null
  callgrind_annotate --inclusive=yes "$OUT/$name.cg" >"$OUT/$name.inclusive.txt" 2>/dev/null
done

echo "timing natively"
for renderer in software opengl; do
  BUNNY_RENDERER=$renderer "$BIN/bunny_bench" --benchmark_filter="^(baseline|engine)/$N/0\$" \
    --benchmark_min_time=0.5 --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$OUT/time-ours-$renderer.json" --benchmark_out_format=json \
    >"$OUT/time-ours-$renderer.log" 2>&1
done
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

def top(path):
    """Counted self cost by function, from callgrind_split.py --top."""
    fns = {}
    for line in open(path):
        if line.startswith("fn="):
            cost, _, name = line.strip()[3:].partition("=")
            fns[name] = int(cost)
    return fns

def ours_sprites(name):
    kind = name.split("-")[-1]
    text = open(f"{out}/{name}.log").read()
    m = re.search(rf"{kind} (\d+) \((\d+) sprites\)", text)
    if not m or int(m.group(2)) == 0:
        sys.exit(f"bench-sfml: no counted {kind} frames in {out}/{name}.log")
    return int(m.group(1)), int(m.group(2))

def sfml_sprites(name):
    d = dict(l.split(None, 1) for l in open(f"{out}/{name}.log") if " " in l)
    return int(d["frames"]), int(d["sprites"])

rows, sprites_of = {}, {}
for name in ("baseline", "engine", "gl-baseline", "gl-engine"):
    frames, sprites = ours_sprites(name)
    sprites_of[name] = sprites
    rows[name] = (int(kv(f"{out}/{name}.split")["counted"]) / sprites, frames)
    rows[name + "-nosdl"] = (int(kv(f"{out}/{name}.nosdl.split")["counted"]) / sprites, frames)
for name in ("sprites", "vertexarray"):
    frames, sprites = sfml_sprites(name)
    sprites_of[name] = sprites
    rows[name] = (int(kv(f"{out}/{name}.split")["counted"]) / sprites, frames)

ns = {}
for renderer, prefix in (("software", ""), ("opengl", "gl-")):
    for b in json.load(open(f"{out}/time-ours-{renderer}.json"))["benchmarks"]:
        if b.get("aggregate_name") == "median":
            ns[prefix + b["run_name"].split("/")[0]] = b["per_sprite"] * 1e9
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

def key(p, k):
    return k if k in ("sprites", "vertexarray") else p + k

def table(title, p, note):
    print()
    print(f"Bunny scene, {n} sprites, ours on {title}: instructions per sprite per frame")
    print(f"{'':40} {'Ir/sprite':>10} {'frames':>7} {'ns/sprite':>10}")
    for k in ("baseline", "engine", "sprites", "vertexarray", "baseline-nosdl", "engine-nosdl"):
        ir, frames = rows[key(p, k)]
        t = ns.get(key(p, k))
        ts = f"{t:10.1f}" if t is not None else f"{'-':>10}"
        print(f"{label[k]:40} {ir:10.1f} {frames:7d} {ts}")
    print(note)
    e = rows[p + "engine"][0]
    print("ratios               instructions   time")
    for name, a, b, target in (
            ("ours / baseline", "engine", "baseline", "target <= 1.5"),
            ("ours / SFML sprites", "engine", "sprites", "target < 1"),
            ("ours / SFML vertex array", "engine", "vertexarray", "target < 1"),
            ("ours, SDL excluded / SFML sprites", "engine-nosdl", "sprites", ""),
            ("ours, SDL excluded / SFML vertex array", "engine-nosdl", "vertexarray", "")):
        ir = rows[key(p, a)][0] / rows[key(p, b)][0]
        ta, tb = ns.get(key(p, a)), ns.get(key(p, b))
        ts = f"{ta / tb:6.2f}" if ta and tb else f"{'-':>6}"
        print(f"  {name:40} {ir:6.2f} {ts}  {target}")

table("SDL's software renderer", "",
      "(ours: SDL's queueing and software renderer counted; SFML: GL driver excluded;\n"
      " SFML's time includes Mesa's software GL in its draw calls)")
table("SDL's OpenGL renderer", "gl-",
      "(all: GL driver excluded from instructions; every time includes Mesa's software GL)")

# Function by function, where ours on OpenGL misses its targets.
e, b = rows["gl-engine"][0], rows["gl-baseline"][0]
loses = [k for k in ("sprites", "vertexarray") if e >= rows[k][0]]
if e > 1.5 * b or loses:
    why = []
    if e > 1.5 * b:
        why.append(f"ours / baseline {e / b:.2f} > 1.5")
    if loses:
        why.append("ours above SFML " + " and ".join(loses))
    print()
    print(f"OpenGL: {'; '.join(why)}. Counted self instructions per sprite, top functions:")
    ours, base = top(f"{out}/gl-engine.split"), top(f"{out}/gl-baseline.split")
    se, sb = sprites_of["gl-engine"], sprites_of["gl-baseline"]
    print(f"  {'ours':>7} {'base':>7}  function")
    names = [k for k in set(ours) | set(base)
             if max(ours.get(k, 0) / se, base.get(k, 0) / sb) >= 0.05]
    for name in sorted(names, key=lambda k: -max(ours.get(k, 0) / se, base.get(k, 0) / sb))[:25]:
        print(f"  {ours.get(name, 0) / se:7.1f} {base.get(name, 0) / sb:7.1f}  {name[:110]}")
    print(f"  {e:7.1f} {b:7.1f}  total counted")
    for k in loses:
        print(f"SFML {k}, top functions:")
        fs = top(f"{out}/{k}.split")
        for name, cost in sorted(fs.items(), key=lambda kv: -kv[1])[:10]:
            if cost / sprites_of[k] >= 0.05:
                print(f"  {cost / sprites_of[k]:7.1f}  {name[:110]}")
EOF

echo "Profiles and per-function lists: $OUT"
