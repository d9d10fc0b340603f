# What the Windows and arm64 test projects share: each is a build-machine program, built on its own
# so that edition's build stays as it is, that runs the edition's intro on an X server through the
# screen suite every edition shares, over the test helpers of test_support.cmake.
# Included after the project's project().
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(MARSH_WALTZ_WARNINGS -Wall -Wextra -Wpedantic -Werror)

find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL REQUIRED IMPORTED_TARGET sdl2 SDL2_image)
find_package(X11 REQUIRED)
find_package(GTest REQUIRED)

get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
include(${CMAKE_CURRENT_LIST_DIR}/test_support.cmake)

# A test program of `sources` and the screen suite, starting `intro` (the edition's program); it
# instantiates the suite.
function(add_screen_test name intro)
    add_test_support(${intro} ${root}/resources)
    add_executable(${name} ${ARGN} ${MARSH_WALTZ_SCREEN_SUITE})
    target_link_libraries(${name} PRIVATE screen_test_support damaged_resources GTest::gtest_main)
    target_compile_options(${name} PRIVATE ${MARSH_WALTZ_WARNINGS})
    # CMake's compile database, for clang-tidy in the edition's test stage (scripts/clang-tidy.sh).
    set_target_properties(${name} PROPERTIES EXPORT_COMPILE_COMMANDS ON)
endfunction()
