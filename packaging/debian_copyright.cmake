# SPDX-License-Identifier: MIT
# Writes the Debian package's copyright file (machine-readable format) from
# its template and the licence at the top of the sources, so that the two
# can never tell different stories:
#   cmake -DIN=copyright.in -DLICENSE=LICENSE -DOUT=copyright -P debian_copyright.cmake
# The holders come from LICENSE's "Copyright (c)" line; the text after it
# becomes the License paragraph, each line indented by one space and each
# empty line a lone " .".
file(STRINGS ${LICENSE} lines)
set(holders "")
set(text "")
set(after_holders OFF)
foreach(line IN LISTS lines)
  if(line MATCHES "^Copyright \\(c\\) (.+)$")
    set(holders "${CMAKE_MATCH_1}")
    set(after_holders ON)
  elseif(after_holders)
    if(line STREQUAL "")
      string(APPEND text " .\n")
    else()
      string(APPEND text " ${line}\n")
    endif()
  endif()
endforeach()
if(holders STREQUAL "" OR text STREQUAL "")
  message(FATAL_ERROR "${LICENSE} has no \"Copyright (c)\" line followed by the licence's text")
endif()
# The paragraph starts with the text itself, not a blank line.
string(REGEX REPLACE "^ \\.\n" "" text "${text}")
string(REGEX REPLACE "\n$" "" text "${text}")
set(KORVALD_COPYRIGHT "${holders}")
set(KORVALD_LICENSE_TEXT "${text}")
configure_file(${IN} ${OUT} @ONLY)
