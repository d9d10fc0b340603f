# SDL2, SDL2_image and SDL2_mixer (with libmodplug, libpng and zlib) as scripts/sdl-libraries.sh
# builds them, static, into a prefix for a cross toolchain, under the target name the core links
# against on the desktop too. `variable` is the cache entry that names the prefix, `script` the
# script that builds it and passes it; what follows are the system libraries SDL calls there.
function(import_built_sdl variable script)
    set(${variable} "" CACHE PATH "Prefix of the libraries (${script})")
    set(prefix "${${variable}}")
    if(NOT EXISTS "${prefix}/.complete")
        message(FATAL_ERROR "${variable} must name a prefix built by ${script}; build through "
                            "the edition's own script, which passes it.")
    endif()
    add_library(PkgConfig::SDL INTERFACE IMPORTED)
    # Each library before those it calls.
    target_link_libraries(PkgConfig::SDL INTERFACE
        "${prefix}/lib/libSDL2_mixer.a"
        "${prefix}/lib/libmodplug.a"
        "${prefix}/lib/libSDL2_image.a"
        "${prefix}/lib/libpng16.a"
        "${prefix}/lib/libz.a"
        "${prefix}/lib/libSDL2.a"
        ${ARGN})
    target_include_directories(PkgConfig::SDL SYSTEM INTERFACE "${prefix}/include/SDL2")
endfunction()
