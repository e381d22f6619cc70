# Writes a C++ source holding the bytes of a file, so that the tool carries the file in its
# executable and reads nothing at run time:
#   cmake -DINPUT=page.html -DOUTPUT=Page.cpp -DSYMBOL=kPageBytes -DSIZE_SYMBOL=kPageSize
#         -P EmbedFile.cmake
# defines `const unsigned char SYMBOL[]` (the bytes and a terminating 0) and
# `const std::size_t SIZE_SYMBOL` (the number of bytes) in namespace lyrcorr.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}"
  "// Generated from ${INPUT} by EmbedFile.cmake at build time.\n"
  "#include <cstddef>\n"
  "namespace lyrcorr {\n"
  "extern const unsigned char ${SYMBOL}[];\n"
  "extern const std::size_t ${SIZE_SYMBOL};\n"
  "const unsigned char ${SYMBOL}[] = {${bytes}0};\n"
  "const std::size_t ${SIZE_SYMBOL} = ${size};\n"
  "}  // namespace lyrcorr\n")
