#!/usr/bin/env python3
"""What the dealer is told after the fact, played on the real setup under Wine (scripts/wine-outcome-screenshots).

Run on the virtual display, with the prefix, the update server and the program set up by the script:
1. the failure box after a rollback over an installed version: KIS's card-payment module is installed,
   then a second run gets KIS's package cut short, which 7-Zip cannot read; the box names the package
   and says the PC was put back, and the first run's files are in place while it shows;
2. the cancel: 취소 during the engine package's slow download shows "설치를 취소하는 중입니다..." at once,
   the window stays through the rollback, then the box says the run was cancelled and put back;
3. the full drive: the install folder on a small drive D: is refused before the first copy with the
   drive and the megabytes missing, and nothing of the programs is on the drive;
second. a second setup started while one's window is open says a setup is already running and quits
   with 1618, changing no file and no registry value; the first window goes on and closes as usual;
killed. a run of the programs killed right after its program files: the next start says so before its
   window, and 설치 with nothing ticked undoes the cut run (the box says so), leaves nothing of it on
   the PC and marks the record in the administrators' home "run rolled back";
slow. the engine package sent at 100 KB/s: 2 s after its download's line appears the line counts some
   of the megabytes and the bar has moved with them; 취소 then ends the run as in stage 2.
Prints "ok" or "FAILED" per check and "skipped: <reason>" for a stage the machine cannot play; exits 1
when a check failed.
Usage: outcomes.py WORK_FOLDER SCREENSHOT_FOLDER [STAGE ...] (1 2 3 second killed slow; all without; the environment names the rest: see the script)
"""
import hashlib
import json
import math
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import dealer  # noqa: E402  the dealer's clicks and the window's geometry
from window_test import CLOSE_BUTTON, TITLE, Screen, ink, run, wait_until_viewable  # noqa: E402

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
PREFIX = pathlib.Path(os.environ["WINEPREFIX"])
DRIVE = PREFIX / "drive_c"
SERVER = pathlib.Path(os.environ["TALVONA_OUTCOME_SERVER"])
FAULTS = pathlib.Path(os.environ["TALVONA_OUTCOME_FAULTS"])
WINDOW_TEXTS = os.environ["TALVONA_OUTCOME_WINDOW_TEXTS"]
SCREEN_FRAMES = os.environ["TALVONA_OUTCOME_SCREEN_FRAMES"]
SMALL_DRIVE = os.environ.get("TALVONA_OUTCOME_SMALL_DRIVE", "")
SMALL_REASON = os.environ.get("TALVONA_OUTCOME_SMALL_REASON", "")
KIS_PACKAGE = SERVER / "FTP/Update/Common/Setup/KIS_IC.7z"
PRODUCT_LIST = SERVER / "FTP/Update/ZentraVelmora/Setup/TalvonaSetup.ini"
# The local database engine's package (about 3 MB) and the server's rule that sends a file as a line of
# 100 KB/s would (tests/update_server/server.py).
ENGINE_PACKAGE = "mariadb-10.5.8-win64.msi"
SLOW_LINE = {"rate": 100000, "on": "GET"}
KIS_OPERATOR = 6  # KIS's place in the card-payment module's list, as scripts/demo-wine picks it
# The start of the progress panel's line (the panel at (102, 179), its label at (25, 58)), left of where
# a short box stands over the window.
PROGRESS_LINE_START = (127, 236, 64, 13)
SETUP_FOLDER_EDIT = (129, dealer.PANEL_TOP + 220, 442, 21)
ROLLED_BACK = "설치 전 상태로 되돌렸습니다."
CANCELLING = "설치를 취소하는 중입니다..."
ROLLING_BACK = "설치 전 상태로 되돌리는 중입니다..."
CANCELLED = "설치를 취소했습니다."
ALREADY_RUNNING = "젠트라 벨모라 설치 프로그램이 이미 실행 중입니다."
CUT_RUN_FOUND = "이전 설치가 끝나지 않은 채 중단되었습니다(기록된 변경 "
CUT_RUN_UNDONE = "이전 설치가 끝나지 않은 채 중단되어, 그 설치가 바꾼 것을 먼저 되돌렸습니다."
INSTALL_FOLDER = "C:\\Program Files (x86)\\Talvona\\ZentraVelmora"
RECORDS_RELATIVE = "ProgramData/TalvonaSetup/Records/"
RECORDS = DRIVE / RECORDS_RELATIVE
# The steps that follow the program files' in a run of the programs alone (src/app/install_steps.cpp).
STEPS_AFTER_PROGRAMS = ("InstallVanModule", "InstallFont", "InstallEtc", "InstallConfig")
REGISTRY_BRANCHES = ["HKEY_LOCAL_MACHINE\\SOFTWARE", "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services",
                     "HKEY_CURRENT_USER"]
# Wine's own: the console's settings, written when a console program first runs (7-Zip, regsvr32), and
# the display settings it keeps while a program runs.
WINES_OWN_KEYS = ("[hkey_current_user\\console]", "[hkey_current_user\\console\\",
                  "[hkey_current_user\\software\\wine\\temporary system parameters")
# The stand-in control's own note of its registration (tests/wine/test_control), which the demo server
# serves as PosChart.ocx: "Registered" says whether it is registered now.
STANDIN_CONTROL_KEY = "[HKEY_CURRENT_USER\\Software\\TalvonaTestControl]"
# The product key, which every start of the window opens and makes when missing (LoadResumeState).
PRODUCT_KEY = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Talvona\\Velmora]"
WORK = SCREENSHOTS = SCREEN_ORIGIN = None

failed = 0


def check(what, ok, detail=""):
    global failed
    if not ok:
        failed += 1
    print(f"  {'ok    ' if ok else 'FAILED'} {what}" + ("" if ok or not detail else f": {detail}"), flush=True)
    return ok


def say(text):
    print(f"outcomes: {text}", flush=True)


def set_faults(faults):
    temporary = FAULTS.with_suffix(".new")
    temporary.write_text(json.dumps(faults))
    temporary.replace(FAULTS)


def texts(labels=False):
    """(kind, text) of each visible window titled as the setup, read inside Wine by window_texts.exe."""
    arguments = [WINE, WINDOW_TEXTS] + (["--labels"] if labels else []) + [TITLE]
    out = subprocess.run(arguments, capture_output=True, timeout=60).stdout.decode("utf-8", "replace")
    return [tuple((line.split("\t", 1) + [""])[:2]) for line in out.splitlines() if line]


def shoot(name):
    png = SCREENSHOTS / f"outcome-{name}.png"
    run("import", "-window", "root", str(png))
    print(f"  screenshot {png.name}", flush=True)
    return png


def snapshot(logs=False):
    """Every file of drive C: with its SHA-256, but the registry hives and (unless logs) the logs and
    the temporary folders, which every run changes."""
    files = {}
    for path in DRIVE.rglob("*"):
        relative = path.relative_to(DRIVE).as_posix()
        lower = relative.lower()
        run_scratch = "/log/" in f"/{lower}" or "/temp/" in f"/{lower}"
        if (run_scratch and not logs) or not path.is_file() or path.is_symlink():
            continue
        files[relative] = hashlib.sha256(path.read_bytes()).hexdigest()
    return files


def start_setup(label):
    say(f"run: {label}")
    return subprocess.Popen([WINE, "C:\\Setup\\TalvonaSetup64.exe"],
                            stdout=open(WORK / "program.out", "ab"), stderr=subprocess.STDOUT)


def registry():
    """The keys and values of the branches a setup writes to, as the 64-bit regedit exports them: one
    "[key]" line per key and one "[key] value" line per value, so that a change shows with its key."""
    lines, out = [], WORK / "registry-export.reg"
    for branch in REGISTRY_BRANCHES:
        out.unlink(missing_ok=True)
        subprocess.run([WINE, "C:\\windows\\regedit.exe", "/E", "Z:" + str(out).replace("/", "\\"), branch],
                       capture_output=True, timeout=120)
        data = out.read_bytes() if out.exists() else b""
        key = ""
        for line in (data.decode("utf-16") if data[:2] == b"\xff\xfe" else data.decode("utf-8", "replace")).splitlines():
            if line.startswith("["):
                key = line.strip()
                if not key.lower().startswith(WINES_OWN_KEYS):
                    lines.append(key)
            elif line.strip() and not key.lower().startswith(WINES_OWN_KEYS):
                lines.append(f"{key} {line.strip()}")
    out.unlink(missing_ok=True)
    return lines


def differences(before, after):
    """What changed between two snapshots (or line lists), as short texts."""
    if isinstance(before, dict):
        return sorted(path for path in before.keys() | after.keys() if before.get(path) != after.get(path))
    gone, new = set(before) - set(after), set(after) - set(before)
    return [f"- {line}" for line in sorted(gone)] + [f"+ {line}" for line in sorted(new)]


class Run:
    """One run of the setup at its window."""

    def __init__(self, label, before_window=None):
        """before_window(run), when given, answers the boxes the start shows before its window."""
        self.program = start_setup(label)
        self.window = None
        if before_window:
            before_window(self)
        deadline = time.time() + 60
        while time.time() < deadline and self.program.poll() is None and not self.window:
            found = dealer.top_windows()
            self.window = min(found) if found else None
            time.sleep(0.2)
        if not self.window:
            raise SystemExit("outcomes: the setup's window did not appear")
        wait_until_viewable(str(self.window))
        os.environ["TALVONA_WINDOW_ID"] = str(self.window)  # dealer.py's plays find the window here
        self.looks = tempfile.TemporaryDirectory()
        self.screen = Screen(str(self.window), pathlib.Path(self.looks.name))
        time.sleep(1.5)  # the window paints its controls

    def tick(self, box, what):
        self.screen.shoot("look")
        inside = (box[0] + 4, box[1] + 4, 8, 8)
        if not any(ink(p) for p in self.screen.area(inside)):
            print(f"  dealer: ticks the {what}", flush=True)
            self.screen.click(box)

    def boxes(self):
        return dealer.top_windows() - {self.window}

    def wait_box(self, wanted, limit=300):
        """Waits for the box whose text wanted() accepts; a question on the way is answered with its
        default button. Returns (box windows, text), or (None, what the last box said)."""
        deadline, said = time.time() + limit, ""
        while time.time() < deadline:
            # A setup that ended brings no further box.
            box = dealer.wait_for(lambda: self.boxes() or self.program.poll() is not None, max(1, deadline - time.time()))
            if not box or box is True:
                break
            time.sleep(0.8)  # the box paints its text
            said = " | ".join(text for kind, text in texts() if kind == "box")
            if wanted(said):
                print(f"  the box says: {said}", flush=True)
                return box, said
            print(f"  dealer: answers the box \"{said}\"", flush=True)
            self.dismiss(box)
        return None, said

    def dismiss(self, box):
        for window in box:
            subprocess.run(["xdotool", "windowfocus", str(window)], capture_output=True)
        time.sleep(0.2)
        run("xdotool", "key", "Return")
        for _ in range(3):
            if dealer.wait_for(lambda: not (dealer.top_windows() & box), 5):
                return True
            for window in dealer.top_windows() & box:
                dealer.click_default_button(window)
        return False

    def finish(self, box, shot, outcome, windows_code):
        """Photographs the box the run ends with, answers it, and checks the setup's exit code."""
        shoot(shot)
        if box:
            self.dismiss(box)
        code = self.end()
        check(f"the {outcome} run ends with {windows_code}", exited_with(code, windows_code), f"exit code {code}")

    def end(self):
        """Closes the window should it stay, and returns the setup's exit code."""
        for _ in range(3):
            if self.window not in dealer.top_windows() or self.program.poll() is not None:
                break
            for box in [self.boxes()] if self.boxes() else []:
                self.dismiss(box)
            if self.window in dealer.top_windows():
                self.screen.click(CLOSE_BUTTON)
            dealer.wait_for(lambda: self.program.poll() is not None, 10)
        try:
            code = self.program.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.program.kill()
            code = "still running"
        subprocess.run([WINESERVER, "-w"], timeout=120)
        self.looks.cleanup()
        return code


def exited_with(code, windows_code):
    """Whether the setup ended with this Windows exit code; the loader hands on its low byte only."""
    return isinstance(code, int) and code == windows_code & 0xFF


def stage_failure():
    say("stage 1: a VAN package 7-Zip cannot read, over the installed module")
    before = snapshot()
    first = Run("KIS's card-payment module")
    with tempfile.TemporaryDirectory() as folder:
        played = dealer.play_van(first.screen, pathlib.Path(folder), KIS_OPERATOR, "last", "kis")
    code = first.end()
    installed = {path: digest for path, digest in snapshot().items() if before.get(path) != digest}
    check("the first run installs KIS's module (completion box, exit code 0)", played == 0 and exited_with(code, 0),
          f"dealer {played}, exit code {code}")
    check("KIS's control is among the files the first run placed",
          any(path.lower().endswith("/kispos.ocx") for path in installed), ", ".join(sorted(installed)) or "none")

    whole = KIS_PACKAGE.read_bytes()
    KIS_PACKAGE.write_bytes(whole[:len(whole) // 2])  # cut short, as a download the server broke off
    try:
        second = Run("KIS's module again, its package on the server cut short")
        second.tick(dealer.VAN_BOX, "card-payment (VAN) module")
        dealer.pick(second.screen, dealer.VAN_LIST, ["Home"] + ["Down"] * KIS_OPERATOR)
        dealer.pick(second.screen, dealer.READER_LIST, ["End"])
        print("  dealer: presses install", flush=True)
        second.screen.click(dealer.SETUP_BUTTON)
        box, said = second.wait_box(lambda text: "되돌" in text or "못했습니다" in text)
        now = snapshot()
        check("a box comes after the rollback", box is not None, f"last box: {said}")
        check("the box gives the reason: KIS_IC.7z 7-Zip could not read", "KIS_IC.7z: 7-Zip이 압축 파일을" in said, said)
        check(f"the box ends with \"{ROLLED_BACK}\"", said.endswith(ROLLED_BACK), said)
        changed = sorted(path for path, digest in installed.items() if now.get(path) != digest)
        check("the first run's files are back in place while the box shows", not changed,
              "missing or changed: " + ", ".join(changed))
        check("the setup's window stays behind the box", second.window in dealer.top_windows())
        second.finish(box, "1-failure-box", "failed", 1603)
    finally:
        KIS_PACKAGE.write_bytes(whole)


def line_pixels(frame):
    """The bytes of a frame (a PPM from screen_frames) where the progress line starts."""
    data = frame.read_bytes()
    header = data.split(b"\n", 3)
    width = int(header[1].split()[0])
    pixels = header[3]
    x, y, w, h = PROGRESS_LINE_START
    left, top = SCREEN_ORIGIN
    return b"".join(pixels[((top + y + row) * width + left + x) * 3:((top + y + row) * width + left + x + w) * 3]
                    for row in range(h))


def stage_cancel():
    say("stage 2: 취소 during the engine package's slow download")
    set_faults({ENGINE_PACKAGE: SLOW_LINE})
    before = snapshot()
    try:
        setup = Run("the programs and the local database engine, cancelled")
        for what, box in dealer.OPTIONS:
            setup.tick(box, what)
        print("  dealer: presses install", flush=True)
        setup.screen.click(dealer.SETUP_BUTTON)
        global SCREEN_ORIGIN
        SCREEN_ORIGIN = (setup.screen.left, setup.screen.top)
        seen = dealer.wait_for(lambda: dealer.bar_partly_filled(setup.screen), 120)
        check("the engine package is seen coming down (the progress bar partly filled)", seen)
        # The line stands only until the rollback's own line replaces it: the window's labels are watched
        # from inside Wine, and the screen is photographed as often as it can be, each frame kept in which
        # the line's start (left of where the box will stand) changed.
        watch = subprocess.Popen([WINE, WINDOW_TEXTS, "--watch", "8000", TITLE], stdout=subprocess.PIPE)
        watching = watch.stdout.readline().strip() == b"watching"
        frames_folder = WORK / "frames"
        shutil.rmtree(frames_folder, ignore_errors=True)
        frames_folder.mkdir()
        x, y, w, h = PROGRESS_LINE_START
        grab = subprocess.Popen([SCREEN_FRAMES, str(frames_folder / "frame"), "3000", str(setup.screen.left + x),
                                 str(setup.screen.top + y), str(w), str(h)], stdout=subprocess.PIPE, text=True)
        grabbing = grab.stdout.readline().strip() == "grabbing"
        print("  dealer: presses 취소", flush=True)
        x, y, w, h = CLOSE_BUTTON
        clicked = int(time.time() * 1000)
        run("xdotool", "mousemove", str(setup.screen.left + x + w // 2), str(setup.screen.top + y + h // 2),
            "click", "1")
        frames = sorted((int(f.stem.rsplit("-", 1)[1]), f) for f in map(pathlib.Path, grab.communicate()[0].split()))
        box, said = setup.wait_box(lambda text: CANCELLED in text or "되돌" in text)
        watched = []  # (Unix ms, the window's labels) at each change
        for line in watch.communicate()[0].decode("utf-8", "replace").splitlines():
            ms, _, labels = line.partition("\t")
            if ms.isdigit():
                watched.append((int(ms), labels))
        check("the window's labels and the screen are watched through the click", watching and grabbing and frames)
        shown = [ms for ms, labels in watched if CANCELLING in labels]
        check(f"the window's progress line is set to \"{CANCELLING}\" after the click", bool(shown),
              " | ".join(labels for _, labels in watched[-3:]))
        if shown:
            after = next(((ms, labels) for ms, labels in watched if ms > shown[0] and CANCELLING not in labels), None)
            line = next((part for part in after[1].split(" / ") if "중" in part), after[1]) if after else "?"
            print(f"  it stood about {after[0] - shown[0] if after else '?'} ms (as seen by the watcher, some 20 ms late), "
                  f"{shown[0] - clicked} ms after the click", flush=True)
            check("the rollback's line is the one that replaces it", line == ROLLING_BACK, line)
        # The painted line: a frame after the click whose line differs both from the download's line
        # before the click and from the rollback's line the window shows at the end.
        before_click = [pixels for ms, pixels in ((ms, line_pixels(f)) for ms, f in frames) if ms < clicked]
        final = line_pixels(frames[-1][1]) if frames else None
        # A line with text in it has more than the panel's colour: a blank one is a line erased, not painted.
        inked = lambda pixels: len({pixels[i:i + 3] for i in range(0, len(pixels), 3)}) > 1
        states = [(ms, line_pixels(f), f) for ms, f in frames]
        # The last such frame: a download line painted between the click and the cancel is not it.
        painted = next(((ms, f) for ms, pixels, f in reversed(states)
                        if ms >= clicked and inked(pixels) and pixels not in (before_click[-1:] + [final])), None)
        seen = ", ".join(f"{ms - clicked:+d} ms {'text' if inked(pixels) else 'blank'}" for ms, pixels, _ in states)
        if check(f"a frame shows the line \"{CANCELLING}\" painted before the rollback's line", painted is not None,
                 f"the line's frames after the click: {seen}"):
            png = SCREENSHOTS / "outcome-2-cancelling.png"
            run("convert", str(painted[1]), str(png))
            print(f"  screenshot {png.name} (the frame {painted[0] - clicked} ms after the click)", flush=True)
        else:
            png = SCREENSHOTS / "outcome-2-after-cancel-click.png"
            run("convert", str(next((f for ms, f in frames if ms >= clicked), frames[-1][1])), str(png))
            print(f"  screenshot {png.name} (the first frame after the click that changed)", flush=True)
        shutil.rmtree(frames_folder, ignore_errors=True)
        end_cancelled(setup, before, box, said, "2-cancelled-box")
    finally:
        set_faults({})


def end_cancelled(setup, before, box, said, shot):
    """Checks how a cancelled run ends: the box after the rollback, the window there until then, nothing
    of the run left on drive C: (as before is its snapshot) and exit code 1602."""
    check("a box comes after the rollback", box is not None, f"last box: {said}")
    check(f"the box says \"{CANCELLED} / {ROLLED_BACK}\"", said == f"{CANCELLED} / {ROLLED_BACK}", said)
    check("the setup's window stayed until then", setup.window in dealer.top_windows())
    left = sorted(path for path, digest in snapshot().items() if before.get(path) != digest)
    check("nothing the run placed is left on drive C: (logs aside)", not left, ", ".join(left))
    setup.finish(box, shot, "cancelled", 1602)


def listed_bytes(sections):
    """The bytes of the files the product's list copies for these sections."""
    total, section = 0, None
    for line in PRODUCT_LIST.read_text(errors="replace").splitlines():
        line = line.strip()
        if line.startswith("["):
            section = line.strip("[]").upper()
        elif "=" in line and section in sections:
            total += (PRODUCT_LIST.parent / line.split("=", 1)[0]).stat().st_size
    return total


def stage_full_drive():
    say("stage 3: the install folder on a drive without room")
    if not SMALL_DRIVE:
        print(f"  skipped: {SMALL_REASON}", flush=True)
        return
    small = pathlib.Path(SMALL_DRIVE)
    # D: exists for this stage only: the setup proposes its install folder on a D: drive when there is one.
    letter = PREFIX / "dosdevices/d:"
    letter.unlink(missing_ok=True)
    letter.symlink_to(small)
    try:
        play_full_drive(small)
    finally:
        letter.unlink(missing_ok=True)


def play_full_drive(small):
    programs = {line.split("=", 1)[0].rsplit("/", 1)[-1].lower()
                for line in PRODUCT_LIST.read_text(errors="replace").splitlines() if "=" in line}
    on_drive = lambda: sorted(p.relative_to(small).as_posix() for p in small.rglob("*") if p.is_file())
    copied = lambda: [path for path in on_drive() if path.rsplit("/", 1)[-1].lower() in programs]
    setup = Run("the programs into D:\\Talvona\\ZentraVelmora, a drive of 64 KiB")
    for what, box in dealer.OPTIONS[:2]:
        setup.tick(box, what)
    print("  dealer: types the install folder D:\\Talvona\\ZentraVelmora", flush=True)
    setup.screen.click(SETUP_FOLDER_EDIT)
    run("xdotool", "key", "End", "shift+Home", "BackSpace")
    run("xdotool", "type", "--delay", "60", "D:\\Talvona\\ZentraVelmora")
    time.sleep(0.5)
    print("  dealer: presses install", flush=True)
    setup.screen.click(dealer.SETUP_BUTTON)
    box, said = setup.wait_box(lambda text: "용량" in text or "되돌" in text or "못했습니다" in text)
    free = os.statvfs(small)
    free_bytes = free.f_bavail * free.f_frsize
    found = re.search(r"([A-Z]):드라이브 용량이 부족합니다\(([\d,]+)MB 부족\)\.", said)
    check("the box refuses the drive as \"X:드라이브 용량이 부족합니다(NMB 부족).\"", box is not None and found, said)
    check("it names drive D:", bool(found) and found.group(1) == "D", said)
    short = (listed_bytes({"POS", "BACK", "COMMON"}) - free_bytes) / 1024 / 1024
    check(f"the megabytes missing are the programs' less the drive's room (about {short:.2f} MB)",
          bool(found) and abs(int(found.group(2).replace(",", "")) - short) <= 1, said)
    check("none of the program files was copied to D:", not copied(), ", ".join(copied()))
    setup.finish(box, "3-full-drive-box", "refused", 1603)
    print(f"  left on D: after the run: {', '.join(on_drive()) or 'nothing'}", flush=True)
    check("none of the program files is on D: after the run", not copied(), ", ".join(copied()))


def stage_second():
    say("stage 4: a second setup started while one's window is open")
    first = Run("the first setup, its window left open")
    files_before, registry_before = snapshot(logs=True), registry()
    second = start_setup("a second setup beside it")
    box = dealer.wait_for(lambda: dealer.top_windows() - {first.window} or second.poll() is not None, 60)
    box = box if isinstance(box, set) else None
    said = ""
    if box:
        time.sleep(0.8)  # the box paints its text
        said = " | ".join(text for kind, text in texts() if kind == "box")
        print(f"  the box says: {said}", flush=True)
    check(f"the second setup shows \"{ALREADY_RUNNING}\"", said.startswith(ALREADY_RUNNING), said or "no box")
    shoot("4-second-setup-box")
    if box:
        first.dismiss(box)
    try:
        code = second.wait(timeout=60)
    except subprocess.TimeoutExpired:
        second.kill()
        code = "still running"
    check("the second setup quits with 1618", exited_with(code, 1618), f"exit code {code}")
    files_changed = differences(files_before, snapshot(logs=True))
    check("no file of drive C: changed (logs and temporary folders too)", not files_changed, ", ".join(files_changed))
    registry_changed = differences(registry_before, registry())
    check("no registry key or value changed", not registry_changed, "; ".join(registry_changed[:20]))
    check("the first setup's window is still there", first.program.poll() is None and first.window in dealer.top_windows())
    what, box = dealer.OPTIONS[1]
    first.tick(box, what)
    first.screen.shoot("look")
    check("the first window still answers: a click ticks the back-office program", ticked(first.screen, box))
    code = first.end()
    check("the first setup's window closes as usual, with exit code 0", exited_with(code, 0), f"exit code {code}")


def install_log():
    """The setup's log in the install folder, all its days, as one text."""
    folder = DRIVE / INSTALL_FOLDER[3:].replace("\\", "/") / "Log"
    return "".join(p.read_bytes().decode("cp949", "replace") for p in sorted(folder.glob("Setup_*.log")))


def step_after_programs(log):
    """The first step the log shows after the program files' step, or nothing yet."""
    steps = re.findall(r"^\S+ \S+ <([A-Za-z]+)", log, re.MULTILINE)
    if "InstallProgram" not in steps:
        return None
    return next((step for step in steps[steps.index("InstallProgram"):] if step in STEPS_AFTER_PROGRAMS), None)


def record_of_install_folder():
    """The install folder's record in the administrators' home, as (path, its lines' fields)."""
    found = sorted(RECORDS.glob("ZentraVelmora-*/TalvonaInstall.rec"), key=lambda p: p.stat().st_mtime)
    if not found:
        return None, []
    return found[-1], [line.split("\t") for line in found[-1].read_text("utf-8", "replace").splitlines()]


def ticked(screen, box):
    """Whether the check box shows its mark on the screen's last shot."""
    return any(ink(p) for p in screen.area((box[0] + 4, box[1] + 4, 8, 8)))


def stage_killed():
    say("stage 5: a run killed after the program files, then the next start with nothing ticked")
    before = snapshot()
    registry_before, placed, cut_at = kill_after_program_files(before)
    setup = Run("the next start", before_window=lambda run: notice_cut_run(run, len(cut_at[1])))
    undo_with_nothing_ticked(setup, placed)
    code = setup.end()
    check("the run ends with exit code 0", exited_with(code, 0), f"exit code {code}")
    left = sorted(path for path in differences(before, snapshot()) if not path.startswith(RECORDS_RELATIVE))
    check("nothing of the killed run is left on drive C: (logs and the record aside)", not left, ", ".join(left))
    registry_after = registry()
    registry_left = [line for line in differences(registry_before, registry_after) if STANDIN_CONTROL_KEY not in line]
    check("nor in the registry (as the killed run's window found it)", not registry_left, "; ".join(registry_left[:20]))
    check("the control it had registered is unregistered",
          f"{STANDIN_CONTROL_KEY} \"Registered\"=dword:00000000" in registry_after,
          "; ".join(line for line in registry_after if line.startswith(STANDIN_CONTROL_KEY)))
    print(f"  the product key {PRODUCT_KEY}, which the window's start makes: "
          f"{'there' if PRODUCT_KEY in registry_after else 'none'}, values: "
          f"{[line for line in registry_after if line.startswith(PRODUCT_KEY + ' ')] or 'none'}", flush=True)
    record, lines = record_of_install_folder()
    after_cut = cut_at[0] + 1 + len(cut_at[1])
    check("the install record holds \"run rolled back\" right after the cut run's lines",
          record == cut_at[2] and lines[after_cut:after_cut + 1] == [["run rolled back"]],
          f"{record}: {lines[after_cut:after_cut + 3]}")
    in_folder = DRIVE / INSTALL_FOLDER[3:].replace("\\", "/") / "TalvonaInstall.rec"
    print(f"  the install folder's own TalvonaInstall.rec: {'there' if in_folder.exists() else 'none'}", flush=True)


def kill_after_program_files(before):
    """Runs the programs' installation and kills it right after its program files. Returns the registry
    as its window found it, the files it placed, and (the index of its "run started", its lines after
    it, the record file)."""
    # The downloads of the steps after the program files' are held (the fonts', then the themes'), so
    # that the run is killed right after its program files, before the next step changes anything.
    set_faults({name: {"delay": 60, "on": "GET"} for name in ("VistaFont_KOR.exe", "hmfmmuex.ttc", "Themes.7z")})
    try:
        setup = Run("the programs, killed once their files are placed")
        # The registry as the window found it: its start has made the product key, should it be missing.
        registry_before = registry()
        for what, box in dealer.OPTIONS[:2]:
            setup.tick(box, what)
        mark = len(install_log())
        print("  dealer: presses install", flush=True)
        setup.screen.click(dealer.SETUP_BUTTON)
        step = dealer.wait_for(lambda: step_after_programs(install_log()[mark:]), 120)
        check("the run gets past the program files", bool(step), install_log()[mark:][-400:])
        # Killed as Task Manager's End task or a power cut ends it: no clean-up runs. The loader started
        # has become the setup's own process.
        command = pathlib.Path(f"/proc/{setup.program.pid}/cmdline").read_bytes()
        check("the process killed is the setup's", b"TalvonaSetup64.exe" in command, command.decode("utf-8", "replace"))
        os.kill(setup.program.pid, signal.SIGKILL)
        setup.program.wait(timeout=30)
        print(f"  killed the setup in its step {step}", flush=True)
        dealer.wait_for(lambda: not dealer.top_windows(), 20)
        subprocess.run([WINESERVER, "-w"], timeout=120)
        setup.looks.cleanup()
    finally:
        set_faults({})
    placed = [path for path in differences(before, snapshot()) if not path.startswith(RECORDS_RELATIVE)]
    check("the killed run left its program files", any(p.lower().endswith("/velmorapos.exe") for p in placed),
          ", ".join(placed))
    record, lines = record_of_install_folder()
    start = max((i for i, fields in enumerate(lines) if fields[0] == "run started"), default=len(lines))
    cut = lines[start + 1:]
    check("its record is in the administrators' home and ends without \"run completed\"",
          bool(cut) and all(fields[0] != "run completed" for fields in cut), str(record))
    print(f"  the record: {record.relative_to(DRIVE) if record else 'none'}, {len(cut)} changes of the cut run, "
          f"the last: {' '.join(cut[-1]) if cut else 'none'}", flush=True)
    return registry_before, placed, (start, cut, record)


def notice_cut_run(run, changes):
    """The box the next start shows before its window: photographed and answered."""
    box, said = run.wait_box(lambda text: CUT_RUN_FOUND in text, 60)
    check(f"the next start says \"{CUT_RUN_FOUND}{changes}건, {INSTALL_FOLDER}\\)\" before its window",
          said.startswith(f"{CUT_RUN_FOUND}{changes}건, {INSTALL_FOLDER}\\)"), said or "no box")
    shoot("5-cut-run-found-box")
    if box:
        run.dismiss(box)


def undo_with_nothing_ticked(setup, placed):
    """Unticks whatever the window proposes and presses 설치: the box after the cut run's undo is
    photographed, and the boxes that follow answered."""
    options = dealer.OPTIONS + [("card-payment (VAN) module", dealer.VAN_BOX)]
    for what, box in options:
        setup.screen.shoot("look")
        if ticked(setup.screen, box):
            print(f"  dealer: unticks the {what}", flush=True)
            setup.screen.click(box)
    setup.screen.shoot("look")
    still = [what for what, box in options if ticked(setup.screen, box)]
    check("nothing is ticked", not still, ", ".join(still))
    print("  dealer: presses install", flush=True)
    setup.screen.click(dealer.SETUP_BUTTON)
    box, said = setup.wait_box(lambda text: CUT_RUN_UNDONE in text, 120)
    check(f"설치 with nothing ticked says \"{CUT_RUN_UNDONE}\"", said.startswith(CUT_RUN_UNDONE), said or "no box")
    shoot("5-cut-run-undone-box")
    now = snapshot()
    left = [path for path in placed if path in now]
    check("the programs the killed run placed are gone while the box shows", not left, ", ".join(left))
    if box:
        setup.dismiss(box)
    ending, said = setup.wait_box(lambda text: True, 60)
    print(f"  then: {said or 'no box'}", flush=True)
    if ending:
        setup.dismiss(ending)


class LabelWatch:
    """The window's labels watched from inside Wine (window_texts --watch) while the stage goes on: each
    change as (Unix ms, labels), gathered by a thread as the watcher prints it."""

    def __init__(self, milliseconds):
        self.process = subprocess.Popen([WINE, WINDOW_TEXTS, "--watch", str(milliseconds), TITLE], stdout=subprocess.PIPE)
        self.watching = self.process.stdout.readline().strip() == b"watching"
        self.changes = []
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for line in self.process.stdout:
            ms, _, labels = line.decode("utf-8", "replace").rstrip("\r\n").partition("\t")
            if ms.isdigit():
                self.changes.append((int(ms), labels))

    def first(self, wanted, after=0):
        """The time of the first change after this Unix ms whose labels wanted() accepts, or None."""
        return next((ms for ms, labels in list(self.changes) if ms > after and wanted(labels)), None)

    def at(self, ms):
        """The labels the window showed at this Unix ms ("" before the first change)."""
        return next((labels for when, labels in reversed(list(self.changes)) if when <= ms), "")

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        self.reader.join(timeout=10)


def stage_slow():
    say("stage 6: the engine package on a 100 KB/s line, 2 s into its download")
    set_faults({ENGINE_PACKAGE: SLOW_LINE})
    before = snapshot()
    try:
        setup = Run("the local database engine on a slow line, cancelled")
        what, box = dealer.OPTIONS[2]
        setup.tick(box, what)
        watch = LabelWatch(300000)
        print("  dealer: presses install", flush=True)
        setup.screen.click(dealer.SETUP_BUTTON)
        shown = dealer.wait_for(lambda: watch.first(lambda labels: bool(download_line(labels))), 180)
        check(f"the window's progress line shows the download of {ENGINE_PACKAGE}", watch.watching and shown,
              watch.at(int(time.time() * 1000)))
        if shown:
            time.sleep(max(0.0, shown / 1000 + 2 - time.time()))
            look_at_slow_line(setup, watch, shown)
        print("  dealer: presses 취소", flush=True)
        clicked = int(time.time() * 1000)
        setup.screen.click(CLOSE_BUTTON)
        box, said = setup.wait_box(lambda text: CANCELLED in text or "되돌" in text)
        check(f"the window's progress line is set to \"{CANCELLING}\" after the click",
              watch.first(lambda labels: CANCELLING in labels, clicked) is not None, watch.at(int(time.time() * 1000)))
        watch.stop()
        end_cancelled(setup, before, box, said, "6-slow-cancelled-box")
    finally:
        set_faults({})


def download_line(labels):
    """The progress line of the engine package's download among the window's labels ("로컬DB 다운로드
    중... mariadb-10.5.8-win64.msi (0.2 / 2.9 MB)"), or nothing. The labels are joined by " / " too."""
    found = re.search(r"(?:^| / )([^/]*다운로드 중\.\.\. " + re.escape(ENGINE_PACKAGE) + r"(?: \(\d+\.\d / \d+\.\d MB\))?)", labels)
    return found.group(1) if found else ""


def look_at_slow_line(setup, watch, shown):
    """Photographs the window 2 s after the download's line appeared and checks that the line's count
    and the bar moved with the bytes that came."""
    setup.screen.shoot("slow-line")
    taken = int(time.time() * 1000)
    png = SCREENSHOTS / "outcome-6-slow-line-progress.png"
    shutil.copy(setup.screen.folder / f"window-test-{setup.screen.count}-slow-line.png", png)
    print(f"  screenshot {png.name} ({taken - shown} ms after the line appeared)", flush=True)
    line = download_line(watch.at(taken))
    print(f"  the line then: {line or watch.at(taken)}", flush=True)
    counted = re.search(r"\((\d+\.\d) / (\d+\.\d) MB\)$", line)
    check("the line counts more than 0.0 MB", bool(counted) and float(counted.group(1)) > 0, line or watch.at(taken))
    # 2 s at 100 KB/s are about 0.2 MB: more would mean the package did not come at the slow line's pace.
    check("and less than 0.5 MB, as the slow line brings", bool(counted) and float(counted.group(1)) < 0.5, line)
    filled = dealer.bar_filled_pixels(setup.screen)
    bar = dealer.PROGRESS_BAR[2]
    print(f"  the progress bar is filled {filled} of {bar} pixels", flush=True)
    check("the progress bar has moved (some fill, not all)", filled > 0)
    if counted and filled:
        # The bar and the count say one thing: the fill's share of the bar is the count's of the file.
        share = float(counted.group(1)) / float(counted.group(2))
        check("the fill matches the count (within 0.1 MB of the file)", abs(filled / bar - share) * float(counted.group(2)) <= 0.1,
              f"{filled / bar:.1%} filled, {share:.1%} counted")


def main():
    global WORK, SCREENSHOTS
    WORK, SCREENSHOTS = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    SCREENSHOTS.mkdir(parents=True, exist_ok=True)
    stages = {"1": stage_failure, "2": stage_cancel, "3": stage_full_drive, "second": stage_second,
              "killed": stage_killed, "slow": stage_slow}
    for number in sys.argv[3:] or stages:
        stages[number]()
    say("all checks passed" if not failed else f"{failed} check(s) FAILED")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
