# Warnings every target of ours builds with.
add_library(filemd5_warnings INTERFACE)
if(MSVC)
  target_compile_options(filemd5_warnings INTERFACE /W4)
else()
  target_compile_options(filemd5_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wno-sign-conversion)
endif()
