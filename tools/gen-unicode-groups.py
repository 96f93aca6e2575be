#!/usr/bin/env python3
# Writes Src/Text/qxUnicodeTableData.cpp: the packed category-group ranges the character table
# is built from at start-up.
#
# The table is committed; the build never runs this. To regenerate:
#   python3 tools/gen-unicode-groups.py > Src/Text/qxUnicodeTableData.cpp
#
# So far only the mark group (general categories Mn, Mc, Me: characters that attach to the one
# before them) is written; the other groups follow with the control library's use of the table.
# The data is Python's own Unicode database (the version is written into the file).
import unicodedata

MARKS = {'Mn', 'Mc', 'Me'}
ranges = []
start = None
for cu in range(0x10000 + 1):
    is_mark = cu < 0x10000 and unicodedata.category(chr(cu)) in MARKS
    if is_mark and start is None:
        start = cu
    elif not is_mark and start is not None:
        ranges.append((start, cu - start))
        start = None

print('// qxUnicodeTableData - packed ranges of the character table, written by')
print('// tools/gen-unicode-groups.py from Unicode %s.' % unicodedata.unidata_version)
print('// Generated file: do not edit; run the script again instead.')
print('#include "qxUnicodeTable.h"')
print()
print('namespace kov::unicodedata {')
print()
print('// Marks (group 2): start and count of each run of code units, ascending.')
print('const int32_t kMarkRangeCount = %d;' % len(ranges))
print('const TUnicodeRange kMarkRanges[] = {')
line = '   '
for s, n in ranges:
    item = ' {0x%04X, %d},' % (s, n)
    if len(line) + len(item) > 99:
        print(line)
        line = '   '
    line += item
print(line)
print('};')
print()
print('}  // namespace kov::unicodedata')
