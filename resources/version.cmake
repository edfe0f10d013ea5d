# The program's version block: the one place its values are kept. The build turns it into
# an ELF note of the executable (cmake/VersionBlock.cmake) or, on Windows, a VERSIONINFO
# resource (resources/filemd5.rc.in).
set(FILEMD5_FILE_VERSION 1 0 0 4)
set(FILEMD5_PRODUCT_VERSION 1 0 0 4)
# Translation: language 0x0804 (Chinese, PRC), code page 0x03A8 (936).
set(FILEMD5_LANGUAGE 0x0804)
set(FILEMD5_CODEPAGE 0x03A8)
# The string table, in this order; empty strings are carried as empty.
set(FILEMD5_VERSION_STRINGS
  "Comments="
  "CompanyName=rozidir"
  "FileDescription=文件MD5搞要生成"
  "FileVersion=1.0.0.4"
  "InternalName="
  "LegalCopyright="
  "LegalTrademarks="
  "OriginalFilename="
  "ProductName="
  "ProductVersion=1.0.0.0"
)
