# filemd5_version_note(target) attaches the version block of resources/version.cmake to an
# executable: on Windows as a VERSIONINFO resource (with the icon and the manifest), compiled
# by the resource compiler from resources/filemd5.rc.in; elsewhere as a source file that puts
# it in an ELF note (name "FILEMD5", type 1) of whatever links it. The note's descriptor is a list of
# records: key length and value length (16 bits each, little-endian), the key, the value,
# padding to 4 bytes. Keys are the version query paths:
#   "\"                                    16 bytes: file version MS, LS, product version MS, LS
#   "\VarFileInfo\Translation"             language and code page, 16 bits each
#   "\StringFileInfo\<lang><cp>\<Name>"    the string, zero-terminated
include(${PROJECT_SOURCE_DIR}/resources/version.cmake)

function(_fm_le out value bytes)
  set(r "")
  math(EXPR v "${value}")
  foreach(i RANGE 1 ${bytes})
    math(EXPR b "${v} & 255" OUTPUT_FORMAT HEXADECIMAL)
    list(APPEND r ${b})
    math(EXPR v "${v} >> 8")
  endforeach()
  set(${out} ${r} PARENT_SCOPE)
endfunction()

function(_fm_hex_bytes out text)
  string(HEX "${text}" hex)
  string(REGEX MATCHALL ".." pairs "${hex}")
  set(r "")
  foreach(p IN LISTS pairs)
    list(APPEND r "0x${p}")
  endforeach()
  set(${out} ${r} PARENT_SCOPE)
endfunction()

# Appends one record to the list named by listvar; value is a list of byte values.
function(_fm_record listvar key value)
  _fm_hex_bytes(kb "${key}")
  list(LENGTH kb klen)
  list(LENGTH value vlen)
  _fm_le(kl ${klen} 2)
  _fm_le(vl ${vlen} 2)
  set(r ${${listvar}} ${kl} ${vl} ${kb} ${value})
  math(EXPR pad "(4 - (${klen} + ${vlen}) % 4) % 4")
  if(pad GREATER 0)
    foreach(i RANGE 1 ${pad})
      list(APPEND r 0x00)
    endforeach()
  endif()
  set(${listvar} ${r} PARENT_SCOPE)
endfunction()

function(_fm_version_words out parts)
  list(GET parts 0 a)
  list(GET parts 1 b)
  list(GET parts 2 c)
  list(GET parts 3 d)
  _fm_le(ms "(${a} << 16) | ${b}" 4)
  _fm_le(ls "(${c} << 16) | ${d}" 4)
  set(${out} ${ms} ${ls} PARENT_SCOPE)
endfunction()

# The string table's name: language and code page as eight upper-case hex digits.
function(_fm_string_table_key out)
  math(EXPR key "(${FILEMD5_LANGUAGE} << 16) | ${FILEMD5_CODEPAGE}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${key}" 2 -1 key)
  string(TOUPPER "${key}" key)
  string(LENGTH "${key}" klen)
  while(klen LESS 8)
    set(key "0${key}")
    string(LENGTH "${key}" klen)
  endwhile()
  set(${out} ${key} PARENT_SCOPE)
endfunction()

# The resource script: strings in UTF-8 under code page 65001, which windres turns into the
# UTF-16 the version calls return.
function(_fm_version_resource target)
  string(REPLACE ";" "," FILEMD5_RC_FILEVERSION "${FILEMD5_FILE_VERSION}")
  string(REPLACE ";" "," FILEMD5_RC_PRODUCTVERSION "${FILEMD5_PRODUCT_VERSION}")
  _fm_string_table_key(FILEMD5_RC_BLOCK)
  set(FILEMD5_RC_STRINGS "")
  foreach(entry IN LISTS FILEMD5_VERSION_STRINGS)
    string(FIND "${entry}" "=" eq)
    string(SUBSTRING "${entry}" 0 ${eq} name)
    math(EXPR vstart "${eq} + 1")
    string(SUBSTRING "${entry}" ${vstart} -1 value)
    string(REPLACE "\"" "\"\"" value "${value}")
    string(APPEND FILEMD5_RC_STRINGS "      VALUE \"${name}\", \"${value}\"\n")
  endforeach()
  set(FILEMD5_RC_ICON ${PROJECT_SOURCE_DIR}/resources/filemd5.ico)
  set(FILEMD5_RC_MANIFEST ${PROJECT_SOURCE_DIR}/resources/filemd5.manifest)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/resources/filemd5.rc.in ${out} @ONLY)
  target_sources(${target} PRIVATE ${out})
  set_property(SOURCE ${out} APPEND PROPERTY OBJECT_DEPENDS
               ${FILEMD5_RC_ICON} ${FILEMD5_RC_MANIFEST} ${PROJECT_SOURCE_DIR}/resources/version.cmake)
endfunction()

function(filemd5_version_note target)
  if(WIN32)
    _fm_version_resource(${target})
    return()
  endif()
  set(bytes "")
  _fm_version_words(fv "${FILEMD5_FILE_VERSION}")
  _fm_version_words(pv "${FILEMD5_PRODUCT_VERSION}")
  _fm_record(bytes "\\" "${fv};${pv}")
  _fm_le(lang ${FILEMD5_LANGUAGE} 2)
  _fm_le(cp ${FILEMD5_CODEPAGE} 2)
  _fm_record(bytes "\\VarFileInfo\\Translation" "${lang};${cp}")
  _fm_string_table_key(key)
  foreach(entry IN LISTS FILEMD5_VERSION_STRINGS)
    string(FIND "${entry}" "=" eq)
    string(SUBSTRING "${entry}" 0 ${eq} name)
    math(EXPR vstart "${eq} + 1")
    string(SUBSTRING "${entry}" ${vstart} -1 value)
    _fm_hex_bytes(vb "${value}")
    list(APPEND vb 0x00)  # zero-terminated
    _fm_record(bytes "\\StringFileInfo\\${key}\\${name}" "${vb}")
  endforeach()
  list(LENGTH bytes descsz)
  list(JOIN bytes ", " byteText)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_note.cpp)
  file(WRITE ${out}.tmp "// Generated from resources/version.cmake: the program's version block as an ELF note.
__asm__(
    \".pushsection .note.filemd5.version, \\\"a\\\", @note\\n\"
    \".balign 4\\n\"
    \".long 8\\n\"
    \".long ${descsz}\\n\"
    \".long 1\\n\"
    \".asciz \\\"FILEMD5\\\"\\n\"
    \".balign 4\\n\"
    \".byte ${byteText}\\n\"
    \".balign 4\\n\"
    \".popsection\\n\");
")
  configure_file(${out}.tmp ${out} COPYONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()
