#!/usr/bin/python3
"""The program in the tray: idle memory shown and hidden, start-up, what each web-view knob saves,
a soak, and Flameshot's idle memory measured the same way. Writes one JSON document.

Each program runs on a desktop of its own (Xvfb, a notification daemon, a tray host) inside a
private D-Bus session, driven as a person would (the e2e harness). Memory is PSS summed over the
program's processes, once as the kernel reports it and once shared only within the session
(bench/pss.py); the second does not move when other WebKit programs run on the machine, so it is
the one compared with the goals.

    footprint.py --program build/release/zefu-screenshot --out result.json [--no-soak]
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "bench"))
import harness  # noqa: E402
import page_look  # noqa: E402
import pss  # noqa: E402

SETTLE_S = 6.0
KNOBS = ["gdk-gl", "compositing", "jit", "dmabuf"]
HOTKEY_XDOTOOL = "alt+shift+s"
_SESSION_MARK = "ZEFU_FOOTPRINT_BUS"


def log(*parts):
    print("footprint:", *parts, file=sys.stderr, flush=True)


def settings(save_path):
    return {"hotkey": "Alt+Shift+S", "naming_mode": "number", "prefix": "",
            "counter_reset": "session", "show_notification": False, "save_path": str(save_path)}


def memory(root_pid):
    """Plain and session-shared PSS of the process tree, in MiB, with the breakdown."""
    pids = pss.process_tree(root_pid)
    plain = pss.plain_pss(pids)
    alone = pss.alone_pss(pids, pss.process_tree(os.getppid()))
    anonymous = pss.anonymous_kib(pids)
    result = {"plain_mib": sum(plain.values()) / 1024,
              "anonymous_mib": sum(anonymous.values()) / 1024,
              "anonymous_processes": {pss.comm(p): anonymous[p] / 1024 for p in anonymous},
              "processes": {f"{pss.comm(pid)}": plain[pid] / 1024 for pid in pids if pid in plain}}
    if alone:
        totals, by_mapping = alone
        result["alone_mib"] = sum(totals.values()) / 1024
        result["alone_processes"] = {pss.comm(pid): totals[pid] / 1024 for pid in totals}
        result["alone_groups"] = {
            pss.comm(pid): {k: v / 1024 for k, v in pss.grouped(by_mapping[pid]).most_common()}
            for pid in totals}
        result["alone_top_mappings"] = {
            pss.comm(pid): [[name, kib / 1024] for name, kib in
                            sorted(by_mapping[pid].items(), key=lambda kv: -kv[1])[:12]]
            for pid in totals}
    return result


def figure(measured):
    return measured.get("alone_mib", measured["plain_mib"])


def settled_memory(root_pid, since):
    """Memory once SETTLE_S have passed since `since` and two readings a second apart agree
    within 0.5 MiB (at most 20 s more)."""
    time.sleep(max(0.0, since + SETTLE_S - time.monotonic()))
    last = memory(root_pid)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        time.sleep(1.0)
        now = memory(root_pid)
        if abs(figure(now) - figure(last)) < 0.5:
            return now
        last = now
    return last


class Desktop(harness.Program):
    """The harness's program with the bench's needs: when its page was first shown, the tray.
    Without `accessible` no assistive technology is about: the page is then driven by clicks."""

    def __init__(self, *args, accessible=True, **kwargs):
        super().__init__(*args, **kwargs)
        self.accessible = accessible
        if not accessible:
            self._extra_env["NO_AT_BRIDGE"] = "1"

    def start(self):
        if self.accessible:
            import pyatspi
            pyatspi.Registry.getDesktop(0)  # the bench's own accessibility start-up not counted
        super().start()

    def click(self, point):
        self.run_x("xdotool", "mousemove", str(point[0]), str(point[1]), "click", "1")

    def page_shown_ms(self, timeout=30.0):
        """Milliseconds from the spawn to the first named push button in the page."""
        import pyatspi
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                try:
                    if app is not None and app.get_process_id() == self.process.pid and \
                            _has_button(app):
                        return (time.monotonic() - self.started_at) * 1000
                except Exception:
                    continue
            time.sleep(0.005)
        return None

    def tray_icon(self):
        last = [None, 0.0]

        def settled():
            found = self.run_x("xdotool", "search", "--classname", "^main-tray$",
                               check=False).split()
            geometry = None
            for window in found:
                g = self.window_geometry(int(window))
                if g["map_state"] == "IsViewable":
                    geometry = (g["x"], g["y"], g["width"], g["height"])
            if geometry != last[0]:
                last[0], last[1] = geometry, time.monotonic()
                return None
            return geometry if geometry and time.monotonic() - last[1] > 0.7 else None
        return self.wait_for(settled, "the tray icon in the tray", timeout=15)


def _has_button(node, depth=0):
    import pyatspi
    if node is None or depth > 40:
        return False
    try:
        if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name:
            return True
        return any(_has_button(node.getChildAtIndex(i), depth + 1)
                   for i in range(node.childCount))
    except Exception:
        return False


class FastStart(Desktop):
    """Spawns the program and returns at once: start-up is timed on the page, not the window."""

    def start(self):
        import pyatspi
        pyatspi.Registry.getDesktop(0)
        self.data_folder.mkdir(parents=True)
        self.settings_file().write_text(json.dumps(self._settings, ensure_ascii=False))
        xvfb, self.display = harness._start_xvfb(self.root, self._screen)
        self._helpers.append(xvfb)
        env = self._base_env()
        self._helpers.append(harness._spawn(["dunst"], self.root, None, None, env=env))
        self.wait_for(self._dunst_ready, "the notification daemon", timeout=10)
        app_env = dict(env, APPDATA=str(self.appdata), **self._extra_env)
        self.stderr_path = self.root / "program.err"
        self.stdout_path = self.root / "program.out"
        self.started_at = time.monotonic()
        self.process = harness._spawn([self.executable], self.root, "program.out",
                                      "program.err", env=app_env, cwd=self.root)


def idle(program, untuned=""):
    """Memory shown (SETTLE_S after the start) and hidden (closed to the tray)."""
    env = {"ZEFU_UNTUNED": untuned} if untuned else {}
    desktop = Desktop(program, env=env)
    desktop._settings = settings(desktop.save_folder)
    with desktop:
        shown = settled_memory(desktop.process.pid, desktop.started_at)
        desktop.request_close()
        desktop.wait_for(lambda: not desktop.window_viewable(), "the window to hide")
        hidden = settled_memory(desktop.process.pid, time.monotonic())
        return {"shown": shown, "hidden": hidden}


def startup(program, runs, untuned=""):
    """Start-up times, each run in a D-Bus session of its own: the accessibility registry of a
    long session fills with the programs that came and went, and looking through them would be
    counted in the start-up."""
    times = []
    for run in range(runs):
        command = ["dbus-run-session", "--", "/usr/bin/python3", __file__, "--program",
                   str(program), "--out", "-", "--startup-probe", "--untuned", untuned]
        runtime = tempfile.mkdtemp(prefix="zefu-footprint-run-")  # its own accessibility bus
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              text=True, env=dict(os.environ, XDG_RUNTIME_DIR=runtime))
        shutil.rmtree(runtime, ignore_errors=True)
        if done.returncode != 0 or not done.stdout.strip():
            raise RuntimeError("the page was never shown (ZEFU_UNTUNED=" + untuned + ")")
        times.append(float(done.stdout.split()[-1]))
        log(f"start-up{' without ' + untuned if untuned else ''} {run + 1}/{runs}: "
            f"{times[-1]:.0f} ms")
    return {"ms": times, "median_ms": statistics.median(times), "load": os.getloadavg()[0]}


def soak_alone(program, captures, cycles, out):
    """The soak in a D-Bus session of its own, where the accessibility bus stays off."""
    centres = button_centres(program)
    found = Path(out).with_suffix(".soak.json")
    command = ["dbus-run-session", "--", "/usr/bin/python3", __file__, "--program", str(program),
               "--out", str(found), "--captures", str(captures), "--cycles", str(cycles),
               "--soak-probe", json.dumps(centres)]
    runtime = tempfile.mkdtemp(prefix="zefu-footprint-soak-")
    try:
        subprocess.run(command, check=True, env=dict(os.environ, XDG_RUNTIME_DIR=runtime,
                                                     **{_SESSION_MARK: runtime}))
    finally:
        shutil.rmtree(runtime, ignore_errors=True)
    result = json.loads(found.read_text())
    found.unlink()
    return result


def _probe_startup(program, untuned):
    """One start-up in this session: prints the milliseconds to the page."""
    env = {"ZEFU_UNTUNED": untuned} if untuned else {}
    with FastStart(program, settings=settings("/tmp"), env=env) as desktop:
        ms = desktop.page_shown_ms()
    if ms is None:
        sys.exit(1)
    print(f"{ms:.1f}")


def flameshot_idle():
    """Flameshot's tray daemon, started as a user's session starts it, SETTLE_S later."""
    if not shutil.which("flameshot"):
        return None
    with tempfile.TemporaryDirectory(prefix="zefu-flameshot-") as home:
        peer = harness.Program("/bin/true", settings=None)
        peer.executable = "true"
        xvfb, display = harness._start_xvfb(peer.root, "1920x1080x24")
        peer.display = display
        env = dict(peer._base_env(), HOME=home)
        helpers = [xvfb, harness._spawn(["dunst"], peer.root, None, None, env=env),
                   harness._spawn(["trayer", "--edge", "top", "--align", "right",
                                   "--SetDockType", "true"], peer.root, None, None, env=env)]
        started = time.monotonic()
        process = harness._spawn(["flameshot"], peer.root, None, "flameshot.err", env=env)
        try:
            return settled_memory(process.pid, started)
        finally:
            process.terminate()
            process.wait(10)
            for helper in reversed(helpers):
                helper.terminate()
                helper.wait(10)
            shutil.rmtree(peer.root, ignore_errors=True)


def _decodable(path):
    from PIL import Image
    try:
        with Image.open(path) as image:
            image.load()
        return True
    except Exception:
        return False


SOAK_SCREEN = "640x480x24"


def button_centres(program, screen=SOAK_SCREEN):
    """Where the page's two buttons of a save lie on the screen, found once through the
    accessibility tree, so that the soak can click them with no assistive technology about."""
    desktop = Desktop(program, screen=screen)
    desktop._settings = settings(desktop.save_folder)

    def centre(button):
        e = button.queryComponent().getExtents(0)  # screen coordinates
        return [e.x + e.width // 2, e.y + e.height // 2]
    with desktop:
        save = desktop.find("保存并开始", "push button", timeout=20)
        centres = {"save": centre(save)}
        save.queryAction().doAction(0)
        centres["open"] = centre(desktop.find("打开设置", "push button", timeout=10))
    return centres


def soak(program, captures, window_cycles, saves, centres, screen=SOAK_SCREEN):
    """Captures by hot key, close-to-tray/show cycles and settings saves by clicks on the page,
    with memory before, after the first capture, after each part and at the end. No assistive
    technology is about, as for most users: while one is, WebKit's accessibility tree of the
    page grows by a few KiB with every panel shown."""
    result = {"captures": captures, "window_cycles": window_cycles, "saves": saves,
              "first_saves": max(1, saves // 10), "errors": []}
    desktop = Desktop(program, screen=screen, accessible=False)
    desktop._settings = settings(desktop.save_folder)
    with desktop:
        errors = result["errors"]
        result["before"] = settled_memory(desktop.process.pid, desktop.started_at)

        def files():
            return sum(1 for p in desktop.save_folder.iterdir() if p.suffix == ".png")

        def capture_batch(count):
            target = files() + count
            desktop.run_x("xdotool", "key", "--delay", "15", *([HOTKEY_XDOTOOL] * count))
            try:
                desktop.wait_for(lambda: files() >= target, f"{target} files", timeout=60)
            except harness.TimedOut as error:
                errors.append(str(error))

        capture_batch(1)
        result["after_first_capture"] = settled_memory(desktop.process.pid, time.monotonic())
        started = time.monotonic()
        done = 1
        while done < captures:
            batch = min(50, captures - done)
            capture_batch(batch)
            done += batch
            if done % 1000 < 50:
                log(f"soak: {done}/{captures} captures")
        result["capture_s"] = time.monotonic() - started
        result["after_captures"] = settled_memory(desktop.process.pid, time.monotonic())

        x, y, w, h = desktop.tray_icon()
        started = time.monotonic()
        for cycle in range(window_cycles):
            try:
                desktop.request_close()
                desktop.wait_for(lambda: not desktop.window_viewable(), "the window to hide", 10)
                desktop.run_x("xdotool", "mousemove", str(x + w // 2), str(y + h // 2),
                              "click", "1")
                desktop.wait_for(desktop.window_viewable, "the window to show", 10)
            except (harness.TimedOut, RuntimeError) as error:
                errors.append(f"window cycle {cycle}: {error}")
            if (cycle + 1) % 100 == 0:
                log(f"soak: {cycle + 1}/{window_cycles} window cycles")
        result["window_s"] = time.monotonic() - started
        result["after_window_cycles"] = settled_memory(desktop.process.pid, time.monotonic())

        settings_file = desktop.settings_file()
        started = time.monotonic()
        for save in range(saves):
            try:
                before = settings_file.stat().st_mtime_ns
                desktop.click(centres["save"])
                desktop.wait_for(lambda: settings_file.stat().st_mtime_ns != before,
                                 "the settings file to be written", 10)
            except (harness.TimedOut, RuntimeError) as error:
                errors.append(f"save {save}: {error}")
            # The running panel replaces the settings once the save is answered; its button
            # then takes the click back to them (a click that comes early is the next error).
            time.sleep(0.2)
            desktop.click(centres["open"])
            time.sleep(0.2)
            if save + 1 == result["first_saves"]:
                # The first time both panels have been shown, the web process's caches fill.
                result["after_first_saves"] = settled_memory(desktop.process.pid,
                                                             time.monotonic())
            if (save + 1) % 100 == 0:
                log(f"soak: {save + 1}/{saves} saves")
        result["save_s"] = time.monotonic() - started

        result["after"] = settled_memory(desktop.process.pid, time.monotonic())
        pngs = sorted(desktop.save_folder.glob("*.png"))
        result["files"] = len(pngs)
        result["decodable"] = sum(1 for path in pngs if _decodable(path))
        result["running"] = desktop.running()
        result["stderr_errors"] = [line for line in desktop.stderr().splitlines()
                                   if "error" in line.lower() or "失败" in line]
    result["growth_mib"] = figure(result["after"]) - figure(result["before"])
    result["anonymous_growth_mib"] = {
        name: result["after"]["anonymous_processes"].get(name, 0) - value
        for name, value in result["before"]["anonymous_processes"].items()}
    result["growth_after_first_capture_mib"] = (figure(result["after"]) -
                                                figure(result["after_first_capture"]))
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", type=Path, required=True)
    parser.add_argument("--out", type=Path, required=True)
    parser.add_argument("--startup-runs", type=int, default=21)
    parser.add_argument("--no-soak", action="store_true", help="leave out the long soak")
    parser.add_argument("--no-knobs", action="store_true",
                        help="leave out the runs that measure each knob")
    parser.add_argument("--captures", type=int, default=5000)
    parser.add_argument("--cycles", type=int, default=500)
    parser.add_argument("--startup-probe", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--soak-probe", help=argparse.SUPPRESS)  # the buttons' centres, JSON
    parser.add_argument("--untuned", default="", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if not os.environ.get(_SESSION_MARK):
        runtime = tempfile.mkdtemp(prefix="zefu-footprint-")
        env = dict(os.environ, **{_SESSION_MARK: runtime, "XDG_RUNTIME_DIR": runtime})
        os.execvpe("dbus-run-session", ["dbus-run-session", "--", sys.executable, *sys.argv],
                   env)
    program = args.program.resolve()
    if args.soak_probe:
        found = soak(program, args.captures, args.cycles, args.cycles, json.loads(args.soak_probe))
        args.out.write_text(json.dumps(found, ensure_ascii=False))
        return
    subprocess.run(["dbus-send", "--session", "--dest=org.a11y.Bus", "/org/a11y/bus",
                    "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
                    "string:IsEnabled", "variant:boolean:true"], capture_output=True)
    if args.startup_probe:
        _probe_startup(program, args.untuned)
        return
    result = {"load_before": os.getloadavg()[0]}
    log("idle memory")
    result["idle"] = idle(program)
    if not args.no_knobs:
        result["knobs"] = {}
        for knob in ["all"] + KNOBS:
            untuned = ",".join(KNOBS) if knob == "all" else knob
            log(f"idle memory without {knob}")
            measured = idle(program, untuned)
            result["knobs"][knob] = {"shown": measured["shown"]}
            result["knobs"][knob]["startup"] = startup(program, max(5, args.startup_runs // 2),
                                                       untuned)
    log("the page with and without the knobs")
    look = Path(args.out).parent / "page-look"
    look.mkdir(parents=True, exist_ok=True)
    shown_folder = settings(look / "saved")
    (look / "saved").mkdir(exist_ok=True)
    before = page_look.panels(Desktop, program, shown_folder, ",".join(KNOBS), look, "untuned")
    after = page_look.panels(Desktop, program, shown_folder, "", look, "tuned")
    result["look"] = {panel: page_look.compare(before[panel], after[panel],
                                               look / f"flat-differences-{panel}.png")
                      for panel in before}
    log("start-up")
    result["startup"] = startup(program, args.startup_runs)
    log("Flameshot")
    result["flameshot"] = flameshot_idle()
    if not args.no_soak:
        log("soak")
        result["soak"] = soak_alone(program, args.captures, args.cycles, args.out)
    result["load_after"] = os.getloadavg()[0]
    args.out.write_text(json.dumps(result, indent=1, ensure_ascii=False))


def _mib(value):
    return "–" if value is None else f"{value:.1f}"


def _ms(value):
    return "–" if value is None else f"{value:.0f}"


def tables(result):
    """Markdown for bench/out/results.md."""
    lines = ["### The program in the tray", "",
             "PSS summed over the program's processes, in MiB: shared only within the bench's own "
             "desktop session (the figure held against the goals) and as the kernel reports it "
             "(lower while other WebKit programs run on the machine). Load average "
             f"{result['load_before']:.1f} before, {result['load_after']:.1f} after.", "",
             "| | session PSS MiB | kernel PSS MiB | by process (session PSS) |",
             "|---|---:|---:|---|"]

    def row(name, measured):
        if not measured:
            return f"| {name} | – | – | not measured |"
        parts = ", ".join(f"{k} {v:.1f}" for k, v in measured.get("alone_processes", {}).items())
        return (f"| {name} | {_mib(measured.get('alone_mib'))} | {_mib(measured['plain_mib'])} | "
                f"{parts} |")
    lines.append(row("idle, window shown (goal ≤ 200)", result["idle"]["shown"]))
    lines.append(row("idle, closed to the tray (goal ≤ 200)", result["idle"]["hidden"]))
    lines.append(row("Flameshot idle, same desktop", result.get("flameshot")))
    startup = result["startup"]
    lines += ["", f"Start-up, process start → page shown (a push button in the accessibility "
              f"tree): median {_ms(startup['median_ms'])} ms of {len(startup['ms'])} runs, "
              f"min {_ms(min(startup['ms']))}, max {_ms(max(startup['ms']))} (goal ≤ 400; load "
              f"{startup['load']:.1f}).", ""]
    shown = result["idle"]["shown"]
    if "alone_groups" in shown:
        lines += ["Where the shown idle memory lives (session PSS MiB by mapping group):", "",
                  "| group | " + " | ".join(shown["alone_groups"]) + " |",
                  "|---|" + "---:|" * len(shown["alone_groups"])]
        groups = sorted({g for per in shown["alone_groups"].values() for g in per},
                        key=lambda g: -sum(p.get(g, 0) for p in shown["alone_groups"].values()))
        for group in groups:
            lines.append(f"| {group} | " + " | ".join(
                _mib(per.get(group, 0)) for per in shown["alone_groups"].values()) + " |")
        lines.append("")
    if "knobs" in result:
        everything = result["knobs"]["all"]
        base = everything["shown"].get("alone_mib", everything["shown"]["plain_mib"])
        lines += ["Each knob (ZEFU_UNTUNED leaves it out): idle memory shown and start-up "
                  f"median of {len(everything['startup']['ms'])} runs.", "",
                  "| knobs | session PSS MiB | start-up ms |", "|---|---:|---:|",
                  f"| none (the toolkit's defaults) | {_mib(base)} | "
                  f"{_ms(everything['startup']['median_ms'])} |",
                  f"| all | {_mib(figure(result['idle']['shown']))} | "
                  f"{_ms(startup['median_ms'])} |"]
        for knob in KNOBS:
            measured = result["knobs"][knob]
            lines.append(f"| all but {knob} | {_mib(figure(measured['shown']))} | "
                         f"{_ms(measured['startup']['median_ms'])} |")
        lines.append("")
    if "look" in result:
        lines += ["The page with the knobs against the page without them (pixels that differ; "
                  "off an edge means no pixel of the 5×5 neighbourhood has another colour):", ""]
        for panel, look in result["look"].items():
            lines.append(f"- {panel} panel: {look['differing']} of {look['pixels']} pixels "
                         f"differ, {look['in_flat_areas']} off an edge (by at most "
                         f"{look['largest_in_flat_areas']} levels); bench/out/page-look/")
        lines.append("")
    soak = result.get("soak")
    if soak:
        lines += [f"Soak ({soak['captures']} captures by hot key on a 640×480 screen, "
                  f"{soak['window_cycles']} close-to-tray/show cycles, {soak['saves']} settings "
                  "saves by clicks on the page, no assistive technology about):", "",
                  f"- session PSS before {_mib(figure(soak['before']))} MiB, after the first "
                  f"capture {_mib(figure(soak['after_first_capture']))}, at the end "
                  f"{_mib(figure(soak['after']))}: growth {soak['growth_mib']:+.1f} MiB "
                  f"({soak['growth_after_first_capture_mib']:+.1f} after the first capture; "
                  "goal ≤ 5)",
                  "- session PSS after the captures "
                  f"{_mib(figure(soak['after_captures']))} MiB, after the window cycles "
                  f"{_mib(figure(soak['after_window_cycles']))}, after the first "
                  f"{soak['first_saves']} saves "
                  f"{_mib(figure(soak['after_first_saves']))}",
                  "- anonymous memory in use (no file page counted, so no reclaim of the "
                  "machine moves it), growth by process: " + ", ".join(
                      f"{name} {value:+.1f} MiB"
                      for name, value in soak["anonymous_growth_mib"].items()),
                  f"- files: {soak['files']}, decodable {soak['decodable']}; still running: "
                  f"{'yes' if soak['running'] else 'NO'}; errors: {len(soak['errors'])}"
                  + (f" (first: {soak['errors'][0]})" if soak["errors"] else "")
                  + f"; error lines on standard error: {len(soak['stderr_errors'])}",
                  f"- took {soak['capture_s']:.0f} s for the captures, {soak['window_s']:.0f} s "
                  f"for the window cycles, {soak['save_s']:.0f} s for the saves", ""]
    return "\n".join(lines)


def run(program, out, soak=True):
    """Runs this module in a session of its own; returns its result."""
    command = ["/usr/bin/python3", __file__, "--program", str(program), "--out", str(out)]
    if not soak:
        command.append("--no-soak")
    subprocess.run(command, check=True)
    return json.loads(Path(out).read_text())


if __name__ == "__main__":
    main()
