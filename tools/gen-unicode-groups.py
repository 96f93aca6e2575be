#!/usr/bin/env python3
# Writes Src/Text/qxUnicodeTableData.cpp: the packed lists the character table is built from at
# start-up (category groups, simple case mappings, two-character canonical decompositions,
# canonical combining classes).
#
# The table is committed; the build never runs this. To regenerate (Debian's unicode-data):
#   python3 tools/gen-unicode-groups.py /usr/share/unicode > Src/Text/qxUnicodeTableData.cpp
#
# The table follows Unicode 6.3, the version of the base library's case tables: characters that
# DerivedAge.txt dates later are left unassigned, and a case mapping is kept only when both of
# its ends existed in 6.3 (later versions added partners to old letters, Georgian for one).
import os
import sys

LIMIT = (6, 3)
ucd = sys.argv[1] if len(sys.argv) > 1 else '/usr/share/unicode'


def data_lines(name):
    with open(os.path.join(ucd, name), encoding='utf-8') as f:
        for line in f:
            line = line.split('#', 1)[0].strip()
            if line:
                yield [p.strip() for p in line.split(';')]


old = bytearray(0x10000)
for fields in data_lines('DerivedAge.txt'):
    major, minor = (int(x) for x in fields[1].split('.'))
    if (major, minor) > LIMIT:
        continue
    lo, _, hi = fields[0].partition('..')
    lo = int(lo, 16)
    hi = int(hi or fields[0], 16)
    for c in range(lo, min(hi, 0xFFFF) + 1):
        old[c] = 1

GROUPS = {'L': 1, 'M': 2, 'N': 3, 'Z': 4, 'C': 5, 'P': 6, 'S': 7}
group = bytearray(0x10000)
combining = bytearray(0x10000)
upper = list(range(0x10000))
lower = list(range(0x10000))
kind = bytearray(0x10000)   # 1 upper case (Lu), 2 title case (Lt)
decomp = {}
first = None
for f in data_lines('UnicodeData.txt'):
    c = int(f[0], 16)
    if f[1].endswith(', First>'):
        first = c
        continue
    lo = first if f[1].endswith(', Last>') else c
    first = None
    for cu in range(lo, min(c, 0xFFFF) + 1):
        if not old[cu]:
            continue
        cat = f[2]
        group[cu] = 0 if cat == 'Cn' else GROUPS[cat[0]]
        combining[cu] = int(f[3])
        if cat == 'Lu':
            kind[cu] = 1
        elif cat == 'Lt':
            kind[cu] = 2
        if f[5] and not f[5].startswith('<'):
            parts = [int(x, 16) for x in f[5].split()]
            if len(parts) == 2 and max(parts) <= 0xFFFF:
                decomp[cu] = parts
        for col, table in ((12, upper), (13, lower)):
            if f[col]:
                m = int(f[col], 16)
                if m <= 0xFFFF and old[m]:
                    table[cu] = m

out = []
w = out.append
w('// qxUnicodeTableData - packed lists of the character table, written by')
w('// tools/gen-unicode-groups.py from the Unicode Character Database, limited to Unicode %d.%d.'
  % LIMIT)
w('// Generated file: do not edit; run the script again instead.')
w('#include "qxUnicodeTable.h"')
w('')
w('namespace kov::unicodedata {')
w('')


def emit(decl, items):
    w(decl + ' = {')
    line = '   '
    for item in items:
        item = ' ' + item + ','
        if len(line) + len(item) > 99:
            w(line)
            line = '   '
        line += item
    w(line)
    w('};')
    w('')


ranges = []
c = 0
while c < 0x10000:
    g = group[c]
    s = c
    while c < 0x10000 and group[c] == g and c - s < 0xFFFF:
        c += 1
    if g:
        ranges.append((s, c - s, g))
w('// Category groups: start, count and group of each run of assigned code units, ascending.')
w('const int32_t kGroupRangeCount = %d;' % len(ranges))
emit('const TGroupRange kGroupRanges[]', ('{0x%04X, %d, %d}' % r for r in ranges))

cases = [(cu, upper[cu], lower[cu], kind[cu]) for cu in range(0x10000)
         if upper[cu] != cu or lower[cu] != cu or kind[cu] == 2]
w('// Simple case mappings: code, upper case, lower case, kind (1 upper-case letter, 2 title case).')
w('const int32_t kCaseCount = %d;' % len(cases))
emit('const TCaseRecord kCases[]', ('{0x%04X, 0x%04X, 0x%04X, %d}' % r for r in cases))

decs = sorted((cu, p[0], p[1]) for cu, p in decomp.items())
w('// Canonical decompositions into a base and one combining character.')
w('const int32_t kDecompositionCount = %d;' % len(decs))
emit('const TDecompositionRecord kDecompositions[]', ('{0x%04X, 0x%04X, 0x%04X}' % d
                                                       for d in decs))

classes = []
c = 0
while c < 0x10000:
    k = combining[c]
    s = c
    while c < 0x10000 and combining[c] == k and c - s < 0xFFFF:
        c += 1
    if k:
        classes.append((s, c - s, k))
w('// Canonical combining classes other than 0: start, count, class.')
w('const int32_t kClassRangeCount = %d;' % len(classes))
emit('const TGroupRange kClassRanges[]', ('{0x%04X, %d, %d}' % r for r in classes))
w('}  // namespace kov::unicodedata')
print('\n'.join(out))
