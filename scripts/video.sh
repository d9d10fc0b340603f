#!/usr/bin/env bash
# Renders the intro as a video: installs what is missing (Debian's ffmpeg among it), builds the
# video edition, renders, and says where the file is and what it holds.
# Usage: scripts/video.sh [--seconds N] [--lossless] [--preview] [--output FILE] [--also-2160p FILE]
#   default        build-video/marsh-waltz-1080p60.mp4: the greeting's first pass, then a fade
#   --seconds N    only the first N seconds
#   --lossless     FFV1 and FLAC in Matroska (build-video/marsh-waltz-1080p60.mkv), for archiving
#   --preview      docs/preview.webp, the README's animated picture
#   --output FILE  elsewhere
#   --also-2160p FILE  also the same frames doubled to 3840 x 2160 (MP4), from the same run
set -euo pipefail
here=$(pwd)
cd "$(dirname "$0")/.."

seconds=() lossless=() preview=false output="" doubled=()
while (($# > 0)); do
    case "$1" in
    --seconds) seconds=(--seconds "$2") && shift 2 ;;
    --lossless) lossless=(--lossless) && shift ;;
    --preview) preview=true && shift ;;
    --output) output=$2 && shift 2 ;;
    --also-2160p) doubled=(--also-2160p "$([[ $2 == /* ]] && echo "$2" || echo "$here/$2")") &&
        shift 2 ;;
    *) sed -n '2,10p' "$0" >&2 && exit 1 ;;
    esac
done
# A relative --output is meant from where the script was started.
[[ -n "$output" && "$output" != /* ]] && output="$here/$output"

bash scripts/install-deps.sh
command -v ffmpeg >/dev/null || bash scripts/install-deps.sh --video
cmake -S . -B build-video -DCMAKE_BUILD_TYPE=Release -DMARSH_WALTZ_TESTS=OFF >/dev/null
cmake --build build-video -j"$(nproc)" --target marsh-waltz-video

if $preview; then
    # A few seconds with the greeting well on screen, twice the plovers' 144-pass cycle, at half
    # size and 30 frames a second; the last 0.6 s dissolve into the first, so it loops without a
    # jump. Rendered losslessly first, then made into an animated WebP.
    first=600 length=288 blend=36
    master=build-video/preview-master.mkv
    build-video/video/marsh-waltz-video --lossless --output "$master" \
        --seconds "$(awk "BEGIN { print ($first + $length + $blend) / 60 }")"
    output=${output:-docs/preview.webp}
    half=$((blend / 2))
    ffmpeg -hide_banner -loglevel error -y -i "$master" -an -filter_complex "\
[0:v]trim=start_frame=$first:end_frame=$((first + length + blend)),setpts=PTS-STARTPTS,\
fps=30,scale=960:540:flags=area,split[a][b];\
[a]trim=start_frame=$half,setpts=PTS-STARTPTS[body];\
[b]trim=end_frame=$half,setpts=PTS-STARTPTS[head];\
[body][head]xfade=transition=fade:duration=$(awk "BEGIN { print $half / 30 }"):\
offset=$(awk "BEGIN { print ($length / 2 - $half) / 30 }"),format=yuv420p" \
        -c:v libwebp_anim -lossless 0 -quality 70 -compression_level 6 -loop 0 "$output"
    rm -f "$master"
    echo "preview: $output, $(stat -c %s "$output") bytes"
    exit 0
fi

if [[ -z "$output" ]]; then
    output=build-video/marsh-waltz-1080p60.mp4
    [[ ${#lossless[@]} -gt 0 ]] && output=build-video/marsh-waltz-1080p60.mkv
fi
build-video/video/marsh-waltz-video "${seconds[@]}" "${lossless[@]}" --output "$output" \
    "${doubled[@]}"
echo "video: $output, $(stat -c %s "$output") bytes"
((${#doubled[@]} == 0)) || echo "video: ${doubled[1]}, $(stat -c %s "${doubled[1]}") bytes"
ffprobe -v error -show_entries \
    stream=codec_name,profile,width,height,pix_fmt,r_frame_rate,sample_rate,channels:format=duration,bit_rate \
    -of compact=p=0 "$output"
