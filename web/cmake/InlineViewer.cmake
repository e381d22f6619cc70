# cmake -DHTML=... -DCSS=... -DJS=... -DVENDOR=a.js|b.js -DOUT=... -P InlineViewer.cmake
# Writes OUT: the page HTML with the style sheet and every script put in place of its marker.
foreach(_var HTML CSS JS VENDOR OUT)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "InlineViewer.cmake needs -D${_var}=...")
  endif()
endforeach()

string(REPLACE "|" ";" _vendor "${VENDOR}")
foreach(_file ${_vendor})
  if(NOT EXISTS "${_file}")
    message(FATAL_ERROR "web/node_modules is missing (no ${_file}): the lineage browser page "
                        "cannot be built. Run `npm ci --prefix web` (scripts/setup does).")
  endif()
endforeach()

# Script text must not end its element early ("</script") nor open a comment that changes how
# the rest is parsed ("<!--"); inside JavaScript strings, regular expressions and comments the
# escaped forms mean the same.
function(lyr_script_safe out_var text)
  string(REPLACE "</script" "<\\/script" text "${text}")
  string(REPLACE "</SCRIPT" "<\\/SCRIPT" text "${text}")
  string(REPLACE "<!--" "<\\!--" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

set(_vendor_js "")
foreach(_file ${_vendor})
  file(READ "${_file}" _text)
  get_filename_component(_name "${_file}" NAME)
  string(APPEND _vendor_js "/* ${_name} */\n${_text}\n;\n")
endforeach()
lyr_script_safe(_vendor_js "${_vendor_js}")

file(READ "${JS}" _viewer_js)
lyr_script_safe(_viewer_js "${_viewer_js}")
file(READ "${CSS}" _css)
string(REPLACE "</style" "<\\/style" _css "${_css}")
file(READ "${HTML}" _html)

foreach(_marker "/*@VIEWER_CSS@*/" "/*@VENDOR_JS@*/" "/*@VIEWER_JS@*/")
  string(FIND "${_html}" "${_marker}" _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "${HTML} has no ${_marker}")
  endif()
endforeach()
string(REPLACE "/*@VIEWER_CSS@*/" "${_css}" _html "${_html}")
string(REPLACE "/*@VENDOR_JS@*/" "${_vendor_js}" _html "${_html}")
string(REPLACE "/*@VIEWER_JS@*/" "${_viewer_js}" _html "${_html}")

# Written beside and renamed, so that an interrupted build leaves no half page.
file(WRITE "${OUT}.tmp" "${_html}")
file(RENAME "${OUT}.tmp" "${OUT}")
