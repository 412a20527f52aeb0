"""The corpus table of bench/run: every kind of screen of bench/corpus.py shown on Xvfb, saved by
the running program through its hot key and by maim, and encoded in one process by libpng at
level 6 (the size reference) and by the program's encoder. Also the first capture after the
program's start against the median of the ones after it."""

import json
import statistics
import subprocess
import time
from pathlib import Path

from PIL import Image

import corpus

HERE = Path(__file__).resolve().parent


def _median(values):
    return statistics.median(values) if values else None


def _fmt(value, spec):
    return "–" if value is None else format(value, spec)


def _show(picture, env, check, content):
    """Sets the root window to the picture; true once a capture shows it exactly."""
    # display sets the root window's background and exits (with status 1 even then).
    subprocess.run(["display", "-window", "root", str(picture)], env=env)
    return check(content)


def measure(width, height, runs, work, tools):
    """One size: `tools` holds the bench's Xvfb, Program, timed and same_pixels."""
    frames = corpus.ensure(HERE / "out" / "corpus", [(width, height)])
    files = work / f"corpus-{width}x{height}"
    files.mkdir(parents=True)
    result = {"size": f"{width}x{height}", "kinds": [], "notes": []}
    xvfb = tools["Xvfb"](width, height)
    env = {**tools["env"], "DISPLAY": xvfb.display}
    env.pop("WAYLAND_DISPLAY", None)
    program = None
    same_pixels, timed = tools["same_pixels"], tools["timed"]

    def on_screen(content):
        timed(["scrot", "-o", str(files / "check.png")], env)
        return same_pixels(files / "check.png", content)

    try:
        shots = max(3, runs // 3)
        first_kind, _, _, first_picture = frames[0]
        contents = {kind: Image.open(path).convert("RGB") for kind, _, _, path in frames}
        if not _show(first_picture, env, on_screen, contents[first_kind]):
            raise RuntimeError("the picture did not reach the screen")
        program = tools["Program"](env, files / "program")
        if not program.alive():
            result["notes"].append("the program ended at start-up; no key → file figures")
            program = None
        else:
            program.hide_windows()
            time.sleep(1.0)
        for index, (kind, _, _, picture) in enumerate(frames):
            content = contents[kind]
            if index > 0 and not _show(picture, env, on_screen, content):
                result["notes"].append(f"{kind}: the picture did not reach the screen")
                continue
            row = {"kind": kind}
            timed(["maim", "-u", str(files / f"{kind}-maim.png")], env)
            row["maim_bytes"] = (files / f"{kind}-maim.png").stat().st_size
            if program is not None and program.alive():
                try:
                    times = [program.shot() for _ in range(shots + (1 if index == 0 else 0))]
                except RuntimeError as error:
                    result["notes"].append(f"{kind}: {error}")
                    result["kinds"].append(row)
                    continue
                if index == 0:
                    # The first capture since the program started, before any other.
                    result["first_ms"] = times.pop(0)
                    result["after_first_ms"] = _median(times)
                row["ms"] = times
                row["bytes"] = program.last.stat().st_size
                row["exact"] = same_pixels(program.last, content)
            result["kinds"].append(row)
    finally:
        if program is not None:
            program.stop()
        xvfb.stop()

    # The encoder in one process on the same pictures: the reference size and its own time.
    command = [str(tools["stage_bench"]), "--out", str(files / "stages"), "--runs",
               str(max(1, runs // 5))]
    for _, _, _, picture in frames:
        command += ["--frame", str(picture)]
    lines = subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True).stdout
    stages = [json.loads(line) for line in lines.splitlines() if line.strip()]
    by_kind = {}
    for stage in stages:
        kind = stage["frame"].rsplit("-", 1)[0]
        if stage["name"].startswith("libpng L6"):
            by_kind.setdefault(kind, {})["libpng6_bytes"] = stage["bytes"]
        elif stage["name"].startswith("program's choice"):
            by_kind.setdefault(kind, {}).update(
                encoder_bytes=stage["bytes"], encoder_ms=_median(stage["total_ms"]),
                encoder_exact=stage["exact"], choices=stage["choices"])
    for row in result["kinds"]:
        row.update(by_kind.get(row["kind"], {}))
    return result


def tables(results):
    lines = []
    for result in results:
        lines += [f"### {result['size']}: kinds of screen (bench/corpus.py)", "",
                  "| kind | key → file median ms | file bytes | size / libpng L6 | size / maim | "
                  "exact pixels | in process ms | in process / libpng L6 | strips runs/igzip/full |",
                  "|---|---:|---:|---:|---:|---|---:|---:|---|"]
        worst = None
        for row in result["kinds"]:
            reference = row.get("libpng6_bytes")
            ms = _median(row.get("ms", []))
            size = row.get("bytes")
            ratio = size / reference if size and reference else None
            in_process = (row["encoder_bytes"] / reference
                          if reference and row.get("encoder_bytes") else None)
            for value in (ratio, in_process):
                if value is not None:
                    worst = value if worst is None else max(worst, value)
            kept = row.get("choices") or {}
            exact = "–" if "exact" not in row else ("yes" if row["exact"] else "NO")
            in_process_note = "" if row.get("encoder_exact", True) else " (NOT exact)"
            lines.append(
                f"| {row['kind']} | {_fmt(ms, '.1f')} | {_fmt(size, ',')} | "
                f"{_fmt(ratio, '.3f')} | "
                f"{_fmt(size / row['maim_bytes'] if size else None, '.3f')} | {exact} | "
                f"{_fmt(row.get('encoder_ms'), '.1f')} | {_fmt(in_process, '.3f')}"
                f"{in_process_note} | "
                f"{kept.get('runs', '–')}/{kept.get('fast', '–')}/{kept.get('matches', '–')} |")
        lines.append("")
        if worst is not None:
            lines.append(f"- worst size / libpng L6: {worst:.3f}")
        if "first_ms" in result:
            after = result.get("after_first_ms")
            lines.append(
                f"- first capture after start: {result['first_ms']:.1f} ms; the next ones, "
                f"median: {after:.1f} ms ({result['first_ms'] / after:.2f}×)")
        for note in result["notes"]:
            lines.append(f"- {note}")
        lines.append("")
    return "\n".join(lines)
