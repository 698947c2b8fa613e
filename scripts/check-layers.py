#!/usr/bin/env python3
"""Fails when an include points up a layer.

The layers, from the bottom: base, model, kernel, sync, platform,
presentation, widgets; the programs (src/app, src/cli) sit on top. Every
file may include its own layer and the ones below, except that platform uses
base alone. Tests of a layer may include what that layer may; the command
line, its tests, the shared test helpers, the fuzz targets and the
benchmarks stay at or below sync (no Qt Gui), except for the widget helpers
and the view and window-sync benchmarks.

Usage: check-layers.py [ROOT]   (ROOT defaults to the project folder)
"""
import pathlib
import re
import sys

LAYERS = ["base", "model", "kernel", "sync", "platform", "presentation", "widgets"]
RANK = {name: i for i, name in enumerate(LAYERS)}
TOP = len(LAYERS)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

# Files that may reach higher than their folder says.
EXCEPTIONS = {
    "tests/support/view_fixture.h": RANK["presentation"],
    "tests/support/grid_fixture.h": RANK["widgets"],
    "tests/support/widget_test_main.cpp": RANK["widgets"],
    "tests/support/gui_test_main.cpp": RANK["presentation"],
    "tests/support/scripted_dialogs.h": RANK["presentation"],
    "tests/support/no_dialogs.h": RANK["presentation"],
    "bench/bench_views.cpp": RANK["widgets"],
    "bench/bench_sync_window.cpp": RANK["widgets"],
}


# Layers a folder of src/ stands beside rather than on: the platform services
# link only base.
BESIDE = {"platform": {RANK["model"], RANK["kernel"], RANK["sync"]}}


def ceiling(path):
    """The highest layer a file may include, by where it lives."""
    key = path.as_posix()
    if key in EXCEPTIONS:
        return EXCEPTIONS[key]
    parts = path.parts
    if parts[0] in ("src", "tests") and len(parts) > 2 and parts[1] in RANK:
        return RANK[parts[1]]
    if parts[0] == "src" and parts[1] == "app":
        return TOP
    # The command line, its tests, shared helpers, fuzz targets, benchmarks.
    return RANK["sync"]


def layer_of(include):
    first = include.split("/", 1)[0]
    return RANK.get(first)


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    bad = 0
    for folder in ("src", "tests", "bench", "fuzz"):
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp") or not path.is_file():
                continue
            relative = path.relative_to(root)
            limit = ceiling(relative)
            for include in INCLUDE.findall(path.read_text(encoding="utf-8")):
                layer = layer_of(include)
                if layer is not None and layer > limit:
                    allowed = LAYERS[limit] if limit < TOP else "programs"
                    print(f"{relative}: includes {include} above its layer ({allowed})")
                    bad += 1
                elif (relative.parts[0] == "src" and len(relative.parts) > 2
                      and layer in BESIDE.get(relative.parts[1], ())):
                    print(f"{relative}: includes {include}, which its layer does not link")
                    bad += 1
    if bad:
        print(f"{bad} upward include(s)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
