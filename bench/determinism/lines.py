"""Prints, per function whose symbol matches one of the patterns, the distinct line:column rows
of the debug line table that fall in the function's code and in a file ending with FILE_SUFFIX.
Usage: lines.py BINARY FILE_SUFFIX PATTERN..."""
import re
import subprocess
import sys

binary, fsuffix = sys.argv[1], sys.argv[2]
patterns = sys.argv[3:]
nm = subprocess.run(["nm", "-C", "-S", "--defined-only", binary], capture_output=True, text=True).stdout
ranges = []
for l in nm.splitlines():
    p = l.split()
    if len(p) >= 4 and p[2] in "tT" and any(re.search(s, p[3]) for s in patterns):
        a = int(p[0], 16)
        # The symbol without its hash, which differs between crates of other names.
        name = re.sub(r"::h[0-9a-f]{16}$", "", p[3])
        ranges.append((name, a, a + int(p[1], 16)))
out = subprocess.run(["llvm-dwarfdump-14", "--debug-line", binary], capture_output=True,
                     text=True).stdout
files, rows, cur = {}, [], None
for l in out.splitlines():
    if l.startswith("debug_line["):
        files = {}
    m = re.match(r"file_names\[\s*(\d+)\]:", l.strip())
    if m:
        cur = int(m.group(1))
        continue
    m = re.match(r'\s*name: "(.*)"', l)
    if m and cur is not None:
        files[cur] = m.group(1)
        cur = None
        continue
    m = re.match(r"0x([0-9a-f]+)\s+(\d+)\s+(\d+)\s+(\d+)", l)
    if m:
        rows.append((int(m.group(1), 16), int(m.group(2)), int(m.group(3)),
                     files.get(int(m.group(4)), "?")))
rows.sort()
for name, a, b in sorted(ranges):
    seen = sorted({(line, col) for addr, line, col, f in rows if a <= addr < b and f.endswith(fsuffix)})
    print(name, " ".join(f"{l}:{c}" for l, c in seen))
