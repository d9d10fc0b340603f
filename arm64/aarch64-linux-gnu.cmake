# Cross-building for 64-bit ARM Linux with Debian's multiarch: the aarch64 compilers, and the arm64
# libraries installed beside the build machine's own under /usr/lib/aarch64-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# Its pkg-config reads the arm64 .pc files only.
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config)

# Programs from the build machine; headers, libraries and packages never from its own
# architecture's folders, so a missing arm64 library fails here instead of linking the wrong one.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu /usr/include/x86_64-linux-gnu)

# What runs during the build (the icon maker, the tests' discovery) and under ctest runs through
# qemu. It finds the arm64 loader and libraries where multiarch put them, so it needs no -L.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
