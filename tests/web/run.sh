#!/usr/bin/env bash
# The web edition's checks: installs what is missing (emscripten, Chromium, Firefox ESR with
# PulseAudio and Xvfb, the pinned npm packages), builds the site, runs every browser test file in
# headless Chromium and again in Firefox, then a short benchmark.
set -euo pipefail
cd "$(dirname "$0")/../.."

bash scripts/web-deps.sh --test >/dev/null
# Firefox runs in a window on a private Xvfb (headless it has no WebGL here) with a silent
# PulseAudio sink (without a sound device its AudioContext stays suspended); Mesa draws its WebGL.
packages=(firefox-esr pulseaudio xvfb libgl1-mesa-dri)
missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
if ((${#missing[@]} > 0)); then
    sudo=()
    [[ $(id -u) -ne 0 ]] && sudo=(sudo)
    echo "Installing: ${missing[*]}"
    apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=900)
    "${apt[@]}" update
    "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
fi
bash scripts/web.sh --build-only
# puppeteer-core drives Debian's browsers and never downloads one; this makes sure of it.
export PUPPETEER_SKIP_DOWNLOAD=1
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
for engine in chromium firefox; do
    echo "Browser tests in $engine"
    MARSH_WALTZ_BROWSER=$engine node --test --test-concurrency=1 --test-reporter=spec \
        tests/web/*.test.mjs
done
bash scripts/web-bench.sh --quick
