# The helpers every test program of the intro's links, in one recipe for this build and for the
# Windows and arm64 editions' own test projects (screen_test_project.cmake):
#   temporary_folder     a scratch folder for a test
#   damaged_resources    the damaged-resource cases every edition is tested with
#   child_process        the one way to run another program, within a bound
#   screen_test_support  the intro started as a child, its fatal report read, the X server (the
#                        tests' own or a private Xvfb with openbox), the screen read and checked,
#                        and the fixture of the tests that look at it
# and MARSH_WALTZ_SCREEN_SUITE, the screen suite's source (running_intro.cpp), which each screen
# test program compiles in: gtest's cases register themselves, which a library's unreferenced
# object would not do.
# add_test_support(INTRO RESOURCES): INTRO is the program the screen suite starts, RESOURCES the
# committed resources; the warnings are MARSH_WALTZ_WARNINGS.
set(MARSH_WALTZ_SCREEN_SUITE ${CMAKE_CURRENT_LIST_DIR}/running_intro.cpp)
function(add_test_support intro resources)
    set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})

    add_library(temporary_folder STATIC ${here}/temporary_folder.cpp)
    target_include_directories(temporary_folder PUBLIC ${here})

    add_library(damaged_resources STATIC ${here}/damaged_resources.cpp)
    target_include_directories(damaged_resources PUBLIC ${here})
    target_compile_definitions(damaged_resources PRIVATE
        DAMAGED_RESOURCES_TABLE="${here}/damaged-resources.tsv")

    add_library(child_process STATIC ${here}/child_process.cpp)
    target_include_directories(child_process PUBLIC ${here})
    target_link_libraries(child_process PUBLIC temporary_folder)

    add_library(screen_test_support STATIC ${here}/intro_process.cpp ${here}/fatal_report.cpp
        ${here}/scene_check.cpp ${here}/x_display.cpp ${here}/private_x_server.cpp
        ${here}/screen_test.cpp ${here}/pointer_shown.cpp)
    # The mixer's format, src/mix_format.hpp, for what a recording holds.
    target_include_directories(screen_test_support PUBLIC ${here} ${here}/../../src)
    target_compile_definitions(screen_test_support PUBLIC
        INTRO_BINARY="${intro}" RESOURCES_DIR="${resources}")
    target_link_libraries(screen_test_support PUBLIC child_process PkgConfig::SDL X11::X11
        X11::Xfixes GTest::gtest)

    foreach(library temporary_folder damaged_resources child_process screen_test_support)
        target_compile_options(${library} PRIVATE ${MARSH_WALTZ_WARNINGS})
    endforeach()
endfunction()
