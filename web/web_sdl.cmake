# SDL2, SDL2_image, SDL2_mixer and libmodplug as scripts/web-deps.sh built them for WebAssembly,
# under the target name the core links against on the desktop too.
set(MARSH_WALTZ_WEB_DEPS "" CACHE PATH "Prefix of the WebAssembly libraries (scripts/web-deps.sh)")
if(NOT EXISTS "${MARSH_WALTZ_WEB_DEPS}/.complete")
    message(FATAL_ERROR "MARSH_WALTZ_WEB_DEPS must name a prefix built by scripts/web-deps.sh; "
                        "build through scripts/web.sh, which passes it.")
endif()

add_library(PkgConfig::SDL INTERFACE IMPORTED)
# Each library before those it calls.
target_link_libraries(PkgConfig::SDL INTERFACE
    "${MARSH_WALTZ_WEB_DEPS}/lib/libSDL2_mixer.a"
    "${MARSH_WALTZ_WEB_DEPS}/lib/libmodplug.a"
    "${MARSH_WALTZ_WEB_DEPS}/lib/libSDL2_image.a"
    "${MARSH_WALTZ_WEB_DEPS}/lib/libpng16.a"
    "${MARSH_WALTZ_WEB_DEPS}/lib/libz.a"
    "${MARSH_WALTZ_WEB_DEPS}/lib/libSDL2.a")
target_include_directories(PkgConfig::SDL SYSTEM INTERFACE "${MARSH_WALTZ_WEB_DEPS}/include/SDL2")

# The whole edition is built for size, and the fatal path throws: Debian's emcc would otherwise
# compile with -fignore-exceptions.
set(MARSH_WALTZ_WEB_FLAGS -Oz -flto -fexceptions)
add_compile_options(${MARSH_WALTZ_WEB_FLAGS})
add_link_options(${MARSH_WALTZ_WEB_FLAGS})
