#!/usr/bin/env python3
"""Writes resources/bundle/Kelvra VirezarUI.plist, the style table of both applications.

Every colour and record key has a dark twin ("<key>Dark"); font keys look the same in both looks.
Faces are Liberation Sans from fonts-liberation2, so text measures the same on every machine.
Run from the repository root (tools/make-style-table.py) after editing the values here.
"""
import plistlib
import sys
from pathlib import Path

FACE = "Liberation Sans"


def font(size, weight=None):
    entry = {"name": FACE, "size": size}
    if weight:
        entry["weight"] = weight
    return entry


def color(r, g, b, a=1.0):
    return {"red": r, "green": g, "blue": b, "alpha": a}


def record(size, rgb, weight=None, a=1.0):
    entry = font(size, weight)
    entry.update(color(*rgb, a))
    return entry


def gradient(*stops):
    return {"colors": [color(*stop) for stop in stops]}


# key: (light, dark or None when both looks share it)
COLORS = {
    "MainTextColor": ((34, 36, 48), (236, 238, 242)),
    "MainTextHoverColor": ((46, 124, 246), (92, 162, 255)),
    # The sidebar title under the pointer; only the dark look reads it.
    "FeatureTextHoverColor": ((46, 124, 246), (255, 255, 255)),
    "SecondaryTextColor": ((112, 118, 132), (152, 158, 170)),
    "WhiteColor": ((255, 255, 255), None),
    "ErrorColor": ((222, 53, 64), (255, 107, 99)),
    "TitleBarFontColor": ((34, 36, 48), (236, 238, 242)),
    "TitleBarBackgroundColor": ((246, 247, 249), (36, 38, 43)),
    "MainWindowBackgroundColor": ((255, 255, 255), (30, 31, 35)),
    "LeftSideBackgroundColor": ((242, 244, 248), (38, 40, 46)),
    "CardBackgroundColor": ((246, 247, 250), (44, 46, 52)),
    "ToolKitPanelBackgroundColor": ((249, 250, 252), (40, 42, 48)),
    "CategoryRowSelectedBackgroundColor": ((46, 124, 246), (44, 61, 92)),
    "DetailRowSelectedBackgroundColor": ((239, 244, 255), (41, 54, 80)),
    "LineViewColor": ((228, 230, 235), (58, 61, 68)),
    "ProcessBarBackgroundColor": ((231, 234, 240), (58, 61, 68)),
    "RamColor": ((46, 124, 246), (92, 162, 255)),
    "NetworkReceiveColor": ((40, 167, 69), (76, 217, 100)),
    "NetworkSentColor": ((240, 128, 0), (255, 159, 10)),
    "LightGrayColor": ((190, 195, 204), (96, 101, 112)),
    "DarkGrayColor": ((150, 156, 166), (72, 76, 85)),
    "CpuColor": ((94, 92, 230), (125, 122, 255)),
    "StorageColor": ((240, 128, 0), (255, 159, 10)),
    "BatteryLifeColor": ((40, 167, 69), (76, 217, 100)),
}

FONTS = {
    "Font#12": font(12),
    "Font#12#Bold": font(12, "Bold"),
    "Font#14": font(14),
    "Font#16": font(16),
    "Font#20": font(20),
    "Font#22": font(22),
    "Font#24": font(24),
    "Font#30": font(30),
}

RECORDS = {
    "TitleBarFont": ((16, "Bold"), (34, 36, 48), (236, 238, 242)),
    "TextFontHover": ((12, None), (46, 124, 246), (92, 162, 255)),
    "SupportTipsNormal": ((12, None), (112, 118, 132), (152, 158, 170)),
    "SupportTipsHover": ((12, None), (46, 124, 246), (92, 162, 255)),
}

GRADIENTS = {
    "MainGradualColors": (
        ((84, 166, 255), (46, 124, 246)),
        ((104, 176, 255), (66, 140, 250)),
    ),
}


def table():
    result = dict(FONTS)
    for key, (light, dark) in COLORS.items():
        result[key] = color(*light)
        if dark:
            result[key + "Dark"] = color(*dark)
    for key, ((size, weight), light, dark) in RECORDS.items():
        result[key] = record(size, light, weight)
        result[key + "Dark"] = record(size, dark, weight)
    for key, (light, dark) in GRADIENTS.items():
        result[key] = gradient(*light)
        result[key + "Dark"] = gradient(*dark)
    return result


if __name__ == "__main__":
    target = Path(sys.argv[1] if len(sys.argv) > 1 else "resources/bundle/Kelvra VirezarUI.plist")
    with target.open("wb") as out:
        plistlib.dump(table(), out, fmt=plistlib.FMT_XML, sort_keys=True)
