#!/usr/bin/env python3
"""The dealer's clicks on the real setup window under Wine, for scripts/demo-wine.

Run on the display of the setup (TALVONA_WINDOW_ID names its X window): ticks the POS and back-office
programs and the local database engine, types the dealer's name and telephone, presses install, takes
a screenshot of each stage and answers the message box that ends the run. Exits 0 when the window
closed after the box (the installation completed), 1 when it stayed (a failure was reported).
Usage: dealer.py SCREENSHOT_FOLDER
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
from window_test import CLOSE_BUTTON, TITLE, Screen, ink, run  # noqa: E402  the same geometry and clicks

# Where the dealer clicks, in client coordinates (the control table of src/app/main_form.cpp; the option
# panel starts at y = 110, the buttons and the progress panel are placed on the form itself).
PANEL_TOP = 110
OPTIONS = [  # (what, check box)
    ("POS program", (25, PANEL_TOP + 47, 17, 17)),
    ("back-office program", (25, PANEL_TOP + 17, 17, 17)),
    ("local database engine", (25, PANEL_TOP + 137, 17, 17)),
]
NAME_EDIT = (129, PANEL_TOP + 250, 218, 21)
PHONE_EDIT = (353, PANEL_TOP + 250, 218, 21)
SETUP_BUTTON = (406, 400, 90, 28)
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

    def __init__(self, screen, folder):
        self.screen, self.folder, self.count = screen, folder, 0

    def shoot(self, label):
        self.count += 1
        png = self.folder / f"demo-wine-{self.count}-{label}.png"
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
    run("xdotool", "key", "Return")
    wait_for(lambda: not (top_windows() & box), 10)
    return png


def main():
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as looks:  # the screenshots that only check a box
        return play(Screen(os.environ["TALVONA_WINDOW_ID"], pathlib.Path(looks)), folder)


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
    # The progress panel shows while the files and the engine package come down (the demo's server
    # holds the engine package back for a few seconds, so that this stage can be seen).
    time.sleep(2.5)
    stages.shoot("progress")

    first_box = answer_box(main_window, stages, "done")
    if first_box is None:
        return 1
    if wait_for(lambda: main_window not in top_windows(), 15):
        print("dealer: the completion box was answered and the setup closed", flush=True)
        return 0
    # The window stayed: the box reported a failure. Answer any further box, then close the setup.
    failure = first_box.rename(first_box.with_name(first_box.name.replace("-done", "-failure")))
    print(f"dealer: the setup reported a failure and stays open (the box: {failure.name})", file=sys.stderr)
    while top_windows() - {main_window}:
        answer_box(main_window, stages, "failure")
    time.sleep(0.5)
    stages.shoot("after-failure")
    screen.click(CLOSE_BUTTON)
    return 1


if __name__ == "__main__":
    sys.exit(main())
