# The core's sources: the one list that the library sfxcore (CMakeLists.txt),
# the DOS program (src/platform/dos16/CMakeLists.txt) and the freestanding
# check (scripts/check_freestanding.sh, through CTest) are built from.
file(GLOB SFX_CORE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/driver/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/archive/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decode/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/autorun/*.cpp)
