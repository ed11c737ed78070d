# Finds the clang that builds the page, for web/Page.cmake and the toolchain
# file web/wasi.cmake alike: SFX_WASM_CXX, a clang++ that targets
# wasm32-wasi (the plain name first, then the versioned names of Debian's
# packages, newest first; or the path given in SFX_WASM_CXX), and beside it,
# of the same version, SFX_WASM_CC, SFX_WASM_LD (wasm-ld), SFX_WASM_AR,
# SFX_WASM_RANLIB and SFX_WASM_BUILTINS, its compiler runtime for wasm32.
# Whatever is not found is left NOTFOUND.
set(_sfx_wasm_names clang++)
foreach(version RANGE 30 14 -1)
  list(APPEND _sfx_wasm_names clang++-${version})
endforeach()
find_program(SFX_WASM_CXX NAMES ${_sfx_wasm_names}
  DOC "clang++ for the page in the browser (wasm32-wasi)")

set(_sfx_wasm_suffix "")
if(SFX_WASM_CXX)
  get_filename_component(_sfx_wasm_name ${SFX_WASM_CXX} NAME)
  string(REGEX MATCH "-[0-9]+$" _sfx_wasm_suffix "${_sfx_wasm_name}")
  get_filename_component(_sfx_wasm_dir ${SFX_WASM_CXX} DIRECTORY)
endif()
find_program(SFX_WASM_CC NAMES clang${_sfx_wasm_suffix}
  HINTS ${_sfx_wasm_dir} DOC "clang for the page in the browser")
foreach(tool LD:wasm-ld AR:llvm-ar RANLIB:llvm-ranlib)
  string(REPLACE ":" ";" tool ${tool})
  list(GET tool 0 var)
  list(GET tool 1 name)
  find_program(SFX_WASM_${var} NAMES ${name}${_sfx_wasm_suffix} ${name}
    HINTS ${_sfx_wasm_dir})
endforeach()

if(SFX_WASM_CXX AND NOT SFX_WASM_BUILTINS)
  execute_process(
    COMMAND ${SFX_WASM_CXX} --target=wasm32-wasi -print-libgcc-file-name
    OUTPUT_VARIABLE _sfx_wasm_builtins OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _sfx_wasm_result ERROR_QUIET)
  if(_sfx_wasm_result EQUAL 0 AND EXISTS "${_sfx_wasm_builtins}")
    set(SFX_WASM_BUILTINS ${_sfx_wasm_builtins} CACHE FILEPATH
      "The compiler runtime of SFX_WASM_CXX for wasm32-wasi")
  endif()
endif()
if(NOT SFX_WASM_BUILTINS)
  set(SFX_WASM_BUILTINS SFX_WASM_BUILTINS-NOTFOUND)
endif()
