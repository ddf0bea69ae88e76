# Toolchain for the page's web module: clang 14 for wasm32-wasi against the Debian WASI packages
# (wasi-libc, libc++-14-dev-wasm32, libc++abi-14-dev-wasm32, libclang-rt-14-dev-wasm32), whose
# headers and libraries live under /usr. No exceptions: nothing in code that runs in the page
# throws. 128-bit SIMD (Node 16.4+, every current browser engine) carries the FFT's four-lane
# vectors; it has no fused multiply-add, so results stay those of the plain operations.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_SYSROOT /usr)

set(CMAKE_C_FLAGS_INIT "-fno-exceptions -msimd128")
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions -msimd128")
# wasm-ld's default stack is 64 KiB and overflows into static data without a trap.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-z,stack-size=1048576")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
