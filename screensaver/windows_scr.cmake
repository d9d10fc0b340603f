# marsh-waltz.scr, beside marsh-waltz.exe, with the same icon and manifest (the Windows edition
# makes them, windows/CMakeLists.txt) and the Windows shell it links. A screensaver is a GUI
# program named .scr; Windows lists it by its first string resource.
get_target_property(ICON_FILE marsh-waltz-windows-resources ICON_FILE)
get_target_property(MANIFEST_FILE marsh-waltz-windows-resources MANIFEST_FILE)
configure_file(marsh-waltz-scr.rc.in "${CMAKE_CURRENT_BINARY_DIR}/marsh-waltz-scr.rc" @ONLY)
set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/marsh-waltz-scr.rc" PROPERTIES
    OBJECT_DEPENDS "${ICON_FILE};${MANIFEST_FILE}")
add_executable(marsh-waltz-scr WIN32 scr_main.cpp pass_clock.cpp
    "${CMAKE_CURRENT_BINARY_DIR}/marsh-waltz-scr.rc")
set_target_properties(marsh-waltz-scr PROPERTIES OUTPUT_NAME marsh-waltz SUFFIX .scr)
add_dependencies(marsh-waltz-scr marsh-waltz-windows-resources)
target_link_libraries(marsh-waltz-scr PRIVATE marsh_waltz_windows_shell marsh_waltz_saver_options)
target_compile_options(marsh-waltz-scr PRIVATE ${MARSH_WALTZ_WARNINGS})
