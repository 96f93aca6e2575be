#!/usr/bin/env python3
# The hooks a library still asks its program for through a variable: every namespace-scope
# variable declared "extern" in a header of Src whose type is a pointer to a function or a
# std::function (directly or through an alias), grouped by library (the folders of
# docs/libraries.md). The members of a seam struct are not counted: a seam is one typed
# interface a program installs whole. Prints the inventory as Markdown; with --check, fails on
# any hook: every library asks through its seam, its back-end table or plain functions now
# (docs/seams.md), and none may declare one again.
#   seam-inventory.py [--check] [SOURCE_ROOT]
import os,re,sys,collections
args=[a for a in sys.argv[1:] if a!='--check']
check='--check' in sys.argv[1:]
root=args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)),'..')
src=os.path.join(root,'Src')
aliases=set()
texts={}
for d,_,fs in os.walk(src):
    for f in fs:
        if f.endswith(('.h','.cpp')):
            p=os.path.join(d,f); t=open(p,encoding='utf-8',errors='replace').read(); texts[p]=t
alias_re=re.compile(r'\busing\s+(\w+)\s*=\s*([^;]*);',re.S)
td_re=re.compile(r'\btypedef\s+([^;]*?)\(\s*\*\s*(\w+)\s*\)\s*\(',re.S)
td2_re=re.compile(r'\btypedef\s+std::function<[^;]*>\s*(\w+)\s*;',re.S)
for p,t in texts.items():
    for m in alias_re.finditer(t):
        rhs=m.group(2)
        if rhs.startswith('std::function<') or re.search(r'\(\s*\*\s*\)\s*\(',rhs):
            aliases.add(m.group(1))
    for m in td_re.finditer(t): aliases.add(m.group(2))
    for m in td2_re.finditer(t): aliases.add(m.group(1))
# second pass: aliases of aliases
for p,t in texts.items():
    for m in alias_re.finditer(t):
        if m.group(2).strip() in aliases: aliases.add(m.group(1))
ext_re=re.compile(r'^[ \t]*(?:inline\s+)?extern\s+(?!"C")([^;]*?);',re.S|re.M)
libs=[('Src/Kov/Document','document'),('Src/Kov/Transitions','transitions'),('Src/Kov/FileAccess','fileaccess'),('Src/Kov/Objects','objects'),('Src/Kov/Scene','scene'),('Src/Kov/Soundtrack','soundtrack'),('Src/Kov/Project','project'),('Src/Kov/Show','show'),('Src/Kov/Export','export'),('Src/Kov/FileList','filelist'),('Src/Kov/OldFormats','oldformats'),('Src/Kov/Shell','shell'),('Src/Kov/Styles','styles'),('Src/Kov/TextEditors','texteditors'),('Src/Kov/Timeline','timeline'),('Src/Kov/TransitionEditor','transitioneditor'),('Src/Kov/ProjectDialogs','projectdialogs'),('Src/Kov/Publish','publish'),('Src/Kov/SlideList','slidelist'),('Src/Kov/StyleWindows','stylewindows'),('Src/Kov/ObjectEditor','objecteditor'),('Src/Kov/Studio','studio'),('Src/Base','base'),('Src/Imaging','imaging'),('Src/Services','services'),('Src/Media','media'),('Src/Platform','platform'),('Src/Text','text'),('Src/3D','3d'),('Src/Composite','gui'),('Src/Controls','controls'),('Src/Player','player'),('Src/Programs','programs')]
def lib(rel):
    for pre,n in libs:
        if rel.startswith(pre+'/'): return n
    return '?'
out=collections.defaultdict(list)
for p,t in sorted(texts.items()):
    if not p.endswith('.h'): continue
    rel=os.path.relpath(p,root)
    for m in ext_re.finditer(t):
        decl=' '.join(m.group(1).split())
        if decl.startswith('const ') or 'constexpr' in decl: continue
        # name: last identifier before optional array/initializer; for function pointer "(*Name)"
        fm=re.search(r'\(\s*\*\s*(\w+)\s*\)',decl)
        if fm: name=fm.group(1); hook=True
        else:
            ids=re.findall(r'[\w:]+',re.sub(r'\[.*?\]','',decl))
            name=ids[-1]; typ=decl[:decl.rfind(name)].strip()
            base=typ.split('::')[-1].strip()
            hook=typ.startswith('std::function<') or base in aliases
        if hook:
            line=t[:m.start()].count('\n')+1
            out[lib(rel)].append((rel,line,name))
if check:
    bad=[(l,rel,line,name) for l in sorted(out) for rel,line,name in out[l]]
    for l,rel,line,name in bad:
        print(f'{rel}:{line}: {name} is a hook of the {l} library, which asks through its seam: '
              f'make it a member of its seam or back-end table (docs/seams.md)')
    print(f'seam-inventory: {len(bad)} hooks left outside seams')
    sys.exit(1 if bad else 0)
total=sum(len(v) for v in out.values())
files=len({rel for v in out.values() for rel,_,_ in v})
print(f'{total} hooks in {files} headers of {len(out)} libraries')
print()
for l in sorted(out,key=lambda k:(-len(out[k]),k)):
    print(f'- {l} ({len(out[l])}): ' + ', '.join(f'`{name}`' for _,_,name in out[l]))
