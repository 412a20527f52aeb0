"""The program installed as a desktop program: the install rules under any prefix, the Debian
package made from them, and that package installed on this machine, started from its menu entry
as a person would, and removed again without a trace.

The expected identity (name, version, identifier) is read from the configuration the program is
compiled with (the generated app_identity.h), so the installed files are checked against the
program, not against the build's own variables.
"""

import configparser
import contextlib
import fcntl
import hashlib
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
import harness  # noqa: E402
from harness import Program  # noqa: E402

BUILD = Path(os.environ["ZEFU_BUILD_DIR"])
ICON_FILE = Path(os.environ["ZEFU_ICON_FILE"])
ICO_TO_HICOLOR = os.environ["ZEFU_ICO_TO_HICOLOR"]


def compiled_identity():
    text = Path(os.environ["ZEFU_IDENTITY_HEADER"]).read_text(encoding="utf-8")
    return dict(re.findall(r'constexpr std::string_view k(\w+) = "([^"]*)";', text))


IDENTITY = compiled_identity()
ID = IDENTITY["Identifier"]
PACKAGE = IDENTITY["PackageName"]
PROGRAM = "zefu-screenshot"
LOCK_FOLDER = Path("/run/lock") if Path("/run/lock").is_dir() else Path(tempfile.gettempdir())
# Held while a test has the package installed on this machine; other runs wait for it.
LOCK_FILE = LOCK_FOLDER / f"{PACKAGE}-package-test.lock"
# Written before the install and removed after the removal: a package found installed with this
# file beside it was left by a run that was killed, and is the test's to remove.
MARK_FILE = LOCK_FOLDER / f"{PACKAGE}-package-test.installed"


def run(*args, env=None, check=True):
    result = subprocess.run([str(a) for a in args], capture_output=True, text=True, env=env,
                            timeout=120)
    if check and result.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, args))} failed ({result.returncode}):\n"
                             f"{result.stdout}{result.stderr}")
    return result


def icon_sizes():
    """The sizes the .ico holds, as PIL reads them (independently of the build's reader)."""
    from PIL import Image
    with Image.open(ICON_FILE) as ico:
        return sorted(size for size, _ in ico.info["sizes"])


def ico_rgba(size):
    from PIL import Image
    with Image.open(ICON_FILE) as ico:
        return ico.ico.getimage((size, size)).convert("RGBA").tobytes()


def desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    return dict(parser["Desktop Entry"])


def validate(test, share):
    """Both validators on the installed entry and AppStream file; their output goes to the log."""
    entry = share / "applications" / f"{ID}.desktop"
    metainfo = share / "metainfo" / f"{ID}.metainfo.xml"
    for args in (["desktop-file-validate", entry],
                 ["appstreamcli", "validate", "--no-net", "--explain", metainfo]):
        result = run(*args, check=False)
        print(f"$ {' '.join(map(str, args))}\n{result.stdout}{result.stderr}", file=sys.stderr)
        test.assertEqual(result.returncode, 0, f"{args[0]} refused {args[-1]}")


def check_installed_files(test, prefix):
    """What an install under `prefix` must hold, checked file by file."""
    from PIL import Image
    share = prefix / "share"
    program = prefix / "bin" / PROGRAM
    test.assertTrue(os.access(program, os.X_OK), program)

    entry = desktop_entry(share / "applications" / f"{ID}.desktop")
    test.assertEqual(entry["Type"], "Application")
    test.assertEqual(entry["Name"], IDENTITY["ProductName"])
    test.assertEqual(entry["Icon"], ID)
    test.assertEqual(entry["Exec"], PROGRAM)
    test.assertEqual(entry["Categories"], "Utility;Graphics;")
    test.assertEqual(entry["StartupNotify"], "true")
    test.assertIn("StartupWMClass", entry)  # its value is checked on the running window

    metainfo = ElementTree.parse(share / "metainfo" / f"{ID}.metainfo.xml").getroot()
    test.assertEqual(metainfo.findtext("id"), ID)
    test.assertEqual(metainfo.findtext("name"), IDENTITY["ProductName"])
    test.assertEqual([r.get("version") for r in metainfo.iter("release")], [IDENTITY["Version"]])
    test.assertEqual(metainfo.findtext("launchable"), f"{ID}.desktop")

    hicolor = share / "icons" / "hicolor"
    installed = sorted(p.relative_to(hicolor).as_posix() for p in hicolor.rglob(f"{ID}.*"))
    test.assertEqual(installed, sorted(f"{n}x{n}/apps/{ID}.png" for n in icon_sizes()))
    for size in icon_sizes():
        with Image.open(hicolor / f"{size}x{size}" / "apps" / f"{ID}.png") as png:
            test.assertEqual((png.format, png.size), ("PNG", (size, size)))
            test.assertEqual(png.convert("RGBA").tobytes(), ico_rgba(size), f"{size} pixels")
    validate(test, share)


def build_package(folder):
    """`cpack -G DEB` from the release build, into `folder`; the .deb's path."""
    run(os.environ["ZEFU_CPACK"], "-G", "DEB", "-B", folder, "--config",
        BUILD / "CPackConfig.cmake")
    debs = list(Path(folder).glob("*.deb"))
    if len(debs) != 1:
        raise AssertionError(f"cpack made {debs}")
    return debs[0]


def package_paths(deb, folders=True):
    """Every path in the package as installed (/usr/...), from `dpkg-deb -c`; or its files."""
    listing = run("dpkg-deb", "-c", deb).stdout
    print(f"$ dpkg-deb -c {deb.name}\n{listing}", file=sys.stderr)
    paths = []
    for line in listing.splitlines():
        name = line.split(None, 5)[5].split(" -> ")[0].removeprefix(".").rstrip("/")
        if name and (folders or not line.startswith("d")):
            paths.append(name)
    return paths


class IconToolTest(unittest.TestCase):
    """The build's .ico reader refuses a broken icon with a clear error and writes nothing."""

    def patched(self, changes):
        data = bytearray(ICON_FILE.read_bytes())
        for offset, value in changes:
            data[offset] = value
        return bytes(data)

    def entry_offset(self, size):
        data = ICON_FILE.read_bytes()
        for i in range(int.from_bytes(data[4:6], "little")):
            if (data[6 + 16 * i] or 256) == size:
                return 6 + 16 * i
        raise AssertionError(f"no {size}-pixel entry")

    def test_broken_icons_are_refused_and_leave_no_file(self):
        whole = ICON_FILE.read_bytes()
        cases = [
            ("not an icon", b"GIF89a not an icon", "not an icon file"),
            ("cut short", whole[:20000], "cut short"),
            ("no images", b"\0\0\1\0\0\0", "holds no image"),
            ("two of one size", self.patched([(self.entry_offset(24), 16),
                                              (self.entry_offset(24) + 1, 16)]),
             "two images of 16 pixels"),
            ("bitmap of another size", self.patched([(self.entry_offset(48), 40),
                                                     (self.entry_offset(48) + 1, 40)]),
             "40-pixel bitmap's size does not match its directory entry"),
            ("PNG of another size", self.patched([(self.entry_offset(256), 128),
                                                  (self.entry_offset(256) + 1, 128)]),
             "128-pixel PNG image is 256x256, not the size of its directory entry"),
            ("not square", self.patched([(self.entry_offset(64) + 1, 32)]), "not square"),
        ]
        for name, data, message in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                icon = Path(folder) / "icon.ico"
                icon.write_bytes(data)
                out = Path(folder) / "out"
                result = run(ICO_TO_HICOLOR, icon, "x", out, check=False)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)
                self.assertTrue(result.stderr.startswith("ico_to_hicolor: "), result.stderr)
                self.assertFalse(out.exists())

        with tempfile.TemporaryDirectory() as folder:
            result = run(ICO_TO_HICOLOR, Path(folder) / "missing.ico", "x", Path(folder) / "o",
                         check=False)
            self.assertEqual((result.returncode, result.stderr.strip()),
                             (1, f"ico_to_hicolor: cannot read {folder}/missing.ico"))


class InstallTreeTest(unittest.TestCase):
    def test_install_under_a_prefix_with_and_without_destdir(self):
        for name, prefix_in_tree, destdir in (("system prefix in a staging folder", "usr", True),
                                              ("a user's prefix", "home/u/.local", False)):
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                root = Path(folder)
                env = dict(os.environ)
                if destdir:
                    prefix = Path("/") / prefix_in_tree
                    env["DESTDIR"] = str(root / "stage")
                    installed = root / "stage" / prefix_in_tree
                else:
                    prefix = installed = root / prefix_in_tree
                    env.pop("DESTDIR", None)
                run(os.environ["ZEFU_CMAKE"], "--install", BUILD, "--prefix", prefix, env=env)
                check_installed_files(self, installed)
                # Nothing but the prefix's own folders.
                self.assertEqual(sorted(p.name for p in installed.iterdir()), ["bin", "share"])


class DebianPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="zefu-deb-")
        cls.deb = build_package(cls.folder)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, True)

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).stdout.strip()

    def test_fields_name_the_program_its_version_and_what_it_needs(self):
        print(run("dpkg-deb", "-I", self.deb).stdout, file=sys.stderr)
        self.assertEqual(self.field("Package"), PACKAGE)
        self.assertEqual(self.field("Version"), IDENTITY["Version"])
        self.assertEqual(self.field("Architecture"),
                         run("dpkg", "--print-architecture").stdout.strip())
        self.assertIn(IDENTITY["ProductName"], self.field("Maintainer"))
        self.assertEqual(self.deb.name, f"{PACKAGE}_{IDENTITY['Version']}_"
                                        f"{self.field('Architecture')}.deb")
        # Computed from what the program links, not listed by hand.
        depends = [d.split()[0] for d in self.field("Depends").split(", ")]
        for library in ("libgtk-3-0", "libwebkit2gtk-4.1-0", "libnotify4", "libx11-6", "libc6"):
            self.assertIn(library, depends)

    def test_holds_the_program_the_entry_the_metainfo_and_every_icon(self):
        expected = {f"/usr/bin/{PROGRAM}", f"/usr/share/applications/{ID}.desktop",
                    f"/usr/share/metainfo/{ID}.metainfo.xml"}
        expected |= {f"/usr/share/icons/hicolor/{n}x{n}/apps/{ID}.png" for n in icon_sizes()}
        self.assertEqual(set(package_paths(self.deb, folders=False)), expected)


@contextlib.contextmanager
def package_lock(timeout=480):
    """The machine-wide lock of the install test; other runs hold it while theirs is in."""
    with open(LOCK_FILE, "a") as lock:
        deadline = time.monotonic() + timeout
        while True:
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                break
            except BlockingIOError:
                if time.monotonic() > deadline:
                    raise AssertionError(f"{LOCK_FILE} stayed locked for {timeout} s")
                time.sleep(0.5)
        try:
            yield
        finally:
            fcntl.flock(lock, fcntl.LOCK_UN)


def dpkg(*args):
    """dpkg as root; waits while apt or dpkg of another run holds the package database."""
    command = ["dpkg", *map(str, args)]
    if os.geteuid() != 0:
        command = ["sudo", "-n", *command]
    deadline = time.monotonic() + 180
    while True:
        result = subprocess.run(command, capture_output=True, text=True, timeout=180)
        if result.returncode == 0 or "lock" not in result.stderr or time.monotonic() > deadline:
            break
        time.sleep(1)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(command)} failed:\n{result.stdout}{result.stderr}")
    return result


def package_status():
    result = run("dpkg-query", "-W", "-f=${db:Status-Status}", PACKAGE, check=False)
    return result.stdout.strip() if result.returncode == 0 else "not-installed"


class InstalledPackageTest(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0 and run("sudo", "-n", "true", check=False).returncode != 0:
            self.skipTest("installing a package needs root (or sudo without a password)")
        self.folder = Path(tempfile.mkdtemp(prefix="zefu-installed-"))
        self.addCleanup(shutil.rmtree, self.folder, True)

    def take_over_the_machine(self):
        """Under the lock: clears what a killed run left; refuses a package the test did not
        install."""
        status = package_status()
        if status != "not-installed":
            if not MARK_FILE.exists():
                self.skipTest(f"{PACKAGE} is installed on this machine ({status}); the test "
                              "does not replace a package it did not install")
            dpkg("-r", PACKAGE)
            MARK_FILE.unlink()

    def test_installs_runs_from_its_menu_entry_captures_and_is_removed_completely(self):
        deb = build_package(self.folder / "deb")
        paths = package_paths(deb)
        with package_lock():
            self.take_over_the_machine()
            existed = {p for p in paths if os.path.lexists(p)}
            MARK_FILE.write_text(f"{deb}\n")
            try:
                dpkg("-i", deb)
                self.assertEqual(package_status(), "installed")
                self.assertEqual(sorted(p for p in paths if not os.path.lexists(p)), [])
                check_installed_files(self, Path("/usr"))
                self.run_the_installed_program()
            finally:
                dpkg("-r", PACKAGE)
                MARK_FILE.unlink()
            self.assertEqual(package_status(), "not-installed")
            left = sorted(p for p in paths if p not in existed and os.path.lexists(p))
            self.assertEqual(left, [], "left behind by dpkg -r")

    def run_the_installed_program(self):
        from PIL import Image
        entry = desktop_entry(f"/usr/share/applications/{ID}.desktop")
        command = shlex.split(entry["Exec"])
        # What the menu runs is the packaged program, found on PATH as a launcher finds it.
        self.assertEqual(shutil.which(command[0]), f"/usr/bin/{PROGRAM}")
        saved = self.folder / "saved"
        settings = {"hotkey": "Alt+Shift+S", "naming_mode": "number", "prefix": "",
                    "counter_reset": "session", "show_notification": True,
                    "save_path": str(saved)}
        with Program(command[0], settings=settings) as program:
            window_class = program.window_property("WM_CLASS")
            # WM_CLASS(STRING) = "instance", "class": the menu matches the class.
            self.assertEqual(re.findall(r'"([^"]*)"', window_class)[1], entry["StartupWMClass"])
            program.find("保存并开始", "push button", timeout=20)
            before = self.still_screen(program)
            program.run_x("xdotool", "key", "alt+shift+s")
            program.wait_for((saved / "1.png").exists, "1.png from the hot key")
            with Image.open(saved / "1.png") as picture:
                self.assertEqual((picture.mode, picture.size), ("RGBA", (1920, 1080)))
                self.assertEqual(picture.convert("RGB").tobytes(), before.tobytes())

            keys = ("summary", "desktop_entry", "raw_icon set", "icon_id")
            shown = program.wait_for(lambda: program.notifications(keys), "the notification")
            print(f"dunst saw: {shown}", file=sys.stderr)
            # The icon travels as pixels, which dunst names by their MD5: the program's own.
            self.assertEqual(shown, [{"summary": IDENTITY["ProductName"], "desktop_entry": ID,
                                      "raw_icon set": "true",
                                      "icon_id": hashlib.md5(ico_rgba(32)).hexdigest()}])

    def still_screen(self, program):
        """The screen once two grabs half a second apart agree."""
        from PIL import Image
        last = [None]

        def settled():
            with Image.open(program.screenshot()) as grab:
                now = grab.convert("RGB")
            same = last[0] is not None and now.tobytes() == last[0].tobytes()
            last[0] = now
            return now if same else None
        return program.wait_for(settled, "a still screen", timeout=15)


if __name__ == "__main__":
    harness.run_tests()
