# The core's sources: the one list that the DOS program
# (src/platform/dos16/CMakeLists.txt) and the freestanding check
# (scripts/check_freestanding.sh, through CTest) are built from, and the
# host's (the library sfxcore in CMakeLists.txt, the web page) with the fast
# forms in place of the plain ones.
file(GLOB SFX_CORE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/driver/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/archive/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decode/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/autorun/*.cpp)

# The fast forms: host builds only. The DOS program and the freestanding
# check have the plain forms alone. The decoder's fast forms stand beside
# its plain ones; the CRC's defines the same functions as its plain form,
# which host builds leave out.
set(SFX_CORE_FAST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/decode/AdaptiveHuffmanFast.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decode/WindowDecoderFast.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output/Crc16Fast.cpp)
list(REMOVE_ITEM SFX_CORE_SOURCES ${SFX_CORE_FAST_SOURCES})
set(SFX_CORE_PLAIN_ONLY_SOURCES ${CMAKE_CURRENT_LIST_DIR}/output/Crc16.cpp)

# What host builds (the library sfxcore, the web page) compile of the core.
set(SFX_CORE_HOST_SOURCES ${SFX_CORE_SOURCES} ${SFX_CORE_FAST_SOURCES})
list(REMOVE_ITEM SFX_CORE_HOST_SOURCES ${SFX_CORE_PLAIN_ONLY_SOURCES})
