# Cross-building for 64-bit Windows (x86-64): MinGW-w64.cmake for that processor.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW-w64.cmake)
