#!/usr/bin/env python3
"""The supported-types table built with Python's plistlib: the peer the product's table is
measured against. Usage: plistlib_supported_types.py ROOT REPETITIONS

Lists the root's Quick Look extensions with its pluginkit, then builds the table REPETITIONS
times the way the product does (Contents/Info.plist if it exists, else Info.plist;
NSExtension > NSExtensionAttributes > QLSupportedContentTypes, an array of strings; each
bundle path keeps its own declaration) and prints the milliseconds one build took, and the entries.
"""
import os
import plistlib
import subprocess
import sys
import time


def listed_bundles(root):
    out = subprocess.run([root + "/usr/bin/pluginkit", "-m", "-D", "-p", "com.apple.quicklook.preview", "-A", "-v"],
                         capture_output=True, check=True).stdout.decode("utf-8", "replace")
    bundles = []
    for line in out.split("\n"):
        fields = [f for f in line.split("\t") if f]
        if len(fields) < 2 or not fields[-1].strip().startswith("/"):
            continue
        first = fields[0].strip().lstrip("+-=!? ").strip()
        bundles.append((first.split("(", 1)[0], fields[-1].strip()))
    return bundles


def declared_types(bundle):
    usual = bundle.rstrip("/") + "/Contents/Info.plist"
    chosen = usual if os.path.exists(usual) else bundle.rstrip("/") + "/Info.plist"
    try:
        with open(chosen, "rb") as f:
            plist = plistlib.load(f)
        types = plist["NSExtension"]["NSExtensionAttributes"]["QLSupportedContentTypes"]
    except Exception:
        return []
    if not isinstance(types, list) or not all(isinstance(t, str) for t in types):
        return []
    return types


def build_table(root, bundles):
    table = {}
    for _bundle_id, path in bundles:
        types = declared_types(root + path)
        if types:
            table.setdefault(path, types)
    return table


def main():
    root, repetitions = sys.argv[1], int(sys.argv[2])
    bundles = listed_bundles(root)
    table = build_table(root, bundles)  # warm the file cache as the product's run is
    start = time.perf_counter()
    for _ in range(repetitions):
        build_table(root, bundles)
    elapsed = time.perf_counter() - start
    print(f"{elapsed / repetitions * 1000.0:.3f} {len(table)}")


if __name__ == "__main__":
    main()
