# Cross-building for 32-bit Windows (i686): MinGW-w64.cmake for that processor.
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW-w64.cmake)
