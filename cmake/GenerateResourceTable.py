#!/usr/bin/env python3
"""Turns web/resources.txt and web/plugins.txt into the program's resource table.

web/resources.txt: "<path under web/> <id> [unembedded]" per line; "#" starts a comment.
web/plugins.txt:   "<path under web/> <path under node_modules/>" per line; "#" starts a comment.
A path that plugins.txt maps is read from node_modules, every other one from web/. A mapped path that the
manifest does not list (a library's own fonts, say) is added with an id of its own from 10000 up.

Writes ResourceData.S (the bytes, through .incbin) and ResourceTable.cpp (the entries) into the output
folder, each only when its text changes; the assembler file carries a digest of every file it includes,
so an edited file is compiled in again.
"""
import argparse
import hashlib
import os
import sys


def read_pairs(path, what):
    pairs = []
    if not os.path.exists(path):
        return pairs
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            words = line.split()
            if len(words) < 2:
                sys.exit(f"{path}:{number}: expected {what}")
            pairs.append((number, words))
    return pairs


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path, encoding="utf-8") as old:
            if old.read() == text:
                return
    with open(path, "w", encoding="utf-8") as new:
        new.write(text)


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True, help="the repository root")
    parser.add_argument("--out", required=True, help="folder for the generated files")
    args = parser.parse_args()
    web = os.path.join(args.source, "web")
    modules = os.path.join(args.source, "node_modules")

    entries = []  # (path, id, unembedded)
    ids, paths = {}, set()
    for number, words in read_pairs(os.path.join(web, "resources.txt"), "<path> <id>"):
        path, ident = words[0], words[1]
        if not ident.isdigit():
            sys.exit(f"resources.txt:{number}: the id of {path} is not a number")
        ident = int(ident)
        if ident in ids:
            sys.exit(f"resources.txt:{number}: id {ident} is used by {ids[ident]} already")
        if path in paths:
            sys.exit(f"resources.txt:{number}: {path} is listed twice")
        ids[ident] = path
        paths.add(path)
        entries.append((path, ident, len(words) > 2 and words[2] == "unembedded"))

    mapped = {}
    for number, words in read_pairs(os.path.join(web, "plugins.txt"), "<path under web> <path under node_modules>"):
        target, source = words[0], words[1]
        if ".." in source.split("/") or source.startswith("/"):
            sys.exit(f"plugins.txt:{number}: {source} is not inside node_modules")
        mapped[target] = os.path.join(modules, source)
    next_id = 10000
    for target in mapped:
        if target not in paths:
            while next_id in ids:
                next_id += 1
            ids[next_id] = target
            paths.add(target)
            entries.append((target, next_id, False))

    asm = ['    .section .rodata,"a"']
    table = []
    for index, (path, ident, unembedded) in enumerate(entries):
        file = mapped.get(path, os.path.join(web, path))
        present = not unembedded and os.path.isfile(file)
        if present:
            with open(file, "rb") as data:
                digest = hashlib.sha1(data.read()).hexdigest()
            absolute = os.path.abspath(file).replace("\\", "\\\\").replace('"', '\\"')
            asm += [f"    # {digest}",
                    f"    .global quennix_resource_{index}", f"    .global quennix_resource_{index}_end",
                    f"quennix_resource_{index}:", f'    .incbin "{absolute}"', f"quennix_resource_{index}_end:",
                    "    .byte 0"]
            table.append((path, ident, f"quennix_resource_{index}", False))
        else:
            table.append((path, ident, None, not unembedded))
    asm.append('    .section .note.GNU-stack,"",@progbits')

    cpp = ["// Generated from web/resources.txt and web/plugins.txt; do not edit.",
           '#include "shell/ResourceTable.h"', "", 'extern "C"', "{"]
    for path, ident, symbol, missing in table:
        if symbol:
            cpp.append(f"extern const unsigned char {symbol}[], {symbol}_end[];")
    cpp += ["}", "", "namespace client", "{", "", "const std::vector<Resource>& resourceList()", "{",
            "    static const std::vector<Resource> list{"]
    for path, ident, symbol, missing in table:
        if symbol:
            cpp.append(f"        {{{c_string(path)}, {ident}, {symbol}, "
                       f"static_cast<std::size_t>({symbol}_end - {symbol}), false}},")
        else:
            cpp.append(f"        {{{c_string(path)}, {ident}, nullptr, 0, {'true' if missing else 'false'}}},")
    cpp += ["    };", "    return list;", "}", "", "} // namespace client", ""]

    os.makedirs(args.out, exist_ok=True)
    write_if_changed(os.path.join(args.out, "ResourceData.S"), "\n".join(asm) + "\n")
    write_if_changed(os.path.join(args.out, "ResourceTable.cpp"), "\n".join(cpp))


if __name__ == "__main__":
    main()
