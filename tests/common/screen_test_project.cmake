# What the Windows and arm64 test projects share: each is a build-machine program, built on its own
# so that edition's build stays as it is, that runs the edition's intro on an X server through the
# screen suite every edition shares (running_intro.cpp on screen_test.cpp) and the desktop system
# tests' helpers.
# Included after the project's project().
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL REQUIRED IMPORTED_TARGET sdl2 SDL2_image)
find_package(X11 REQUIRED)
find_package(GTest REQUIRED)

get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(common ${root}/tests/common)
set(system ${root}/tests/system)

# A test program of `sources`, the screen suite and the helpers that start the intro, wait for its
# scene, read the screen and the fatal report; the project names the intro to start (INTRO_BINARY)
# and instantiates the suite.
function(add_screen_test name)
    add_executable(${name} ${ARGN} ${common}/running_intro.cpp ${common}/screen_test.cpp
        ${common}/pointer_shown.cpp ${common}/temporary_folder.cpp
        ${system}/fatal_report.cpp ${system}/intro_process.cpp ${system}/scene_check.cpp
        ${system}/x_display.cpp)
    target_include_directories(${name} PRIVATE ${common} ${system})
    target_compile_definitions(${name} PRIVATE RESOURCES_DIR="${root}/resources")
    target_link_libraries(${name} PRIVATE PkgConfig::SDL X11::X11 X11::Xfixes GTest::gtest_main)
    target_compile_options(${name} PRIVATE -Wall -Wextra -Wpedantic -Werror)
    # CMake's compile database, for clang-tidy in the edition's test stage (scripts/clang-tidy.sh).
    set_target_properties(${name} PROPERTIES EXPORT_COMPILE_COMMANDS ON)
endfunction()
