#!/usr/bin/env python3
"""Writes res/licenses/licenses.json beside the program: one record per front-end library that
web/plugins.txt takes from node_modules, with the licence text the package ships.

The document: {"licenses": [{"id": ..., "title": ..., "content": ...}, ...]}, ordered by package name.
The file is rewritten only when its text changes.
"""
import argparse
import json
import os
import re

LICENCE_FILES = ("LICENSE", "LICENSE.txt", "LICENSE.md", "LICENCE", "LICENCE.txt", "LICENCE.md",
                 "license", "license.txt", "license.md", "MIT-LICENSE.txt", "COPYING")


def package_of(source):
    parts = source.split("/")
    return "/".join(parts[:2]) if parts[0].startswith("@") else parts[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--out", required=True, help="the licences file to write")
    args = parser.parse_args()
    modules = os.path.join(args.source, "node_modules")
    packages = set()
    plugins = os.path.join(args.source, "web", "plugins.txt")
    if os.path.exists(plugins):
        with open(plugins, encoding="utf-8") as lines:
            for line in lines:
                words = line.split("#", 1)[0].split()
                if len(words) >= 2:
                    packages.add(package_of(words[1]))

    records = []
    for name in sorted(packages):
        folder = os.path.join(modules, name)
        metadata = {}
        if os.path.exists(os.path.join(folder, "package.json")):
            with open(os.path.join(folder, "package.json"), encoding="utf-8") as file:
                metadata = json.load(file)
        licence = metadata.get("license") or metadata.get("licence") or metadata.get("licenses") or ""
        if isinstance(licence, dict):
            licence = licence.get("type", "")
        if isinstance(licence, list):  # the older form: a list of {"type", "url"}
            licence = " OR ".join(item.get("type", "") if isinstance(item, dict) else str(item) for item in licence)
        text = ""
        for candidate in LICENCE_FILES:
            path = os.path.join(folder, candidate)
            if os.path.isfile(path):
                with open(path, encoding="utf-8", errors="replace") as file:
                    text = file.read()
                break
        if not text:
            text = f"{licence or 'See the package'} licence; the package ships no licence text."
        title = f"{metadata.get('name', name)} {metadata.get('version', '')}".strip()
        if licence:
            title += f" ({licence})"
        records.append({"id": "license-" + re.sub(r"[^A-Za-z0-9_-]", "-", name), "title": title, "content": text})

    document = json.dumps({"licenses": records}, indent=1, ensure_ascii=False) + "\n"
    os.makedirs(os.path.dirname(args.out), exist_ok=True)
    if os.path.exists(args.out):
        with open(args.out, encoding="utf-8") as old:
            if old.read() == document:
                return
    with open(args.out, "w", encoding="utf-8") as new:
        new.write(document)


if __name__ == "__main__":
    main()
