# SDL2, SDL2_image and SDL2_mixer as scripts/windows-deps.sh built them for Windows, static, with
# the Windows system libraries SDL calls.
include(deps/built_sdl.cmake)
import_built_sdl(MARSH_WALTZ_WINDOWS_DEPS scripts/windows-deps.sh
    m kernel32 user32 gdi32 winmm imm32 ole32 oleaut32 version uuid advapi32 setupapi shell32
    dinput8)
