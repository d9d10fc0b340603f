# SDL2, SDL2_image, SDL2_mixer and libmodplug as scripts/web-deps.sh built them for WebAssembly.
include(deps/built_sdl.cmake)
import_built_sdl(MARSH_WALTZ_WEB_DEPS scripts/web-deps.sh)

# The whole edition is built for size, and the fatal path throws: Debian's emcc would otherwise
# compile with -fignore-exceptions.
set(MARSH_WALTZ_WEB_FLAGS -Oz -flto -fexceptions)
add_compile_options(${MARSH_WALTZ_WEB_FLAGS})
add_link_options(${MARSH_WALTZ_WEB_FLAGS})
