# Cross-building for arm64 with Debian's cross compiler and the arm64 libraries
# installed beside the amd64 ones (multiarch). Qt's tools (moc, rcc) are the
# host's; test programs are listed and run through qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
# EARSIGHT_CROSS_PKG_CONFIG: scripts/cross-build.sh's pkg-config files for the
# arm64 libraries whose -dev packages cannot be installed beside the native ones.
set(ENV{PKG_CONFIG_LIBDIR} $ENV{EARSIGHT_CROSS_PKG_CONFIG}:/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
