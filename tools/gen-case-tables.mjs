#!/usr/bin/env node
// Writes Src/Base/Text/qxCaseFoldingData.cpp: the Unicode 6.3 case tables of the base library.
//
// The tables are committed; the build never runs this. To regenerate:
//   mkdir -p /tmp/ucd && cd /tmp/ucd && npm init -y >/dev/null &&
//   npm install unicode-6.3.0@0.7.5 @unicode/unicode-6.1.0@2.0.7
//   node tools/gen-case-tables.mjs /tmp/ucd/node_modules > Src/Base/Text/qxCaseFoldingData.cpp
//
// Case folding (status C, S and F) comes from the Unicode 6.3 data. The simple upper- and
// lower-case mappings come from the 6.1 data, the newest older package that carries them;
// Unicode 6.2 and 6.3 added no cased letters, which the script checks by comparing the two
// versions' case folding (it must be identical) before it writes anything.
import { createRequire } from 'node:module';
import path from 'node:path';

const modules = process.argv[2];
if (!modules) {
    console.error('usage: gen-case-tables.mjs <node_modules folder>');
    process.exit(2);
}
const require = createRequire(import.meta.url);
const u63 = (name) => require(path.join(modules, 'unicode-6.3.0', name, 'code-points.js'));
const u61 = async (name) =>
    (await import(path.join(modules, '@unicode/unicode-6.1.0', name, 'code-points.mjs'))).default;

function fail(message) {
    console.error('gen-case-tables: ' + message);
    process.exit(1);
}

const foldC = u63('Case_Folding/C');
const foldS = u63('Case_Folding/S');
const foldF = u63('Case_Folding/F');
if (foldC.size !== 1027 || foldS.size !== 28 || foldF.size !== 104)
    fail(`unexpected mapping counts C ${foldC.size}, S ${foldS.size}, F ${foldF.size}`);
for (const status of ['C', 'S', 'F']) {
    const older = await u61('Case_Folding/' + status);
    const newer = u63('Case_Folding/' + status);
    if (older.size !== newer.size) fail(`case folding ${status} differs between 6.1 and 6.3`);
    for (const [cp, to] of newer)
        if (JSON.stringify(older.get(cp)) !== JSON.stringify(to))
            fail(`case folding ${status} of ${cp} differs between 6.1 and 6.3`);
}
const upper = await u61('Simple_Case_Mapping/Uppercase');
const lower = await u61('Simple_Case_Mapping/Lowercase');

const hex = (n, w = 4) => '0x' + n.toString(16).toUpperCase().padStart(w, '0');
const utf16 = (cps) => {
    let s = '';
    for (const cp of cps) {
        if (cp > 0xFFFF) fail('full folding beyond the BMP');
        s += '\\x' + cp.toString(16).toUpperCase().padStart(4, '0');
    }
    return s;
};

// Simple folding: C and S, never T.
const simple = [...foldC, ...foldS].sort((a, b) => a[0] - b[0]);
for (const [cp, to] of simple)
    if (cp >> 16 !== to >> 16) fail(`folding of ${cp} leaves its plane`);
const full = [...foldF].sort((a, b) => a[0] - b[0]);

// Upper and lower case: two-stage tables. Stage 1 gives a block per page of 256 code points
// (0 = the identity block, absent pages); stage 2 holds the low 16 bits of each mapping.
function twoStage(map) {
    const blocks = [];
    const index = new Array(0x1100).fill(0);
    const pages = new Map();
    for (const [cp, to] of map) {
        if (cp === to) continue;
        if (cp >> 16 !== to >> 16) fail(`case mapping of ${cp} leaves its plane`);
        const page = cp >> 8;
        if (!pages.has(page)) {
            const block = [];
            for (let i = 0; i < 256; ++i) block.push(((page << 8) | i) & 0xFFFF);
            pages.set(page, block);
        }
        pages.get(page)[cp & 0xFF] = to & 0xFFFF;
    }
    blocks.push(null);  // block 0: the identity, never read
    for (const page of [...pages.keys()].sort((a, b) => a - b)) {
        index[page] = blocks.length;
        blocks.push(pages.get(page));
    }
    if (blocks.length > 255) fail('too many case blocks');
    return { index, blocks };
}

const out = [];
out.push('// qxCaseFoldingData - the Unicode 6.3 case tables, written by tools/gen-case-tables.mjs.');
out.push('// Generated file: do not edit; run the script again instead.');
out.push('#include "qxCaseFoldingData.h"');
out.push('');
out.push('namespace kov::casedata {');
out.push('');
out.push(`const int32_t kSimpleFoldingCount = ${simple.length};`);
out.push('const TCodeMapping kSimpleFoldings[] = {');
for (let i = 0; i < simple.length; i += 4)
    out.push('    ' + simple.slice(i, i + 4).map(([a, b]) => `{${hex(a)}, ${hex(b)}},`).join(' '));
out.push('};');
out.push('');
out.push(`const int32_t kFullFoldingCount = ${full.length};`);
out.push('const TFullFolding kFullFoldings[] = {');
for (const [cp, to] of full) out.push(`    {${hex(cp)}, u"${utf16(to)}"},`);
out.push('};');

for (const [name, map] of [['Upper', upper], ['Lower', lower]]) {
    const { index, blocks } = twoStage(map);
    out.push('');
    out.push(`const uint8_t k${name}PageIndex[kCasePageCount] = {`);
    for (let i = 0; i < index.length; i += 32)
        out.push('    ' + index.slice(i, i + 32).join(', ') + ',');
    out.push('};');
    out.push(`const uint16_t k${name}Blocks[][256] = {`);
    out.push('    {},  // block 0 is never read: the identity');
    for (let b = 1; b < blocks.length; ++b) {
        out.push('    {');
        for (let i = 0; i < 256; i += 8)
            out.push('        ' + blocks[b].slice(i, i + 8).map((v) => hex(v)).join(', ') + ',');
        out.push('    },');
    }
    out.push('};');
}
out.push('');
out.push('}  // namespace kov::casedata');
process.stdout.write(out.join('\n') + '\n');
