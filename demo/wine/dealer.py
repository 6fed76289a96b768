#!/usr/bin/env python3
"""The dealer's clicks on the real setup window under Wine, for scripts/demo-wine.

Run on the display of the setup (TALVONA_WINDOW_ID names its X window). The first run ticks the POS and
back-office programs and the local database engine and types the dealer's name and telephone; a VAN run
ticks the card-payment module and picks the operator (by its place in the list) and the reader choice
(the list's first or last entry). Then it presses install, takes a screenshot of each stage and answers
the message boxes. Exits 0 when the window closed after a box (the installation completed), 1 when it
stayed (a failure was reported).
Usage: dealer.py SCREENSHOT_FOLDER [--van OPERATOR_INDEX first|last NAME]
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests/wine"))
from window_test import CLOSE_BUTTON, TITLE, Screen, ink, near, run  # noqa: E402  the same geometry and clicks

# Where the dealer clicks, in client coordinates (the control table of src/app/main_form.cpp; the option
# panel starts at y = 110, the buttons and the progress panel are placed on the form itself).
PANEL_TOP = 110
OPTIONS = [  # (what, check box)
    ("POS program", (25, PANEL_TOP + 47, 17, 17)),
    ("back-office program", (25, PANEL_TOP + 17, 17, 17)),
    ("local database engine", (25, PANEL_TOP + 137, 17, 17)),
]
VAN_BOX = (25, PANEL_TOP + 77, 17, 17)
VAN_LIST = (129, PANEL_TOP + 75, 230, 21)
READER_LIST = (365, PANEL_TOP + 75, 230, 21)
NAME_EDIT = (129, PANEL_TOP + 250, 218, 21)
PHONE_EDIT = (353, PANEL_TOP + 250, 218, 21)
SETUP_BUTTON = (406, 400, 90, 28)
PROGRESS_BAR = (127, 255, 370, 18)  # the progress panel at (102, 179) once shown, its bar at (25, 76) within it
DEALER_NAME = "한빛 POS"
DEALER_PHONE = "02-555-0147"


def top_windows():
    """The X windows titled as the setup (its window and its message boxes), mapped ones only."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$"],
                           capture_output=True, text=True).stdout.split()
    return {int(w) for w in found}


def wait_for(condition, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.2)
    return condition()


class Stages:
    """Numbered screenshots of the demo's stages: demo-wine-N-LABEL.png."""

    def __init__(self, screen, folder, prefix="demo-wine"):
        self.screen, self.folder, self.count, self.prefix = screen, folder, 0, prefix

    def shoot(self, label):
        self.count += 1
        png = self.folder / f"{self.prefix}-{self.count}-{label}.png"
        self.screen.shoot(label)  # also keeps the pixels, for the checks below
        shutil.move(self.screen.folder / f"window-test-{self.screen.count}-{label}.png", png)
        print(f"dealer: screenshot {png.name}", flush=True)
        return png


# Holds text on the display's clipboard until the paste has been made (tkinter serves the selection).
CLIPBOARD_HOLDER = """
import sys, tkinter
root = tkinter.Tk()
root.withdraw()
root.clipboard_clear()
root.clipboard_append(sys.argv[1])
root.update()
print("held", flush=True)
root.after(5000, root.destroy)
root.mainloop()
"""


def paste_into(screen, rect, text):
    """Puts text into an edit field as a Korean input method would hand it over: all at once, here by
    the clipboard, since xdotool's stand-in keys for letters outside the keyboard map are now and then
    lost or taken for the letter before under Wine."""
    holder = subprocess.Popen([sys.executable, "-c", CLIPBOARD_HOLDER, text], stdout=subprocess.PIPE, text=True)
    if holder.stdout.readline().strip() != "held":
        raise SystemExit("dealer: the clipboard could not be set (python3-tk is needed)")
    screen.click(rect)
    run("xdotool", "key", "ctrl+v")
    time.sleep(0.5)
    holder.terminate()
    holder.wait()


def type_into(screen, rect, text):
    if not text.isascii():
        paste_into(screen, rect, text)
        return
    screen.click(rect)
    run("xdotool", "type", "--delay", "60", text)
    time.sleep(0.5)


def answer_box(main_window, stages, label):
    """Waits for a message box beside the main window, photographs it and presses its default button;
    returns the screenshot, or nothing when no box came."""
    box = wait_for(lambda: top_windows() - {main_window}, 300)
    if not box:
        print("dealer: no message box appeared within 300 s", file=sys.stderr)
        return None
    time.sleep(0.8)  # the box paints its text
    png = stages.shoot(label)
    # Enter, with the keyboard given to the box first; should the box keep its place (with no window
    # manager the input focus may stay with a list the dealer chose in), the dealer clicks its button.
    for window in box:
        subprocess.run(["xdotool", "windowfocus", str(window)], capture_output=True)
    time.sleep(0.2)
    run("xdotool", "key", "Return")
    if wait_for(lambda: not (top_windows() & box), 5):
        return png
    for _ in range(2):
        for window in top_windows() & box:
            click_default_button(window)
        if wait_for(lambda: not (top_windows() & box), 5):
            print("dealer: the box took no Enter; its button was clicked", flush=True)
            return png
    print("dealer: the message box closed neither on Enter nor on a click of its button", file=sys.stderr)
    return None


def click_default_button(window):
    """Clicks a message box's only (or middle) button: centred, near the box's bottom edge."""
    geometry = run("xdotool", "getwindowgeometry", "--shell", str(window))
    values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
    x = int(values["X"]) + int(values["WIDTH"]) // 2
    y = int(values["Y"]) + int(values["HEIGHT"]) - 22
    run("xdotool", "mousemove", str(x), str(y), "click", "1")


def bar_partly_filled(screen):
    """Whether the progress bar shows some fill but not all: its two ends differ in colour."""
    screen.shoot("look")
    return bar_filled_pixels(screen) > 0


def bar_filled_pixels(screen):
    """How far the progress bar is filled on the screen's last shot, in pixels from its left end: 0 when
    its two ends have one colour (empty, or full). The fill ends at the last pixel of another colour than
    the right end's (the bar may be drawn in blocks, the empty colour between them)."""
    x, y, w, h = PROGRESS_BAR
    row = [screen.at(x + 3 + i, y + h // 2) for i in range(w - 6)]
    if near(row[0], row[-1], 40):
        return 0
    return max(i for i, p in enumerate(row) if not near(p, row[-1], 40)) + 4


def pick(screen, rect, keys):
    """Chooses in a drop-down list by keys, as a dealer at the keyboard: the click opens the list, Escape
    closes it with the list focused, and each key then moves the choice."""
    screen.click(rect)
    run("xdotool", "key", "Escape")
    time.sleep(0.3)
    for key in keys:
        run("xdotool", "key", key)
        time.sleep(0.15)
    time.sleep(0.5)


def main():
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    van = sys.argv[2:5] if len(sys.argv) >= 6 and sys.argv[2] == "--van" else None
    with tempfile.TemporaryDirectory() as looks:  # the screenshots that only check a box
        screen = Screen(os.environ["TALVONA_WINDOW_ID"], pathlib.Path(looks))
        if van:
            operator, reader, name = int(sys.argv[3]), sys.argv[4], sys.argv[5]
            return play_van(screen, folder, operator, reader, name)
        return play(screen, folder)


def play_van(screen, folder, operator, reader, name):
    main_window = int(os.environ["TALVONA_WINDOW_ID"], 0)
    stages = Stages(screen, folder, f"demo-wine-van-{name}")
    time.sleep(1.5)  # the window paints its controls
    stages.shoot("start")
    inside = (VAN_BOX[0] + 4, VAN_BOX[1] + 4, 8, 8)
    if not any(ink(p) for p in screen.area(inside)):
        print("dealer: ticks the card-payment (VAN) module", flush=True)
        screen.click(VAN_BOX)
    print(f"dealer: picks the operator {name} and the reader list's {reader} entry", flush=True)
    pick(screen, VAN_LIST, ["Home"] + ["Down"] * operator)
    pick(screen, READER_LIST, ["Home" if reader == "first" else "End"])
    stages.shoot("options")
    print("dealer: presses install", flush=True)
    screen.click(SETUP_BUTTON)
    time.sleep(1.5)
    stages.shoot("progress")
    return finish(screen, stages, main_window)


def play(screen, folder):
    main_window = int(os.environ["TALVONA_WINDOW_ID"], 0)
    stages = Stages(screen, folder)
    time.sleep(1.5)  # the window paints its controls
    stages.shoot("start")

    for what, box in OPTIONS:
        inside = (box[0] + 4, box[1] + 4, 8, 8)
        if not any(ink(p) for p in screen.area(inside)):
            print(f"dealer: ticks the {what}", flush=True)
            screen.click(box)
            screen.shoot("ticked")
        if not any(ink(p) for p in screen.area(inside)):
            print(f"dealer: the {what} cannot be chosen on this PC", file=sys.stderr)
    print(f"dealer: types the dealer's name {DEALER_NAME} and telephone {DEALER_PHONE}", flush=True)
    type_into(screen, NAME_EDIT, DEALER_NAME)
    type_into(screen, PHONE_EDIT, DEALER_PHONE)
    stages.shoot("options")

    print("dealer: presses install", flush=True)
    screen.click(SETUP_BUTTON)
    # The progress panel while the engine package comes down (the demo's server sends it at a slow
    # line's pace): photographed once its bar is seen partly filled twice in a row, which a small file
    # that comes down at once never shows.
    seen = wait_for(lambda: bar_partly_filled(screen) and (time.sleep(0.3) or bar_partly_filled(screen)), 120)
    if not seen:
        print("dealer: the progress bar was never seen partly filled", file=sys.stderr)
    stages.shoot("progress")
    return finish(screen, stages, main_window)


def finish(screen, stages, main_window):
    """Answers the run's boxes: a question on the way, then the box that ends the run. The window
    closing after a box is the completion; a box after which the window stays, with no box following,
    reported a failure."""
    box = answer_box(main_window, stages, "done")
    if box is None:
        return 1
    while True:
        after = wait_for(lambda: main_window not in top_windows() or top_windows() - {main_window}, 60)
        if main_window not in top_windows():
            print("dealer: the completion box was answered and the setup closed", flush=True)
            return 0
        if not after:
            break
        box.rename(box.with_name(box.name.replace("-done", "-question")))
        box = answer_box(main_window, stages, "done")
        if box is None:
            return 1
    # The window stayed: the box reported a failure. Answer any further box, then close the setup.
    failure = box.rename(box.with_name(box.name.replace("-done", "-failure")))
    print(f"dealer: the setup reported a failure and stays open (the box: {failure.name})", file=sys.stderr)
    while top_windows() - {main_window}:
        answer_box(main_window, stages, "failure")
    time.sleep(0.5)
    stages.shoot("after-failure")
    screen.click(CLOSE_BUTTON)
    return 1


if __name__ == "__main__":
    sys.exit(main())
