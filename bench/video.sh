#!/usr/bin/env bash
# The video edition's speed: the whole renderer (passes drawn, read back, piped, encoded) against
# the encoder alone on the same frames, read from memory. A figure, not a test.
# Usage: bench/video.sh [SECONDS]   (default 5; the raw frames take 500 MB a second in
#                                            /dev/shm)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}

bash scripts/install-deps.sh
command -v ffmpeg >/dev/null || bash scripts/install-deps.sh --video
cmake -S . -B build-video -DCMAKE_BUILD_TYPE=Release -DMARSH_WALTZ_TESTS=OFF >/dev/null
cmake --build build-video -j"$(nproc)" --target marsh-waltz-video >/dev/null
video=build-video/video/marsh-waltz-video

work=$(mktemp -d /dev/shm/marsh-waltz-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
start=$(now)
"$video" --seconds "$seconds" --output "$work/video.mp4" 2>/dev/null
whole=$(awk "BEGIN { print $(now) - $start }")
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of csv=p=0 "$work/video.mp4")

# The same frames and sound, raw, for the encoder alone.
"$video" --seconds "$seconds" --lossless --output "$work/master.mkv" 2>/dev/null
"$video" --seconds "$seconds" --sound-only --output "$work/sound.raw" 2>/dev/null
ffmpeg -v error -i "$work/master.mkv" -f rawvideo -pix_fmt bgr0 "$work/frames.raw"
rm "$work/master.mkv"
mapfile -t encoding < <("$video" --encoder-arguments)
start=$(now)
ffmpeg -hide_banner -nostdin -nostats -loglevel error -y \
    -f rawvideo -pixel_format bgr0 -video_size 1920x1080 -framerate 60 -i "$work/frames.raw" \
    -f s16le -sample_rate 22050 -channels 2 -i "$work/sound.raw" -map 0:v:0 -map 1:a:0 \
    "${encoding[@]}" "$work/alone.mp4"
alone=$(awk "BEGIN { print $(now) - $start }")

awk -v n="$frames" -v t="$whole" -v a="$alone" 'BEGIN {
    printf "video: %d frames in %.1f s, %.1f frames/s; encoder alone on the same frames: %.1f frames/s\n",
        n, t, n / t, n / a }'
# Figures taken beside other work say little without it.
echo "load average while measuring: $(cut -d ' ' -f 1-3 /proc/loadavg) on $(nproc) cores"
