# SPDX-License-Identifier: MIT
# Copies the text file IN to OUT with CR LF line ends, as DOS editors expect.
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
