# Cross-compiles for Linux on another processor with Debian's cross
# toolchain for it (g++-<processor>-linux-gnu); the preset names the
# processor in LISTERS_CROSS_PROCESSOR: aarch64, riscv64 or s390x. The
# programs are linked fully statically, so they run under qemu-user and on
# any Linux distribution of that processor alike.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LISTERS_CROSS_PROCESSOR)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${LISTERS_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${LISTERS_CROSS_PROCESSOR}-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER ${LISTERS_CROSS_PROCESSOR}-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${LISTERS_CROSS_PROCESSOR}-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
