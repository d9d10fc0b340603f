# Tripwires: three files of the browser edition lean on private parts of emscripten and of SDL, and
# were checked against one version of each. Another version stops the build, naming what to re-check
# before the versions here are moved on. (The pinned sources are in deps/sources.sha256; these say
# what the files below were read against, which is why they are spelt apart.)
set(MARSH_WALTZ_CHECKED_EMSCRIPTEN 3.1.6)
set(MARSH_WALTZ_CHECKED_SDL 2.26.5)

if(NOT EMSCRIPTEN_VERSION VERSION_EQUAL MARSH_WALTZ_CHECKED_EMSCRIPTEN)
    message(FATAL_ERROR
        "emcc is ${EMSCRIPTEN_VERSION}; the browser edition was checked against emscripten "
        "${MARSH_WALTZ_CHECKED_EMSCRIPTEN} only. Before building with another, re-check against its "
        "src/library_webgl.js and src/library.js:\n"
        "  web/gl-objects.js: GL.getNewId, GL.deleteContext, the object tables and GL's postset\n"
        "  web/audio-resume.js: $autoResumeAudioContext, which it replaces\n"
        "  web/CMakeLists.txt: the library functions SDL calls ($autoResumeAudioContext, $dynCall)\n"
        "then set MARSH_WALTZ_CHECKED_EMSCRIPTEN in web/checked_versions.cmake.")
endif()

file(STRINGS "${MARSH_WALTZ_WEB_DEPS}/include/SDL2/SDL_version.h" sdlVersionLines
    REGEX "^#define SDL_(MAJOR_VERSION|MINOR_VERSION|PATCHLEVEL) +[0-9]+")
string(REGEX REPLACE "[^;]* ([0-9]+);[^;]* ([0-9]+);[^;]* ([0-9]+)" "\\1.\\2.\\3" sdlVersion
    "${sdlVersionLines}")
if(NOT sdlVersion VERSION_EQUAL MARSH_WALTZ_CHECKED_SDL)
    message(FATAL_ERROR
        "SDL in ${MARSH_WALTZ_WEB_DEPS} is ${sdlVersion}; the browser edition was checked against "
        "SDL ${MARSH_WALTZ_CHECKED_SDL} only. Before building with another, re-check against its "
        "src/video/emscripten and src/render/opengles2 and src/audio/emscripten:\n"
        "  web/page/page.js: the WebGL context attributes SDL's renderer asks for, and the "
        "extensions it switches on\n"
        "  web/gl-objects.js: the shader SDL compiles twice and deletes once\n"
        "  web/audio-resume.js: SDL's call of $autoResumeAudioContext on each AudioContext\n"
        "then set MARSH_WALTZ_CHECKED_SDL in web/checked_versions.cmake.")
endif()
