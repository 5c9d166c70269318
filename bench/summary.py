#!/usr/bin/env python3
"""The closing table of `make bench`: every ratio the benchmark programs measured against their
yardsticks in the same run, with its aim where the project has one. The frame-drawing benchmarks
run once per path of the palette expansion the processor has (argument "path", named in the
label); their aims are per path, and the table names the path of each figure.

Usage: summary.py DIR, where DIR holds one Google Benchmark JSON file per program
(bench_<name>.json, written with --benchmark_out).
"""

import json
import pathlib
import sys

# The paths of the palette expansion, by the label a benchmark gives its run.
PATHS = ("portable", "avx512")

# A still present with the text hidden against the bare hand-over: reading the page once more, even
# an empty one, costs several times the aim.
HIDDEN_TEXT_AIM = 8.0

# (program, benchmark, counter) -> (what it measures, comparison, aim or {path: aim}). A benchmark
# name is looked up without its "/path:N" part, then by its first component alone.
AIMS = {
    ("bench_engine_bench", "BM_ComposePresentVsMemcpy", "ratio_to_memcpy"):
        ("compose + present of a changed 640x480 frame, with the host copy (x memcpy of a frame)", "<=",
         {"portable": 4.0, "avx512": 3.0}),
    ("bench_picture_bench", "BM_ComposeFrameVsMemcpy", "ratio_to_memcpy_of_one_frame"):
        ("palette load + one-pass put of a changed 640x480 frame (x memcpy of a frame)", "<=",
         {"portable": 3.0, "avx512": 3.0}),
    ("bench_effect_bench", "BM_Transition", "frame_to_memcpy"):
        ("one frame of a screen transition at 640x480 (x memcpy of a frame)", "<=", {"portable": 8.0, "avx512": 8.0}),
    ("bench_abi_bench", "BM_AbiTickStillClickWait/manual_time", "ticks_per_second"):
        ("still click-wait tick + get_frame through the C interface (ticks/s)", ">=", 20000.0),
    ("bench_plugin_bench", "BM_TickHandOffVsPingPong/manual_time", "ratio_to_ping_pong"):
        ("tick hand-off of an unchanged frame (x condition-variable ping-pong)", "<=", 3.0),
    ("bench_abi_bench", "BM_AbiStartToFirstFrame/real_time", "ms_to_first_frame"):
        ("start-up to the first frame through the C interface (ms)", "<=", 50.0),
    # One aim for both pages: while the text is hidden a still present reads nothing of the page.
    ("bench_present_bench", "BM_StillPresent/empty_page_text_hidden/manual_time", "ratio_to_hand_over"):
        ("still present, text hidden, empty page (x bare hand-over)", "<=", HIDDEN_TEXT_AIM),
    ("bench_present_bench", "BM_StillPresent/full_page_text_hidden/manual_time", "ratio_to_hand_over"):
        ("still present, text hidden, full page (x bare hand-over)", "<=", HIDDEN_TEXT_AIM),
}

# Notes printed under the table when it holds a figure they explain: (program, start of the
# benchmark's name) -> note.
NOTES = {
    ("bench_effect_bench", "BM_Transition/kind:17/"):
        "BM_Transition kind 17 draws one 640-pixel row a frame for 481 frames: its figure, near 0.01, is "
        "the cost of a frame tick and one row, not of drawing a frame. The console prints a counter below "
        "0.01 with a milli suffix: \"frame_to_memcpy=9.2m\" is 0.0092, not 9.2.",
}

# Figures reported without an aim of their own besides the ratios.
FIGURES = {"ticks_per_second", "ms_to_first_frame"}

# Ratios of two benchmarks' times in one program: (program, subject, yardstick, what).
TIME_RATIOS = [
    ("bench_pack_bench", "BM_LzssDecompress", "BM_ZlibInflate", "LZSS unpack (x zlib inflate)"),
    ("bench_pack_bench", "BM_VuskpackRead/0", "BM_MemcpyRead/0", "archive read, 1 MiB entry (x memcpy)"),
    ("bench_pack_bench", "BM_VuskpackRead/1", "BM_MemcpyRead/1", "archive read, packed picture (x memcpy)"),
    ("bench_pack_bench", "BM_VuskpackUnkey", "BM_Memcpy", "key removal, 1 MiB (x memcpy)"),
    ("bench_present_bench", "BM_StillPresent/full_page_text_hidden/manual_time",
     "BM_StillPresent/empty_page_text_hidden/manual_time", "still present, text hidden: full page (x empty page)"),
]


def load(directory):
    runs = {}
    for path in sorted(pathlib.Path(directory).glob("bench_*.json")):
        try:
            data = json.loads(path.read_text())
        except (OSError, ValueError) as error:
            print(f"{path.name}: unreadable ({error})")
            continue
        runs[path.stem] = {b["name"]: b for b in data.get("benchmarks", []) if b.get("run_type", "iteration") == "iteration"}
    return runs


def path_of(b):
    """The expansion path a run names first in its label, or "" for a benchmark that does not run per path."""
    label = b.get("label", "").split(",")[0]
    return label if label in PATHS else ""


def rows(runs):
    out = []
    for program, benchmarks in runs.items():
        for name, b in benchmarks.items():
            path = path_of(b)
            if b.get("error_occurred"):
                out.append((program, name, path, "", None, b.get("error_message", "error")))
                continue
            for counter, value in b.items():
                # By word: "iterations" holds the letters of "ratio" too.
                is_ratio = "ratio" in counter.split("_") or counter.endswith("to_memcpy")
                if not isinstance(value, (int, float)) or not (is_ratio or counter in FIGURES):
                    continue
                out.append((program, name, path, counter, float(value), None))
    for program, subject, yardstick, what in TIME_RATIOS:
        b = runs.get(program, {})
        if subject in b and yardstick in b and not b[subject].get("error_occurred"):
            out.append((program, subject, "", what, b[subject]["real_time"] / b[yardstick]["real_time"], None))
    return out


def aim_of(program, name, counter, path):
    """(key, what, comparison, aim) of a figure, or None where it has no aim on its path."""
    parts = [part for part in name.split("/") if not part.startswith("path:")]
    for base in ("/".join(parts), parts[0]):
        key = (program, base, counter)
        if key in AIMS:
            what, sign, target = AIMS[key]
            if isinstance(target, dict):
                target = target.get(path)
            return None if target is None else (key, what, sign, target)
    return None


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    runs = load(sys.argv[1])
    table = rows(runs)
    missed = 0
    measured = set()
    print()
    print("| program | benchmark | path | figure | value | aim | met |")
    print("|---|---|---|---|---|---|---|")
    for program, name, path, counter, value, error in table:
        if error is not None:
            print(f"| {program} | {name} | {path} | | {error} | | |")
            continue
        aim = aim_of(program, name, counter, path)
        if aim is None:
            print(f"| {program} | {name} | {path} | {counter} | {value:.3g} | | |")
            continue
        key, what, sign, target = aim
        measured.add((key, path))
        met = value <= target if sign == "<=" else value >= target
        missed += not met
        print(f"| {program} | {name} | {path} | {what} | {value:.4g} | {sign} {target:g} | {'yes' if met else 'NO'} |")
    # Every processor runs the portable path; a faster path is measured only where the processor has it.
    for key, (what, sign, target) in AIMS.items():
        path = "portable" if isinstance(target, dict) else ""
        if (key, path) not in measured:
            shown = target[path] if isinstance(target, dict) else target
            print(f"| {key[0]} | {key[1]} | {path} | {what} | not measured | {sign} {shown:g} | NO |")
            missed += 1
    for (program, start), note in NOTES.items():
        if any(row[0] == program and row[1].startswith(start) for row in table):
            print(f"\nnote: {note}")
    print(f"\naims missed: {missed}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
