#!/usr/bin/env python3
"""The setup's window under Wine, looked at and clicked like an operator would.

Run on the display of scripts/wine-window-session (it sets TALVONA_WINDOW_ID):
checks the title, colours of the control table, the banner, then clicks a check box, its label, the
dealer name field, tabs to the phone field and finally clicks the close button, and checks what the
window shows after each. Prints
one line per case and "window: N passed, M failed"; exits 1 when any case failed.
Usage: window_test.py SCREENSHOT_FOLDER
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
TITLE = "Talvona ZentraVelmora Setup"
CLIENT_WIDTH, CLIENT_HEIGHT = 614, 441
WINDOW_BACK, PLAIN, SILVER = (0x7E, 0x7E, 0x7E), (0xEE, 0xEE, 0xEE), (0xC0, 0xC0, 0xC0)
VERSION_BACK, VERSION_TEXT, TITLE_BACK = (0x0A, 0x74, 0xDE), (0xFF, 0xFF, 0xFF), (0x3C, 0x98, 0xF1)

# Where things are, in client coordinates (the control table; the option panel starts at y = 110).
PANEL_TOP = 110
BACK_BOX = (25, PANEL_TOP + 17, 17, 17)           # ProgramBackCheckBox
BACK_LABEL = (50, PANEL_TOP + 19, 200, 14)        # ProgramBackLabel, as wide as its text at most
NAME_EDIT = (129, PANEL_TOP + 250, 218, 21)       # ProxyNameEdit
PHONE_EDIT = (353, PANEL_TOP + 250, 218, 21)      # ProxyPhoneEdit
VERSION_LABEL = (485, 87, 120, 14)                # VersionLabel: right-justified, ends at x = 605
VERSION_MARGIN = (605, 85, 9, 18)                 # the banner between the version and the window's edge
SUB_LABEL_TOP_ROWS = (21, 74, 300, 3)             # TitleSubLabel's rows above its capitals
CLOSE_BUTTON = (506, 400, 90, 28)                 # CloseButton


def load_banner():
    """The banner's generator, which says what each of its pixels should be."""
    sys.dont_write_bytecode = True  # no __pycache__ in the source tree
    sys.path.insert(0, str(ROOT / "src/host/win32"))
    import make_banner
    return make_banner


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


class Screen:
    """The window's client area on the virtual display, and screenshots of it."""

    def __init__(self, window_id, folder):
        self.window_id = window_id
        info = run("xwininfo", "-id", window_id)
        field = lambda name: int(re.search(rf"{name}:\s+(-?\d+)", info).group(1))
        self.name = re.search(r'Window id: \S+ "(.*)"', info)
        width, height = field("Width"), field("Height")
        # Wine draws the frame itself: equal borders left, right and bottom, the caption on top.
        border = (width - CLIENT_WIDTH) // 2
        self.left = field("Absolute upper-left X") + border
        self.top = field("Absolute upper-left Y") + height - CLIENT_HEIGHT - border
        self.folder = folder
        self.count = 0
        self.pixels, self.width = b"", 0

    def window_exists(self):
        return subprocess.run(["xwininfo", "-id", self.window_id], capture_output=True).returncode == 0

    def shoot(self, label):
        self.count += 1
        png = self.folder / f"window-test-{self.count}-{label}.png"
        run("import", "-window", "root", str(png))
        self.width = int(run("identify", "-format", "%w", str(png)))
        self.pixels = subprocess.run(["convert", str(png), "-depth", "8", "rgb:-"], check=True,
                                     capture_output=True).stdout

    def at(self, x, y):
        i = ((self.top + y) * self.width + self.left + x) * 3
        return tuple(self.pixels[i:i + 3])

    def area(self, rect):
        x0, y0, w, h = rect
        return [self.at(x, y) for y in range(y0, y0 + h) for x in range(x0, x0 + w)]

    def click(self, rect):
        x, y, w, h = rect
        run("xdotool", "mousemove", str(self.left + x + w // 2), str(self.top + y + h // 2), "click", "1")
        time.sleep(0.8)


def wait_until_viewable(window_id, limit=20):
    """Waits until the window is mapped: it exists as soon as it is made, but shows only once the
    start-up's inspections (the self-update check with its pauses between attempts among them) are done."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        out = subprocess.run(["xwininfo", "-id", window_id], capture_output=True, text=True).stdout
        if "IsViewable" in out:
            return
        time.sleep(0.2)


def near(a, b, tolerance=24):
    return sum((p - q) ** 2 for p, q in zip(a, b)) <= tolerance ** 2


def info_color():
    """The system's tooltip colour, which a chosen option's label takes: the prefix's "InfoWindow"."""
    registry = pathlib.Path(os.environ.get("WINEPREFIX", "")) / "user.reg"
    found = re.search(r'"InfoWindow"="(\d+) (\d+) (\d+)"', registry.read_text(errors="replace")) if registry.exists() else None
    return tuple(int(v) for v in found.groups()) if found else (0xFF, 0xFF, 0xE1)


def ink(p):
    """A check mark's pixel: anything clearly off the box's white."""
    return sum((255 - v) ** 2 for v in p) > 60 ** 2


class Cases:
    def __init__(self):
        self.passed = self.failed = 0

    def check(self, name, ok, detail=""):
        if ok:
            self.passed += 1
            print(f"  ok    {name}")
        else:
            self.failed += 1
            print(f"  FAIL  {name}{': ' + detail if detail else ''}")


def main():
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    banner = load_banner()
    wait_until_viewable(os.environ["TALVONA_WINDOW_ID"])
    screen = Screen(os.environ["TALVONA_WINDOW_ID"], folder)
    cases = Cases()
    time.sleep(1.5)  # the window paints its controls
    screen.shoot("shown")

    title = screen.name.group(1) if screen.name else ""
    cases.check("the window's title", title == TITLE, repr(title))
    pixel_cases = [
        ("form background below the options", (5, 400), WINDOW_BACK),
        ("option panel where the hidden progress panel lies", (300, 215), WINDOW_BACK),
        ("title label's own colour", (21, 38), TITLE_BACK),
        ("banner behind the title", (8, 8), banner.pixel(8, 8)),
        ("banner's gradient", (330, 30), banner.pixel(330, 30)),
        ("banner's arcs", (576, 45), banner.pixel(576, 45)),
        ("banner's bottom rule", (300, 109), banner.pixel(300, 109)),
    ]
    for name, (x, y), want in pixel_cases:
        got = screen.at(x, y)
        cases.check(f"{name} at {x},{y} is #{bytes(want).hex()}", got == tuple(want), f"#{bytes(got).hex()}")

    version = screen.area(VERSION_LABEL)
    cases.check("version label: white text on #0A74DE",
                any(near(p, VERSION_TEXT, 40) for p in version) and version.count(VERSION_BACK) > len(version) // 2)
    # The whole version shows: its text stops before the right edge, where the banner shows untouched.
    x0, y0, w, h = VERSION_MARGIN
    margin = [banner.pixel(x, y) for y in range(y0, y0 + h) for x in range(x0, x0 + w)]
    cases.check("version label ends before the window's edge", screen.area(VERSION_MARGIN) == margin)
    x0, y0, w, h = SUB_LABEL_TOP_ROWS
    behind = [banner.pixel(x, y) for y in range(y0, y0 + h) for x in range(x0, x0 + w)]
    cases.check("transparent subtitle shows the banner behind it", screen.area(SUB_LABEL_TOP_ROWS) == behind)
    cases.check("Korean option label drawn in the plain colour",
                any(near(p, PLAIN, 8) for p in screen.area(BACK_LABEL)))

    if shutil.which("xdotool") is None:
        print("  skip  clicks: xdotool is not installed")
    else:
        clicks(screen, cases)
    print(f"window: {cases.passed} passed, {cases.failed} failed")
    return 1 if cases.failed else 0


def clicks(screen, cases):
    box_inside = (BACK_BOX[0] + 4, BACK_BOX[1] + 4, 8, 8)
    chosen = info_color()
    # The label's text in one colour: the plain one, or the info colour while the option is chosen.
    label_in = lambda color: screen.area(BACK_LABEL).count(color) > 50
    screen.click(BACK_BOX)
    screen.shoot("box-clicked")
    cases.check("a click checks the box", any(ink(p) for p in screen.area(box_inside)))
    cases.check(f"checking the box turns its label #{bytes(chosen).hex()}", label_in(chosen) and not label_in(PLAIN))

    screen.click(BACK_LABEL)
    screen.shoot("label-clicked")
    cases.check("a click on the label unchecks the box and restores its colour",
                not any(ink(p) for p in screen.area(box_inside)) and label_in(PLAIN) and not label_in(chosen))

    # The dealer fields' placeholders are silver; entering a field clears its own, leaving restores it.
    silver = lambda rect: sum(near(p, SILVER, 30) for p in screen.area(rect))
    before = silver(NAME_EDIT)
    screen.click(NAME_EDIT)
    screen.shoot("name-entered")
    entered = silver(NAME_EDIT)
    screen.click(BACK_BOX)
    screen.shoot("name-left")
    cases.check("entering the empty name field clears its placeholder, leaving restores it",
                before > 0 and entered == 0 and silver(NAME_EDIT) > 0,
                f"silver pixels {before}, {entered}, {silver(NAME_EDIT)}")

    screen.click(NAME_EDIT)
    run("xdotool", "key", "Tab")
    time.sleep(0.8)
    screen.shoot("tab-to-phone")
    cases.check("Tab goes from the name field to the phone field",
                silver(PHONE_EDIT) == 0 and silver(NAME_EDIT) > 0,
                f"silver pixels: phone {silver(PHONE_EDIT)}, name {silver(NAME_EDIT)}")

    screen.click(CLOSE_BUTTON)
    deadline = time.time() + 10
    while time.time() < deadline and screen.window_exists():
        time.sleep(0.2)
    cases.check("the close button closes the window", not screen.window_exists())


if __name__ == "__main__":
    sys.exit(main())
