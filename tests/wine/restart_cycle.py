#!/usr/bin/env python3
"""The dealer's side of the restart cycle under Wine, for scripts/test-wine-restart.

Run on the display where the setup has just been started with a saved option set (TALVONA_WINDOW_ID
names a window of it): the setup restores the choices and installs by itself; the driver answers every
message box (the PowerShell notice, the restart notice). Wine then ends the prefix's programs and starts
the setup's RunOnce entry: the driver waits for a window of that second process, which must install by
itself too, answers its boxes (the completion box) and waits until both processes have ended. A screenshot of
each box goes to SCREENSHOT_FOLDER as wine-restart-N-LABEL.png. Prints one line per stage; exits 0 when
both windows came and went, 1 otherwise.
Usage: restart_cycle.py SCREENSHOT_FOLDER
"""
import os
import pathlib
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "demo/wine"))
from dealer import top_windows, wait_for  # noqa: E402
from window_test import CLIENT_WIDTH, run  # noqa: E402

# How long the installation of either run may take before the driver gives up.
RUN_SECONDS = 300


def geometry(window):
    """Left, top, width and height of a window on the screen; zeros once it has gone."""
    info = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True).stdout
    fields = {}
    for line in info.splitlines():
        name, _, value = line.strip().partition(":")
        if name in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            fields[name] = int(value)
    return tuple(fields.get(n, 0) for n in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


def process_of(window):
    """The Unix process of a Wine window (Wine sets _NET_WM_PID); 0 once the window has gone."""
    found = subprocess.run(["xdotool", "getwindowpid", str(window)], capture_output=True, text=True).stdout.strip()
    return int(found) if found.isdigit() else 0


def alive(process):
    """Whether a process still runs (a zombie has ended)."""
    try:
        status = pathlib.Path(f"/proc/{process}/status").read_text()
    except OSError:
        return False
    return "\nState:\tZ" not in status


class Shots:
    """Numbered screenshots of the whole display: wine-restart-N-LABEL.png."""

    def __init__(self, folder):
        self.folder, self.count = folder, 0

    def shoot(self, label):
        self.count += 1
        png = self.folder / f"wine-restart-{self.count}-{label}.png"
        run("import", "-window", "root", str(png))
        print(f"restart-cycle: screenshot {png.name}", flush=True)


def play(first, shots):
    """Answers the setup's boxes until a window of a second setup process (the one Windows starts after
    the restart) has come and both processes have ended; false on a timeout. (A window search can come
    back empty while a window is being made or destroyed, so it is not the sign of the end.)"""
    processes = {process_of(first)}
    deadline = time.time() + RUN_SECONDS
    answered = 0
    while time.time() < deadline:
        windows = top_windows()
        for window in windows:
            process = process_of(window)
            if process and process not in processes:
                processes.add(process)
                print("restart-cycle: the setup started again after the restart", flush=True)
                time.sleep(1.0)  # the window paints its controls
                shots.shoot("resumed")
        if len(processes) > 1 and not any(alive(p) for p in processes):
            print("restart-cycle: both runs of the setup have ended", flush=True)
            return True
        if not windows:
            time.sleep(0.3)
            continue
        boxes = {w for w in windows if geometry(w)[2] < CLIENT_WIDTH}
        if not boxes:
            time.sleep(0.3)
            continue
        time.sleep(0.8)  # the box paints its text
        answered += 1
        shots.shoot(f"{'resumed' if len(processes) > 1 else 'first'}-box{answered}")
        # Without a window manager a box shown while no window of its program is active has no keyboard
        # focus: its one button (확인), centred 25 pixels above its bottom edge, is clicked instead.
        box = min(boxes)
        left, top, box_width, box_height = geometry(box)
        run("xdotool", "mousemove", str(left + box_width // 2), str(top + box_height - 25), "click", "1")
        wait_for(lambda: box not in top_windows(), 10)
    state = "the resumed run did not end" if len(processes) > 1 else "no setup window came after the restart"
    print(f"restart-cycle: {state} within {RUN_SECONDS} s", file=sys.stderr)
    return False


def main():
    shots = Shots(pathlib.Path(sys.argv[1]))
    first = int(os.environ["TALVONA_WINDOW_ID"], 0)
    time.sleep(1.5)  # the window paints its controls
    shots.shoot("restored")
    return 0 if play(first, shots) else 1


if __name__ == "__main__":
    sys.exit(main())
