# marsh-waltz.scr: included by windows/CMakeLists.txt, whose icon and manifest it carries too. A
# screensaver is a GUI program named .scr; Windows lists it by its first string resource.
configure_file(${CMAKE_CURRENT_LIST_DIR}/marsh-waltz-scr.rc.in
    "${CMAKE_CURRENT_BINARY_DIR}/marsh-waltz-scr.rc" @ONLY)
set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/marsh-waltz-scr.rc" PROPERTIES
    OBJECT_DEPENDS "${ICON_FILE};${MANIFEST_FILE}")
add_executable(marsh-waltz-scr WIN32
    ${CMAKE_CURRENT_LIST_DIR}/scr_main.cpp ${CMAKE_CURRENT_LIST_DIR}/pass_clock.cpp
    windows_shell.cpp "${CMAKE_CURRENT_BINARY_DIR}/marsh-waltz-scr.rc")
set_target_properties(marsh-waltz-scr PROPERTIES OUTPUT_NAME marsh-waltz SUFFIX .scr)
target_include_directories(marsh-waltz-scr PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(marsh-waltz-scr PRIVATE marsh_waltz_core marsh_waltz_saver_options)
target_compile_options(marsh-waltz-scr PRIVATE ${MARSH_WALTZ_WARNINGS})
target_link_options(marsh-waltz-scr PRIVATE -static -s -Wl,--no-insert-timestamp)
