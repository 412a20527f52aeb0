"""The files the real program writes, at their edges.

A capture killed while it writes its picture; names at the system's length limit; a save folder
holding a NUL; settings and counter files that a user keeps elsewhere through symbolic links.
"""

import os
import random
import shutil
import signal
import stat
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import DATA_FOLDER_NAME, Program  # noqa: E402

EXECUTABLE = harness.executable()
HOTKEY = "alt+shift+s"
# 83 times 截 and an underscore: 250 bytes, so that "…5.png" is 255 bytes, the most a name takes.
LONG_PREFIX = "截" * 83 + "_"


def settings_text(**changes):
    """The settings file for a capture that counts on across runs and shows no notification."""
    return harness.settings_json(**{"counter_reset": "permanent", "show_notification": False,
                                    **changes})


def press_hotkey(program):
    program.run_x("xdotool", "key", HOTKEY)


def error_lines(program):
    return [line for line in program.stderr().splitlines() if line.startswith("screenshot error: ")]


def fill_screen_with_noise(program, seed):
    """Random pixels over the whole root window: a picture that takes long to compress."""
    from Xlib import X, display
    connection = display.Display(program.display)
    try:
        screen = connection.screen()
        root = screen.root
        gc = root.create_gc()
        width, height = screen.width_in_pixels, screen.height_in_pixels
        rows = max(1, 200000 // (width * 4))  # stays inside the core protocol's request size
        rng = random.Random(seed)
        for top in range(0, height, rows):
            band = min(rows, height - top)
            root.put_image(gc, 0, top, width, band, X.ZPixmap, screen.root_depth, 0,
                           rng.randbytes(width * band * 4))
        connection.sync()
    finally:
        connection.close()


def open_files_in(pid, folder):
    """What the process has open inside `folder` (an unnamed file shows as "#N (deleted)")."""
    found = []
    fds = f"/proc/{pid}/fd"
    try:
        names = os.listdir(fds)
    except OSError:
        return found
    for name in names:
        try:
            target = os.readlink(f"{fds}/{name}")
        except OSError:
            continue
        if target.startswith(str(folder) + "/"):
            found.append(target)
    return found


class KilledCaptureTest(unittest.TestCase):
    ROUNDS = 2

    def test_a_capture_killed_while_it_writes_leaves_no_file(self):
        seen = []
        for round_number in range(self.ROUNDS):
            program = Program(EXECUTABLE, screen="3840x2160x24")
            program._settings = settings_text(save_path=str(program.save_folder))
            with program:
                program.find("保存并开始", "push button", timeout=20)
                fill_screen_with_noise(program, round_number)
                press_hotkey(program)
                # Caught with its picture's file open, before it is published.
                opened = harness.wait_for(
                    lambda: open_files_in(program.process.pid, program.save_folder),
                    "the capture's file to be open", timeout=30, interval=0.002)
                program.process.send_signal(signal.SIGKILL)
                program.process.wait(5)
                seen += opened
                self.assertEqual(os.listdir(program.save_folder), [], f"round {round_number}")
        print(f"killed {self.ROUNDS} captures holding {seen}", file=sys.stderr)


class NameTest(unittest.TestCase):
    def test_a_name_of_255_bytes_is_saved(self):
        program = Program(EXECUTABLE, screen="640x480x24", counter="5")
        program._settings = settings_text(naming_mode="prefix", prefix=LONG_PREFIX,
                                          save_path=str(program.save_folder))
        with program:
            program.find("保存并开始", "push button", timeout=20)
            press_hotkey(program)
            name = LONG_PREFIX + "5.png"
            self.assertEqual(len(name.encode()), 255)
            program.wait_for(lambda: program.counter_file().read_text() == "6", "counter at 6")
            self.assertEqual(os.listdir(program.save_folder), [name])
            self.assertEqual(error_lines(program), [])

    def test_a_save_folder_holding_a_nul_makes_nothing(self):
        program = Program(EXECUTABLE, screen="640x480x24", counter="5")
        folder = str(program.save_folder / "made") + "\0" + "/cut"
        program._settings = settings_text(save_path=folder)
        with program:
            program.find("保存并开始", "push button", timeout=20)
            press_hotkey(program)
            line = program.wait_for(lambda: error_lines(program), "the capture's error")[0]
            print(line, file=sys.stderr)
            self.assertEqual(os.listdir(program.save_folder), [], "the folder cut at the NUL")
            self.assertEqual(line, "screenshot error: cannot save the file: the path holds a NUL "
                             f"character ({program.save_folder}/made\\0/cut/5.png)")
            self.assertEqual(program.counter_file().read_text(), "5")


class LinkedDataFilesTest(unittest.TestCase):
    """A user who keeps settings.json and counter.txt in a dotfiles repository, readable only by
    them."""

    def test_saves_and_captures_write_through_the_links(self):
        root = Path(tempfile.mkdtemp(prefix="zefu-e2e-dotfiles-"))
        self.addCleanup(shutil.rmtree, root, True)
        data, dotfiles = root / DATA_FOLDER_NAME, root / "dotfiles"
        data.mkdir()
        dotfiles.mkdir()
        program = Program(EXECUTABLE, screen="640x480x24", appdata=False,
                          env={"APPDATA": str(root)})
        # An extra key, so that the program's rewrite shows: it writes the six fields only.
        written = settings_text(save_path=str(program.save_folder))
        (dotfiles / "settings.json").write_text(written[:-1] + ',"theme":"dark"}',
                                                encoding="utf-8")
        (dotfiles / "counter.txt").write_text("5")
        for name in ("settings.json", "counter.txt"):
            os.chmod(dotfiles / name, 0o600)
        (data / "settings.json").symlink_to(dotfiles / "settings.json")
        (data / "counter.txt").symlink_to(Path("..") / "dotfiles" / "counter.txt")

        with program:
            program.find("保存并开始", "push button", timeout=20)
            program.press("保存并开始")
            program.wait_for(
                lambda: (dotfiles / "settings.json").read_text(encoding="utf-8") == written,
                "settings.json rewritten at the link's target")
            program.find("立即截图", "push button")
            press_hotkey(program)
            program.wait_for(lambda: (dotfiles / "counter.txt").read_text() == "6",
                             "counter.txt at 6 at the link's target")
            self.assertEqual(os.listdir(program.save_folder), ["5.png"])

        self.assertEqual(os.readlink(data / "settings.json"), str(dotfiles / "settings.json"))
        self.assertEqual(os.readlink(data / "counter.txt"), "../dotfiles/counter.txt")
        for name in ("settings.json", "counter.txt"):
            self.assertEqual(stat.S_IMODE((dotfiles / name).stat().st_mode), 0o600, name)
        self.assertEqual(sorted(os.listdir(dotfiles)), ["counter.txt", "settings.json"])
        self.assertEqual(sorted(os.listdir(data)), ["counter.txt", "settings.json"])


if __name__ == "__main__":
    harness.run_tests()
