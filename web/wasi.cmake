# The WebAssembly toolchain: clang for wasm32-wasi with Debian's wasi-libc
# and libc++ for wasm32, the clang found by wasm_clang.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/wasm_clang.cmake)
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER ${SFX_WASM_CC})
set(CMAKE_CXX_COMPILER ${SFX_WASM_CXX})
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# Archives of LLVM bitcode, for link-time optimisation across the libraries.
set(CMAKE_AR ${SFX_WASM_AR} CACHE FILEPATH "llvm-ar for wasm32")
set(CMAKE_RANLIB ${SFX_WASM_RANLIB} CACHE FILEPATH "llvm-ranlib for wasm32")
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
