#!/usr/bin/env python3
"""Regenerates the generated content into a temporary folder and compares it
with what is committed: every file a generator writes must be byte for byte
the committed one, and a folder a generator owns must hold nothing else.

    python3 tools/check_generated.py
"""
import filecmp
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CONTENT = os.path.join(ROOT, "content")
# (generator, the folders under content/ it owns whole)
GENERATORS = [
    ("make_gameplay.py", ["meshes/town"]),
    ("make_models.py", ["models", "textures"]),
]


def files_under(base):
    out = set()
    for dirpath, _, names in os.walk(base):
        for n in names:
            out.add(os.path.relpath(os.path.join(dirpath, n), base))
    return out


def main():
    problems = []
    for gen, owned in GENERATORS:
        with tempfile.TemporaryDirectory() as tmp:
            r = subprocess.run([sys.executable, os.path.join(ROOT, "tools", gen), "--content", tmp],
                               capture_output=True, text=True)
            if r.returncode != 0:
                problems.append("%s failed: %s" % (gen, r.stderr.strip()))
                continue
            made = files_under(tmp)
            for rel in sorted(made):
                committed = os.path.join(CONTENT, rel)
                if not os.path.exists(committed):
                    problems.append("%s makes content/%s, which is not committed" % (gen, rel))
                elif not filecmp.cmp(committed, os.path.join(tmp, rel), shallow=False):
                    problems.append("content/%s differs from what %s makes" % (rel, gen))
            for folder in owned:
                for rel in sorted(files_under(os.path.join(CONTENT, folder))):
                    if os.path.join(folder, rel) not in made:
                        problems.append("content/%s/%s is in a folder %s owns but it no longer makes it" % (folder, rel, gen))
    for p in problems:
        print(p)
    if problems:
        print("run the generators (python3 tools/GENERATOR) and commit what they write")
        return 1
    print("generated content matches (%d generators)" % len(GENERATORS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
