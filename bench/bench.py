#!/usr/bin/python3
"""Key press -> PNG on disk, beside scrot and maim, on Xvfb screens of 1920x1080 and 3840x2160.

Runs of the tools alternate inside one run of this script, on the same screen content. Prints
markdown tables and writes them to bench/out/results.md. Started by bench/run."""

import argparse
import json
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from PIL import Image, ImageChops

import corpus_bench
import footprint

ROOT = Path(__file__).resolve().parent.parent
OUT = ROOT / "bench" / "out"
PROGRAM = ROOT / "build" / "release" / "zefu-screenshot"
STAGE_BENCH = ROOT / "build" / "release" / "bench" / "zefu_stage_bench"
HOTKEY_SETTING = "Alt+Shift+S"
HOTKEY_XDOTOOL = "alt+shift+s"


def log(*parts):
    print(*parts, file=sys.stderr, flush=True)


def median(values):
    return statistics.median(values) if values else None


def fmt_ms(value):
    return "–" if value is None else f"{value:.1f}"


class Xvfb:
    def __init__(self, width, height):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read], [], [], 10)
            if not ready:
                raise RuntimeError("Xvfb did not report its display")
            chunk = os.read(read, 64)
            if not chunk:
                raise RuntimeError("Xvfb ended before reporting its display")
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


def same_pixels(path, content):
    """True when the file shows exactly the content, opaque."""
    image = Image.open(path)
    image.load()
    if image.size != content.size:
        return False
    if image.mode == "RGBA" and image.getchannel("A").getextrema() != (255, 255):
        return False
    return ImageChops.difference(image.convert("RGB"), content).getbbox() is None


def timed(command, env):
    start = time.perf_counter()
    subprocess.run(command, env=env, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return (time.perf_counter() - start) * 1000


class Program:
    """The running program, driven by its hot key; files are seen complete through inotify."""

    def __init__(self, env, work):
        self.save = work / "saved"
        self.save.mkdir(parents=True)
        appdata = work / "appdata"
        (appdata / "ZEFU截图").mkdir(parents=True)
        settings = {"hotkey": HOTKEY_SETTING, "naming_mode": "number", "prefix": "",
                    "counter_reset": "session", "show_notification": False,
                    "save_path": str(self.save)}
        (appdata / "ZEFU截图" / "settings.json").write_text(
            json.dumps(settings, ensure_ascii=False, separators=(",", ":")))
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.env = dict(env, APPDATA=str(appdata),
                        DBUS_SESSION_BUS_ADDRESS=self.bus.stdout.readline().strip())
        # The program publishes a file complete, under its name, by a link or a rename.
        self.watch = subprocess.Popen(
            ["inotifywait", "-m", "-q", "-e", "create,moved_to", "--format", "%e %f",
             str(self.save)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, bufsize=0)
        time.sleep(0.3)  # inotifywait has set its watch once it has started
        # The accessibility probe starts first, so that its own start-up is not counted.
        self.probe = subprocess.Popen(["/usr/bin/python3", str(ROOT / "bench" / "page_shown.py")],
                                      env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, text=True)
        self.probe.stdout.readline()  # "ready"
        started = time.perf_counter()
        self.process = subprocess.Popen([str(PROGRAM)], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=open(OUT / f"program-{work.parent.name}.log", "w"))
        self.probe.stdin.write(f"{self.process.pid}\n")
        self.probe.stdin.flush()
        self.startup_ms = None
        deadline = started + 30
        while time.perf_counter() < deadline and self.process.poll() is None:
            ready, _, _ = select.select([self.probe.stdout], [], [], 0.05)
            if ready:
                if self.probe.stdout.readline().strip() == "shown":
                    self.startup_ms = (time.perf_counter() - started) * 1000
                break
        self.probe.kill()
        self.probe.wait()
        self.last = None

    def hide_windows(self):
        """Unmaps the program's windows, as a user who has sent it to the tray has."""
        found = subprocess.run(["xdotool", "search", "--pid", str(self.process.pid)],
                               env=self.env, stdout=subprocess.PIPE, text=True)
        for window in found.stdout.split():
            subprocess.run(["xdotool", "windowunmap", "--sync", window], env=self.env,
                           stderr=subprocess.DEVNULL)

    def alive(self):
        return self.process.poll() is None

    def shot(self, timeout=10):
        """Milliseconds from `xdotool key` to the close of the new file."""
        # xdotool's default delay of 12 ms sits between the keys of the chord, so it would
        # count in the key press; and the file may be complete before xdotool has ended.
        start = time.perf_counter()
        key = subprocess.Popen(["xdotool", "key", "--delay", "0", HOTKEY_XDOTOOL], env=self.env)
        try:
            return self._wait_for_file(start, timeout)
        finally:
            key.wait()

    def _wait_for_file(self, start, timeout):
        deadline = start + timeout
        while time.perf_counter() < deadline:
            ready, _, _ = select.select([self.watch.stdout], [], [], deadline - time.perf_counter())
            if not ready:
                break
            line = self.watch.stdout.readline().decode(errors="replace").strip()
            event, _, name = line.partition(" ")
            if name.endswith(".png") and not name.startswith("."):
                self.last = self.save / name
                return (time.perf_counter() - start) * 1000
        raise RuntimeError("no file after the key press")

    def idle_pss_kib(self):
        """PSS summed over the program and every process below it (its web processes)."""
        children = {}
        for stat in Path("/proc").glob("[0-9]*/stat"):
            try:
                text = stat.read_text()
            except OSError:
                continue
            pid = int(stat.parent.name)
            ppid = int(text.rsplit(")", 1)[1].split()[1])
            children.setdefault(ppid, []).append(pid)
        total, pending, names = 0, [self.process.pid], []
        while pending:
            pid = pending.pop()
            pending.extend(children.get(pid, []))
            try:
                for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                names.append(Path(f"/proc/{pid}/comm").read_text().strip())
            except OSError:
                pass
        return total, names

    def stop(self):
        if self.alive():
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for helper in (self.watch, self.bus):
            helper.terminate()
            helper.wait()


def measure_size(width, height, runs, sweep, work):
    screen = OUT / "screens" / f"screen-{width}x{height}.png"
    screen.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run(["/usr/bin/python3", str(ROOT / "bench" / "make_screen.py"), str(width),
                    str(height), str(screen)], check=True)
    content = Image.open(screen).convert("RGB")
    xvfb = Xvfb(width, height)
    env = dict(os.environ, DISPLAY=xvfb.display)
    env.pop("WAYLAND_DISPLAY", None)
    result = {"size": f"{width}x{height}", "tools": {}, "stages": [], "notes": []}
    program = None
    try:
        # display sets the root window's background and exits (with status 1 even then);
        # a first capture shows whether the picture is on the screen.
        subprocess.run(["display", "-window", "root", str(screen)], env=env)
        files = work / f"{width}x{height}"
        files.mkdir()
        timed(["scrot", "-o", str(files / "check.png")], env)
        if not same_pixels(files / "check.png", content):
            raise RuntimeError("the picture did not reach the screen")
        tools = {
            "scrot": lambda: timed(["scrot", "-o", str(files / "scrot.png")], env),
            "maim": lambda: timed(["maim", "-u", str(files / "maim.png")], env),
        }
        outputs = {"scrot": files / "scrot.png", "maim": files / "maim.png"}
        if PROGRAM.exists():
            program = Program(env, files / "program")
            result["startup_ms"] = program.startup_ms
            if program.alive():
                program.hide_windows()
                time.sleep(0.5)
                timed(["scrot", "-o", str(files / "check.png")], env)
                if not same_pixels(files / "check.png", content):
                    result["notes"].append("the program's window still covers the picture")
                tools["zefu-screenshot (key → file)"] = program.shot
            else:
                result["notes"].append(
                    f"the program ended at start-up; see bench/out/program-{width}x{height}.log")
        else:
            result["notes"].append(f"{PROGRAM} is missing")
        times = {name: [] for name in tools}
        # One untimed round: the program makes its shared-memory segment, encoder threads and
        # buffers at its first capture, the other tools get their files into the page cache.
        for name, run in list(tools.items()):
            try:
                run()
            except RuntimeError as error:
                del tools[name]
                result["notes"].append(f"{name} left out: {error} (see bench/out/program-{width}x{height}.log)")
        for round_ in range(runs):
            for name, run in tools.items():
                times[name].append(run())
            log(f"{width}x{height}: round {round_ + 1}/{runs}")
        if "zefu-screenshot (key → file)" in tools and program.alive():
            outputs["zefu-screenshot (key → file)"] = program.last
            time.sleep(2)
            result["idle_pss_kib"], result["processes"] = program.idle_pss_kib()
        for name, values in times.items():
            if name not in tools:
                continue
            path = outputs[name]
            result["tools"][name] = {
                "ms": values,
                "bytes": path.stat().st_size,
                "exact": same_pixels(path, content),
                "mode": Image.open(path).mode,
            }
        stage_command = [str(STAGE_BENCH), "--out", str(files / "stages"), "--runs",
                         str(max(3, runs // 2))]
        if sweep:
            stage_command.append("--sweep")
        frame_note = "frames grabbed from the X server"
        if subprocess.run([str(STAGE_BENCH), "--out", str(files / "probe"), "--runs", "0"],
                          env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode:
            stage_command += ["--frame", str(screen)]
            frame_note = "frame read from the picture on the screen (no X capture in this build)"
        result["notes"].append("stages: " + frame_note)
        log(f"{width}x{height}: stage bench")
        stages = subprocess.run(stage_command, env=env, check=True, stdout=subprocess.PIPE,
                                text=True).stdout
        result["stages"] = [json.loads(line) for line in stages.splitlines() if line.strip()]
    finally:
        if program is not None:
            program.stop()
        xvfb.stop()
    return result


def tables(results, header):
    lines = [header, ""]
    for result in results:
        tools = result["tools"]
        scrot = median(tools["scrot"]["ms"])
        maim_bytes = tools["maim"]["bytes"]
        lines += [f"### {result['size']}: whole tools", "",
                  "| tool | median ms | min ms | max ms | median / scrot | file bytes | "
                  "size / maim | exact pixels |",
                  "|---|---:|---:|---:|---:|---:|---:|---|"]
        for name, tool in tools.items():
            m = median(tool["ms"])
            lines.append(
                f"| {name} | {m:.1f} | {min(tool['ms']):.1f} | {max(tool['ms']):.1f} | "
                f"{m / scrot:.3f} | {tool['bytes']:,} | {tool['bytes'] / maim_bytes:.3f} | "
                f"{'yes' if tool['exact'] else 'NO'} ({tool['mode']}) |")
        lines.append("")
        lines += [f"### {result['size']}: stages in one process (median ms of "
                  f"{len(result['stages'][0]['total_ms']) if result['stages'] else 0} runs)", "",
                  "| encoder | grab | convert+filter | compress | write | total | total / scrot "
                  "| file bytes | size / maim | exact pixels |",
                  "|---|---:|---:|---:|---:|---:|---:|---:|---:|---|"]
        for stage in result["stages"]:
            total = median(stage["total_ms"])
            lines.append(
                f"| {stage['name']} | {fmt_ms(median(stage['grab_ms']))} | "
                f"{fmt_ms(median(stage['convert_filter_ms']))} | "
                f"{fmt_ms(median(stage['compress_ms']))} | {fmt_ms(median(stage['write_ms']))} | "
                f"{fmt_ms(total)} | {total / scrot:.3f} | {stage['bytes']:,} | "
                f"{stage['bytes'] / maim_bytes:.3f} | "
                f"{'yes' if stage['exact'] else 'NO: ' + stage.get('failure', '')} |")
        lines.append("")
        if "idle_pss_kib" in result:
            lines += [f"### {result['size']}: the program", "",
                      f"- start-up (process start → page shown): "
                      f"{fmt_ms(result.get('startup_ms'))} ms",
                      f"- idle memory (PSS summed over its processes "
                      f"{', '.join(result.get('processes', []))}): "
                      f"{result.get('idle_pss_kib', 0) / 1024:.1f} MiB", ""]
        for note in result["notes"]:
            lines.append(f"- {note}")
        lines.append("")
    return "\n".join(lines)


def main():
    global PROGRAM, STAGE_BENCH
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--runs", type=int, default=15, help="runs of each tool per size")
    parser.add_argument("--sizes", default="1920x1080,3840x2160")
    parser.add_argument("--no-sweep", action="store_true",
                        help="time only the chosen encoder settings in the stage bench")
    parser.add_argument("--program", type=Path, default=PROGRAM,
                        help="the program to drive by its hot key (default: the release build)")
    parser.add_argument("--stage-bench", type=Path, default=STAGE_BENCH)
    parser.add_argument("--no-corpus", action="store_true",
                        help="leave out the table of the kinds of screen (bench/corpus.py)")
    parser.add_argument("--no-soak", action="store_true",
                        help="leave out the soak of the program in the tray (bench/footprint.py)")
    parser.add_argument("--no-tray", action="store_true",
                        help="leave out bench/footprint.py: idle memory, start-up, knobs, soak")
    args = parser.parse_args()
    PROGRAM, STAGE_BENCH = args.program.resolve(), args.stage_bench.resolve()
    OUT.mkdir(parents=True, exist_ok=True)
    load_before = os.getloadavg()
    results, corpus = [], []
    with tempfile.TemporaryDirectory(prefix="zefu-bench-", dir=OUT) as work:
        for size in args.sizes.split(","):
            width, height = (int(v) for v in size.split("x"))
            results.append(measure_size(width, height, args.runs, not args.no_sweep, Path(work)))
            if not args.no_corpus:
                corpus.append(corpus_bench.measure(width, height, args.runs, Path(work), {
                    "Xvfb": Xvfb, "Program": Program, "timed": timed, "same_pixels": same_pixels,
                    "env": os.environ, "stage_bench": STAGE_BENCH}))
    tray = None
    if not args.no_tray and PROGRAM.exists():
        log("the program in the tray (bench/footprint.py)")
        tray = footprint.run(PROGRAM, OUT / "footprint.json", soak=not args.no_soak)
    load_after = os.getloadavg()
    cpu = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                if line.startswith("model name")), "?")
    header = (f"## Bench {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}\n\n"
              f"{os.cpu_count()} × {cpu}; load average {load_before[0]:.1f} before, "
              f"{load_after[0]:.1f} after; {args.runs} runs of each tool per size, alternating; "
              f"program {PROGRAM}.")
    text = tables(results, header) + "\n" + corpus_bench.tables(corpus)
    if tray:
        text += "\n" + footprint.tables(tray) + "\n"
    print(text)
    (OUT / "results.md").write_text(text + "\n")
    stamp = time.strftime("%Y%m%d-%H%M%S", time.gmtime())
    (OUT / f"results-{stamp}.md").write_text(text + "\n")
    (OUT / f"results-{stamp}.json").write_text(json.dumps({"sizes": results, "corpus": corpus, "tray": tray}, indent=1))


if __name__ == "__main__":
    main()
