#!/usr/bin/python3
"""Says "ready", reads the program's process id, then says "shown" as soon as the program's
page has a push button in the accessibility tree (the settings page is drawn and live)."""

import sys
import time

import pyatspi


def has_button(node, depth=0):
    if node is None or depth > 40:
        return False
    try:
        if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name:
            return True
        return any(has_button(node.getChildAtIndex(i), depth + 1) for i in range(node.childCount))
    except Exception:
        return False


print("ready", flush=True)
pid = int(sys.stdin.readline())
desktop = pyatspi.Registry.getDesktop(0)
deadline = time.monotonic() + 30
while time.monotonic() < deadline:
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid and has_button(app):
                print("shown", flush=True)
                sys.exit(0)
        except Exception:
            pass
    time.sleep(0.01)
sys.exit(1)
