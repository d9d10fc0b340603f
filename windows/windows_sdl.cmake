# SDL2, SDL2_image and SDL2_mixer as scripts/windows-deps.sh built them for Windows, static, under
# the target name the core links against on the desktop too.
set(MARSH_WALTZ_WINDOWS_DEPS "" CACHE PATH "Prefix of the Windows libraries (scripts/windows-deps.sh)")
if(NOT EXISTS "${MARSH_WALTZ_WINDOWS_DEPS}/.complete")
    message(FATAL_ERROR "MARSH_WALTZ_WINDOWS_DEPS must name a prefix built by "
                        "scripts/windows-deps.sh; build through scripts/windows.sh, which passes it.")
endif()

add_library(PkgConfig::SDL INTERFACE IMPORTED)
# Each library before those it calls, then the Windows system libraries SDL calls.
target_link_libraries(PkgConfig::SDL INTERFACE
    "${MARSH_WALTZ_WINDOWS_DEPS}/lib/libSDL2_mixer.a"
    "${MARSH_WALTZ_WINDOWS_DEPS}/lib/libmodplug.a"
    "${MARSH_WALTZ_WINDOWS_DEPS}/lib/libSDL2_image.a"
    "${MARSH_WALTZ_WINDOWS_DEPS}/lib/libpng16.a"
    "${MARSH_WALTZ_WINDOWS_DEPS}/lib/libz.a"
    "${MARSH_WALTZ_WINDOWS_DEPS}/lib/libSDL2.a"
    m kernel32 user32 gdi32 winmm imm32 ole32 oleaut32 version uuid advapi32 setupapi shell32
    dinput8)
target_include_directories(PkgConfig::SDL SYSTEM INTERFACE
    "${MARSH_WALTZ_WINDOWS_DEPS}/include/SDL2")
