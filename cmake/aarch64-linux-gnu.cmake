# Cross build for 64-bit ARM Linux with Debian's cross compilers and the arm64 libraries
# installed beside the amd64 ones (scripts/install-deps.sh --arm64):
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# Test programs run under qemu; ctest and GoogleTest's test discovery go through it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "")

# The arm64 libraries live in multiarch folders under /usr; headers and CMake packages
# that are not per-architecture (GoogleTest's, CLI11's) are found from / as well.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# With the arm64 C library installed, qemu finds the loader and libraries in the usual
# multiarch places of /.
find_program(TESSARO_QEMU_AARCH64 qemu-aarch64-static)
if(TESSARO_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSARO_QEMU_AARCH64} -L /)
endif()
