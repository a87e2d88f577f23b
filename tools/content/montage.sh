#!/usr/bin/env bash
# Lays out every frame of every generated image on the darkest palette's background, one sheet
# per image and scale, with the frame numbers under the frames.
# Usage: montage.sh <data root, e.g. build/bin> [output folder, default ./content-montage]
set -euo pipefail

data=${1:?usage: montage.sh <data root> [output folder]}
out=${2:-content-montage}
here=$(cd "$(dirname "$0")" && pwd)
table="$here/../../content/graphics/images.json"
command -v montage >/dev/null || { echo "montage.sh: needs montage (Debian imagemagick)" >&2; exit 1; }
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
[ -f "$font" ] || font=$(fc-match -f '%{file}' sans)

# One line per image and scale: scale, file, frame width, frame height, frames, columns.
python3 - "$table" <<'PY' |
import json, sys
for e in json.load(open(sys.argv[1]))["images"]:
    for s in ("1", "1.17", "2"):
        if "frame" in e:
            fw, fh = e["frame"][s]
            print(s, e["file"], fw, fh, e["frames"], e["columns"])
        else:
            f = {"1": 0.5, "1.17": 0.585, "2": 1.0}[s]
            print(s, e["file"], int(e["size"][0] * f + 0.5), int(e["size"][1] * f + 0.5), 1, 1)
PY
while read -r scale file fw fh frames cols; do
  src="$data/graphics/$scale/$file"
  [ -f "$src" ] || { echo "montage.sh: missing $src" >&2; exit 1; }
  mkdir -p "$out/$scale"
  args=()
  for ((i = 0; i < frames; i++)); do
    args+=(-label "$i" "${src}[${fw}x${fh}+$(( (i % cols) * fw ))+$(( (i / cols) * fh ))]")
  done
  tile=$(( frames < 7 ? frames : 7 ))
  montage -background '#371536' -fill '#FFD4FA' -font "$font" -pointsize 12 "${args[@]}" \
          -tile "${tile}x" -geometry +6+6 "$out/$scale/${file}"
done
echo "montage.sh: sheets written to $out/<scale>/"
