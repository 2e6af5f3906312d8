#!/usr/bin/env python3
"""Makes the uninstaller benchmark's fixture: a home and a root prefix with APPS application bundles in
<root>/Applications and ITEMS top-level items spread over the 17 Library folders, a tenth of them named
after an application (by name or identifier), and BIG more (optional) named after the first application. Made again only when its parameters change."""
import os
import random
import shutil
import sys

data, apps, items = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
big = int(sys.argv[4]) if len(sys.argv) > 4 else 0
stamp = os.path.join(data, ".params")
params = f"{apps} {items}\n" if big == 0 else f"{apps} {items} {big}\n"
if os.path.exists(stamp) and open(stamp).read() == params:
    sys.exit(0)
shutil.rmtree(data, ignore_errors=True)
home, root = os.path.join(data, "home"), os.path.join(data, "root")
folders = [os.path.join(root, "Library", n) for n in
           ("Preferences", "PreferencePanes", "LaunchAgents", "LaunchDaemons", "PrivilegedHelperTools", "StartupItems")]
folders.append(os.path.join(home, ".config"))
folders += [os.path.join(home, "Library", n) for n in
            ("PreferencePanes", "LaunchAgents", "Saved Application State", "Containers", "WebKit", "Cache",
             "Cookies", "Logs")]
folders += [os.path.join(home, ".local", "share"), os.path.join(root, "Users", "Shared")]
for folder in folders:
    os.makedirs(folder, exist_ok=True)

names = []
for k in range(apps):
    name, identifier = f"Bench App {k:04d}", f"com.bench.app{k:04d}"
    contents = os.path.join(root, "Applications", name + ".app", "Contents")
    os.makedirs(os.path.join(contents, "MacOS"))
    with open(os.path.join(contents, "Info.plist"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict>'
                f"<key>CFBundleIdentifier</key><string>{identifier}</string>"
                f"<key>CFBundleName</key><string>{name}</string></dict></plist>\n")
    with open(os.path.join(contents, "MacOS", "main"), "wb") as f:
        f.write(b"x" * 1000)
    names.append((name, identifier))

rng = random.Random(7)
for k in range(items):
    folder = folders[k % len(folders)]
    if k % 10 == 0:
        name, identifier = names[rng.randrange(apps)]
        item = (identifier + f".{k}.plist") if k % 20 == 0 else f"{name} {k}"
    else:
        item = f"org.other.item{k}.plist"
    with open(os.path.join(folder, item), "w") as f:
        f.write("x")
for k in range(big):
    with open(os.path.join(folders[k % len(folders)], f"{names[0][0]} extra {k}"), "w") as f:
        f.write("x")
open(stamp, "w").write(params)
