"""Faults the real program must survive without losing a capture or the settings.

A read-only, a full and a vanished save folder; a data folder that cannot exist; settings files
that are garbage, start with a byte-order mark, are huge or are a folder; the program killed
while it saves its settings; and a burst of hot-key presses. Folders that fail are real: tmpfs
mounts (the tests run as root, so permission bits would not stop a write).
"""

import contextlib
import hashlib
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import DATA_FOLDER_NAME, Program, settings_json  # noqa: E402

EXECUTABLE = harness.executable()
SCREEN = "640x480x24"  # small pictures keep the bursts short
HOTKEY = "alt+shift+s"
DEFAULT_ENTRIES = ["Alt+Shift+S", ""]


def permanent_settings(save_path, **changes):
    return settings_json(counter_reset="permanent", show_notification=False,
                         save_path=save_path, **changes)


@contextlib.contextmanager
def tmpfs(options):
    """A fresh tmpfs mounted with `options` on a folder of its own; unmounted afterwards."""
    folder = Path(tempfile.mkdtemp(prefix="zefu-e2e-mount-"))
    result = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "zefu-e2e", str(folder)],
                            capture_output=True, text=True)
    if result.returncode != 0:
        folder.rmdir()
        raise unittest.SkipTest(f"cannot mount a tmpfs here: {result.stderr.strip()}")
    try:
        yield folder
    finally:
        subprocess.run(["umount", str(folder)], capture_output=True)
        folder.rmdir()


def fill_up(folder):
    """Fills the file system of `folder` to the last byte; returns the filler file."""
    filler = folder / "filler"
    fd = os.open(filler, os.O_WRONLY | os.O_CREAT | os.O_EXCL)
    try:
        for size in (65536, 1):
            block = b"\0" * size
            try:
                while True:
                    os.write(fd, block)
            except OSError:
                pass
    finally:
        os.close(fd)
    return filler


def press_hotkey(program, times=1, delay_ms=12):
    program.run_x("xdotool", "key", "--delay", str(delay_ms), *([HOTKEY] * times))


def error_lines(program):
    return [line for line in program.stderr().splitlines() if line.startswith("screenshot error: ")]


def file_state(path):
    """What a test compares to show a file or folder was left as it was."""
    if path.is_dir():
        return ("folder", sorted((p.name, p.read_bytes()) for p in path.iterdir()))
    data = path.read_bytes()
    return ("file", len(data), hashlib.sha256(data).hexdigest(), path.stat().st_mtime_ns)


def assert_picture(test, path, size):
    from PIL import Image
    with Image.open(path) as image:
        image.load()  # decodes every row: a cut file fails here
        test.assertEqual(image.size, size)
        test.assertEqual(image.mode, "RGBA")


def program_with(appdata_text=None, counter=None, **kwargs):
    """A Program whose settings may name its own save folder (written before the start)."""
    program = Program(EXECUTABLE, screen=SCREEN, counter=counter, **kwargs)
    if appdata_text is not None:
        program._settings = appdata_text(program)
    return program


class CaptureFaultTest(unittest.TestCase):
    def test_read_only_save_folder_keeps_the_number_and_leaves_nothing(self):
        with tmpfs("ro,size=8m") as folder:
            program = program_with(lambda p: permanent_settings(folder), counter="5")
            with program:
                program.find("保存并开始", "push button", timeout=20)
                press_hotkey(program)
                line = program.wait_for(lambda: error_lines(program), "the capture's error")[0]
                print(line, file=sys.stderr)
                self.assertIn(str(folder), line)
                self.assertEqual(os.listdir(folder), [])
                self.assertEqual(program.counter_file().read_text(), "5")

                # Once the folder takes files, the same number is used: none was used up.
                subprocess.run(["mount", "-o", "remount,rw", str(folder)], check=True)
                press_hotkey(program)
                program.wait_for(lambda: (folder / "5.png").exists(), "5.png")
                program.wait_for(lambda: program.counter_file().read_text() == "6",
                                 "the counter file at 6")
                self.assertEqual(os.listdir(folder), ["5.png"])
                assert_picture(self, folder / "5.png", (640, 480))
                self.assertEqual(len(error_lines(program)), 1)

    def test_full_disk_leaves_no_partial_file(self):
        with tmpfs("size=1m") as folder:
            filler = fill_up(folder)
            program = program_with(lambda p: permanent_settings(folder), counter="5")
            with program:
                program.find("保存并开始", "push button", timeout=20)
                for attempt in range(1, 3):
                    press_hotkey(program)
                    program.wait_for(lambda: len(error_lines(program)) == attempt,
                                     f"error {attempt}")
                print(error_lines(program)[0], file=sys.stderr)
                self.assertEqual(os.listdir(folder), ["filler"])
                self.assertEqual(program.counter_file().read_text(), "5")

                filler.unlink()
                press_hotkey(program)
                program.wait_for(lambda: program.counter_file().read_text() == "6",
                                 "the counter file at 6")
                self.assertEqual(os.listdir(folder), ["5.png"])
                assert_picture(self, folder / "5.png", (640, 480))

    def test_save_folder_deleted_between_captures_is_made_again(self):
        program = program_with(lambda p: permanent_settings(p.save_folder / "shots" / "今天"),
                               counter="5")
        with program:
            shots = program.save_folder / "shots" / "今天"
            program.find("保存并开始", "push button", timeout=20)
            press_hotkey(program)
            program.wait_for(lambda: (shots / "5.png").exists(), "5.png")
            program.wait_for(lambda: program.counter_file().read_text() == "6", "counter at 6")
            shutil.rmtree(program.save_folder / "shots")

            press_hotkey(program)
            program.wait_for(lambda: program.counter_file().read_text() == "7", "counter at 7")
            self.assertEqual(os.listdir(shots), ["6.png"])
            assert_picture(self, shots / "6.png", (640, 480))
            self.assertEqual(error_lines(program), [])


class DataFolderFaultTest(unittest.TestCase):
    def start_with_appdata(self, appdata):
        return Program(EXECUTABLE, screen=SCREEN, appdata=False, env={"APPDATA": str(appdata)})

    def test_appdata_pointing_at_a_file(self):
        root = Path(tempfile.mkdtemp(prefix="zefu-e2e-appdata-"))
        self.addCleanup(shutil.rmtree, root, True)
        appdata = root / "appdata"
        appdata.write_text("not a folder")
        before = file_state(appdata)
        with self.start_with_appdata(appdata) as program:
            program.wait_for(lambda: program.entry_texts() == DEFAULT_ENTRIES, "the defaults")
            shots = program.save_folder / "shots"
            program.fill(program.entries()[-1], str(shots))
            program.wait_for(lambda: str(shots) in program.entry_texts(), "the typed folder")
            program.press("保存并开始")
            program.find("立即截图", "push button")
            # The settings could not be written, but they are in force: the hot key captures.
            press_hotkey(program)
            program.wait_for(lambda: (shots / "1.png").exists(), "1.png")
            assert_picture(self, shots / "1.png", (640, 480))
            self.assertTrue(program.running())
        self.assertEqual(file_state(appdata), before)
        self.assertEqual(os.listdir(root), ["appdata"])

    def test_unusable_settings_files_give_the_defaults_and_stay(self):
        garbage = random.Random(9).randbytes(4096)
        huge_tail = b'{"hotkey":"Ctrl+Alt+K","theme":"' + b"x" * (100 << 20) + b'"}'
        cases = {
            "garbage": lambda path: path.write_bytes(garbage),
            "byte-order mark": lambda path: path.write_bytes(
                b"\xef\xbb\xbf" + settings_json(hotkey="Ctrl+Alt+K", save_path="/srv").encode()),
            "100 MB": lambda path: path.write_bytes(huge_tail),
            "a folder": lambda path: (path.mkdir(), (path / "inside").write_text("kept")),
        }
        for name, make in cases.items():
            with self.subTest(name):
                root = Path(tempfile.mkdtemp(prefix="zefu-e2e-appdata-"))
                self.addCleanup(shutil.rmtree, root, True)
                settings = root / DATA_FOLDER_NAME / "settings.json"
                settings.parent.mkdir()
                make(settings)
                before = file_state(settings)
                with self.start_with_appdata(root) as program:
                    program.wait_for(lambda: program.entry_texts() == DEFAULT_ENTRIES,
                                     "the defaults", timeout=20)
                    print(f"{name}: defaults shown "
                          f"{time.monotonic() - program.started_at:.2f} s after the start",
                          file=sys.stderr)
                    self.assertTrue(program.running())
                self.assertEqual(file_state(settings), before)


def click(program, node):
    """A real pointer click in the middle of an accessible."""
    import pyatspi
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    program.run_x("xdotool", "mousemove", "--sync", str(box.x + box.width // 2),
                  str(box.y + box.height // 2), "click", "1")


class SettingsKillTest(unittest.TestCase):
    ROUNDS = 6

    def test_settings_file_is_a_whole_record_after_sigkill_during_saves(self):
        rng = random.Random(4)
        leftovers = []
        saves = 0
        for round_number in range(self.ROUNDS):
            # The full-size screen: the choices below the fold must be on it to be clicked.
            with Program(EXECUTABLE) as program:
                folder = program.save_folder
                program.find("保存并开始", "push button", timeout=20)
                program.fill(program.entries()[-1], str(folder))
                program.wait_for(lambda: str(folder) in program.entry_texts(), "the folder")
                records = {settings_json(save_path=str(folder), show_notification=value)
                           for value in (True, False)}
                kill_after = rng.randrange(3, 12)
                for save in range(kill_after + 1):
                    # The choice cards have no names; the notification pair comes last.
                    notify, silent = program.find_all(role="label")[-2:]
                    click(program, silent if save % 2 == 0 else notify)
                    program.press("保存并开始")
                    saves += 1
                    if save == kill_after:
                        # Somewhere inside the write that this click starts.
                        time.sleep(rng.uniform(0, 0.02))
                        program.process.send_signal(signal.SIGKILL)
                        program.process.wait(5)
                        break
                    program.find("立即截图", "push button")
                    program.press("打开设置")
                    program.find("保存并开始", "push button")
                text = program.settings_file().read_text(encoding="utf-8")
                self.assertIn(text, records, f"round {round_number}")
                leftovers += [p.name for p in program.data_folder.iterdir()
                              if p.name != "settings.json"]
        print(f"{saves} saves, {self.ROUNDS} kills; files left beside settings.json: "
              f"{leftovers or 'none'}", file=sys.stderr)


class HotkeyBurstTest(unittest.TestCase):
    PRESSES = 200

    def test_200_quick_presses_give_200_consecutive_files(self):
        first = 41
        program = program_with(lambda p: permanent_settings(p.save_folder), counter=str(first))
        with program:
            program.find("保存并开始", "push button", timeout=20)
            started = time.monotonic()
            press_hotkey(program, self.PRESSES, delay_ms=5)
            expected = {f"{n}.png" for n in range(first, first + self.PRESSES)}
            program.wait_for(lambda: len(os.listdir(program.save_folder)) >= self.PRESSES,
                             f"{self.PRESSES} files", timeout=120)
            print(f"{self.PRESSES} presses saved in {time.monotonic() - started:.2f} s",
                  file=sys.stderr)
            time.sleep(1.0)  # room for a wrong extra capture to show
            self.assertEqual(set(os.listdir(program.save_folder)), expected)
            self.assertEqual(program.counter_file().read_text(), str(first + self.PRESSES))
            for name in sorted(expected):
                assert_picture(self, program.save_folder / name, (640, 480))
            self.assertEqual(error_lines(program), [])


if __name__ == "__main__":
    harness.run_tests()
