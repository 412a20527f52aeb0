"""Both panels of the page with the web-view knobs and without them (ZEFU_UNTUNED naming all of
them, which is the web view as the toolkit sets it up by default), compared pixel by pixel.

A pixel that differs counts as an anti-aliasing difference when it lies on or next to an edge of
the picture without the knobs: some pixel of its 5x5 neighbourhood there has another colour. A difference in
a flat area (a changed colour, a moved element) is counted apart: that number must be 0."""

import time
from pathlib import Path

from PIL import Image, ImageChops, ImageFilter


def _still(program, box):
    last = [None]

    def settled():
        image = Image.open(program.screenshot()).convert("RGB").crop(box)
        same = last[0] is not None and image.tobytes() == last[0].tobytes()
        last[0] = image
        # A page not yet painted is one colour, and as still as a painted one.
        painted = len(image.getcolors(64) or range(65)) > 16
        return image if same and painted else None
    return program.wait_for(settled, "a still page", timeout=20)


def panels(desktop_class, program, settings, untuned, out, stem):
    """Screenshots of the settings panel and the running panel: {panel: image}. `settings` is
    the settings file's content; its save folder must be the same for both runs, since the page
    shows it."""
    env = {"ZEFU_UNTUNED": untuned} if untuned else {}
    desktop = desktop_class(program, env=env, tray=False)
    desktop._settings = settings
    shots = {}
    with desktop:
        desktop.find("保存并开始", "push button", timeout=20)
        g = desktop.window_geometry()
        box = (g["x"], g["y"], g["x"] + g["width"], g["y"] + g["height"])
        time.sleep(0.5)  # the option cards' colours fade in over 0.18 s
        shots["settings"] = _still(desktop, box)
        desktop.press("保存并开始")
        desktop.find("打开设置", "push button", timeout=20)
        time.sleep(0.5)
        shots["running"] = _still(desktop, box)
    for panel, image in shots.items():
        image.save(Path(out) / f"{stem}-{panel}.png")
    return shots


def _any_band(image):
    """A mask of the pixels where some channel is not 0."""
    red, green, blue = image.split()
    return ImageChops.lighter(ImageChops.lighter(red, green), blue).point(lambda v: v and 255)


def compare(before, after, out_mask=None):
    if before.size != after.size:
        return {"size_before": before.size, "size_after": after.size, "differing": None,
                "in_flat_areas": None}
    difference = _any_band(ImageChops.difference(before, after))
    # An edge pixel: its neighbourhood's maximum and minimum differ in some channel.
    spread = ImageChops.difference(before.filter(ImageFilter.MaxFilter(5)),
                                   before.filter(ImageFilter.MinFilter(5)))
    edges = _any_band(spread)
    flat = ImageChops.subtract(difference, edges)
    count = sum(1 for v in difference.getdata() if v)
    in_flat = sum(1 for v in flat.getdata() if v)
    changes = ImageChops.difference(before, after)
    largest = max(band[1] for band in changes.getextrema())
    # How far the pixels off the edges moved (a blurred shadow's tail may round the other way).
    off_edges = Image.composite(changes, Image.new("RGB", changes.size), flat)
    largest_flat = max(band[1] for band in off_edges.getextrema())
    if out_mask:
        flat.save(out_mask)
    return {"size": before.size, "differing": count, "in_flat_areas": in_flat,
            "largest_channel_difference": largest, "largest_in_flat_areas": largest_flat, "pixels": before.size[0] * before.size[1]}
