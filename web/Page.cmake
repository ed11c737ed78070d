# The page in the browser, built into web/ of the build tree: the WebAssembly
# module by its own CMake project (web/CMakeLists.txt, with the toolchain in
# web/wasi.cmake), then the static files around it (web/assemble.mjs). Built
# whenever the toolchain and the page's npm packages are there;
# scripts/setup.sh installs both.
set(SFX_PAGE_DIR ${CMAKE_BINARY_DIR}/web)
include(${CMAKE_SOURCE_DIR}/web/wasm_clang.cmake)
find_program(SFX_NODE node)
set(SFX_WEB_MISSING "")
foreach(need SFX_WASM_CXX SFX_WASM_CC SFX_WASM_LD SFX_WASM_AR SFX_WASM_RANLIB
        SFX_WASM_BUILTINS SFX_NODE)
  if(NOT ${need})
    list(APPEND SFX_WEB_MISSING "${need}")
  endif()
endforeach()
foreach(need /usr/lib/wasm32-wasi/libc.a /usr/lib/wasm32-wasi/libc++.a
        ${CMAKE_SOURCE_DIR}/web/node_modules/fflate/umd/index.js)
  if(NOT EXISTS "${need}")
    list(APPEND SFX_WEB_MISSING "${need}")
  endif()
endforeach()

if(SFX_WEB_MISSING)
  message(STATUS "The page in the browser is not built: missing ${SFX_WEB_MISSING} "
                 "(scripts/setup.sh installs them)")
  set(SFX_WEB_BUILT OFF)
  return()
endif()
set(SFX_WEB_BUILT ON)

include(ExternalProject)
ExternalProject_Add(sfxweb_module
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/web
  BINARY_DIR ${CMAKE_BINARY_DIR}/web-module
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/web/wasi.cmake
             -DSFX_WASM_CXX=${SFX_WASM_CXX}
             -DCMAKE_BUILD_TYPE=Release
             -DSFX_SOURCE_DIR=${CMAKE_SOURCE_DIR}
             -DSFX_CHARSET_TABLES_DIR=${SFX_CHARSET_TABLES_DIR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  DEPENDS charset_tables)

file(GLOB SFX_PAGE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/page/*)
add_custom_target(sfxweb ALL
  COMMAND ${SFX_NODE} ${CMAKE_SOURCE_DIR}/web/assemble.mjs
          ${CMAKE_BINARY_DIR}/web-module/sfx.wasm ${SFX_PAGE_DIR}
  DEPENDS ${SFX_PAGE_SOURCES} ${CMAKE_SOURCE_DIR}/web/assemble.mjs
  COMMENT "The page in the browser: ${SFX_PAGE_DIR}/index.html")
add_dependencies(sfxweb sfxweb_module)

if(SFX_TESTS)
  add_test(NAME web_page
    COMMAND ${SFX_NODE} ${CMAKE_SOURCE_DIR}/tests/web/page_test.mjs
            --tool $<TARGET_FILE:sfxtool> --page ${SFX_PAGE_DIR}
            --work ${CMAKE_BINARY_DIR}/web_test)
  set_tests_properties(web_page PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
endif()
