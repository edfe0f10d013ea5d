# FILEMD5_SANITIZE=address,undefined or thread instruments every target of the build.
if(FILEMD5_SANITIZE)
  set(_san_flags -fsanitize=${FILEMD5_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_compile_options(${_san_flags})
  add_link_options(${_san_flags})
endif()
