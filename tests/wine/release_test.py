#!/usr/bin/env python3
"""The 32-bit release, TalvonaSetup.exe, installing for real in a 64-bit Korean Windows 10 under Wine.

Most store PCs run 64-bit Windows, where the 32-bit release sees WoW64: HKLM\\SOFTWARE is
SOFTWARE\\WOW6432Node to it, System32 is SysWOW64, and the system programs it starts are the 32-bit
ones. Run by scripts/test-wine-release in a fresh 64-bit prefix on a virtual display, against the test
update server serving a tree whose stand-ins are i686 builds (the release loads the controls into its
own process). In order:

1. an unattended install of the programs, the engine and KIS's card-payment module: exit code 0, no
   window; the product key, the uninstall entry and the module's registry file in the 32-bit view, the
   module's files in SysWOW64 and none in System32, the system programs started as 32-bit processes,
   and every registry line of the install record naming the view its change landed in;
2. the unattended uninstall: nothing left that was not there before, but what the install record's
   description says stays (the store's data, the engine's package, shared files outside the folder);
3. the dealer at the window (demo/wine/dealer.py): the programs and the engine, then KIS's module;
4. an unattended run killed after the program files, then the next start, which puts the cut run back
   (the log says so, the record marks it) and completes;
5. the uninstall again, with the same leftovers check.

Prints "ok" or "FAIL" per check and ends with "release: N passed, M failed"; exits 1 on a failure.
Usage: release_test.py WORK_FOLDER (the environment names the rest: see scripts/test-wine-release)
"""
import codecs
import json
import os
import pathlib
import re
import signal
import subprocess
import sys
import threading
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
TITLE = "Talvona ZentraVelmora Setup"
WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
PREFIX = pathlib.Path(os.environ["WINEPREFIX"])
DRIVE = PREFIX / "drive_c"
RELEASE = pathlib.Path(os.environ["TALVONA_RELEASE"])
STANDINS = pathlib.Path(os.environ["TALVONA_RELEASE_STANDINS"])
SERVER_TREE = pathlib.Path(os.environ["TALVONA_RELEASE_SERVER"])
INSTALL_FOLDER = "C:\\Program Files (x86)\\Talvona\\ZentraVelmora"
ANSWERS = "[Setup]\r\nPOS=yes\r\nBackOffice=yes\r\nEngine=yes\r\nVAN=KIS\r\nDealerName=Release Test\r\n"
COMPLETED = "설치가 완료 되었습니다"
CUT_RUN_FOUND = "이전 설치가 끝나지 않은 채 중단되었습니다"
CUT_RUN_UNDONE = "중단된 설치를 되돌렸습니다"

passed = failed = 0


def check(what, ok, detail=""):
    global passed, failed
    if ok:
        passed += 1
        print(f"  ok    {what}", flush=True)
    else:
        failed += 1
        print(f"  FAIL  {what}" + (f": {detail}" if detail else ""), flush=True)
    return ok


def say(text):
    print(f"release: {text}", flush=True)


def host_path(windows):
    """The host path of a C: path of the prefix."""
    assert windows[:3].upper() == "C:\\", windows
    return DRIVE.joinpath(*[p for p in windows[3:].split("\\") if p])


def host_path_nocase(windows):
    """As host_path, each name matched without regard to case as Windows does; None when missing."""
    here = DRIVE
    for part in [p for p in windows[3:].split("\\") if p]:
        match = next((c for c in here.iterdir() if c.name.lower() == part.lower()), None) if here.is_dir() else None
        if match is None:
            return None
        here = match
    return here


def windows_path(host):
    return "Z:" + str(host).replace("/", "\\")


# ---- the update server -----------------------------------------------------------------------------------

class UpdateServer:
    def __init__(self, work):
        self.faults = work / "faults.json"
        self.faults.write_text("{}")
        port_file = work / "server.port"
        port_file.unlink(missing_ok=True)
        self.process = subprocess.Popen(
            [sys.executable, str(ROOT / "tests/update_server/server.py"), "--root", str(SERVER_TREE),
             "--faults", str(self.faults), "--port-file", str(port_file), "--log", str(work / "server.log")],
            stdout=open(work / "server.out", "w"), stderr=subprocess.STDOUT)
        for _ in range(200):
            if port_file.exists() and port_file.read_text().strip():
                break
            time.sleep(0.05)
        self.port = int(port_file.read_text())

    def set_faults(self, faults):
        temporary = self.faults.with_suffix(".new")
        temporary.write_text(json.dumps(faults))
        temporary.replace(self.faults)

    def stop(self):
        self.process.terminate()
        self.process.wait()


# ---- the Wine processes of the prefix ----------------------------------------------------------------------

def prefix_processes():
    """(pid, Windows program, bits) of every Wine process of this prefix: a 32-bit one runs under the
    32-bit loader (/usr/lib/wine/wine), a 64-bit one under wine64."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            environ = (entry / "environ").read_bytes().split(b"\0")
            if f"WINEPREFIX={PREFIX}".encode() not in environ:
                continue
            loader = os.readlink(entry / "exe")
            program = (entry / "cmdline").read_bytes().split(b"\0")[0].decode("utf-8", "replace")
        except OSError:
            continue
        if "\\" not in program:
            continue
        bits = 32 if loader.endswith(("/wine", "/wine-preloader")) else 64
        found.append((int(entry.name), program, bits))
    return found


class ProcessWatch(threading.Thread):
    """Notes every Windows program of the prefix seen while a run goes on, with its bits."""

    def __init__(self):
        super().__init__(daemon=True)
        self.seen = {}  # lower-case program name -> set of bits
        self.running = True

    def run(self):
        while self.running:
            for _, program, bits in prefix_processes():
                self.seen.setdefault(program.rsplit("\\", 1)[-1].lower(), set()).add(bits)
            time.sleep(0.02)

    def stop(self):
        self.running = False
        self.join()


def setup_windows():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$"],
                           capture_output=True, text=True).stdout.split()
    return [int(w) for w in found]


def box_texts():
    """What the setup's message boxes now say (Wine draws them: read by window_texts.exe)."""
    out = subprocess.run([WINE, str(STANDINS / "window_texts.exe"), TITLE], capture_output=True, timeout=60)
    return [line.split("\t", 1)[1] for line in out.stdout.decode("utf-8", "replace").splitlines()
            if line.startswith("box\t")]


def wait_server():
    subprocess.run([WINESERVER, "-w"], timeout=120)


def run_unattended(arguments, limit=240, on_progress=None):
    """Runs the release with the arguments and no operator; returns (exit code, programs seen, windows
    seen). A window is a failure of an unattended run, so it is noted and the run ended."""
    watch = ProcessWatch()
    watch.start()
    program = subprocess.Popen([WINE, "C:\\Setup\\TalvonaSetup.exe", *arguments],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    started, windows = time.time(), []
    while program.poll() is None and time.time() - started < limit:
        if setup_windows():
            windows = box_texts() or ["(a window)"]
            program.kill()
            break
        if on_progress and on_progress(program):
            break
        time.sleep(0.2)
    try:
        code = program.wait(timeout=max(1, limit - (time.time() - started)))
    except subprocess.TimeoutExpired:
        program.kill()
        code = "still running"
    watch.stop()
    wait_server()
    return code, watch.seen, windows


def kill_setup():
    """Ends the setup's process as a power cut or Task Manager's End task would: no clean-up runs."""
    for pid, program, _ in prefix_processes():
        if program.lower().endswith("talvonasetup.exe"):
            os.kill(pid, signal.SIGKILL)


# ---- what the PC holds ---------------------------------------------------------------------------------------

SKIPPED_FOLDERS = ("windows/temp", "windows/logs", "windows/installer", "users/root/temp", "users/root/appdata/local/temp",
                   "users/root/appdata/roaming/microsoft/windows/recent")


def files():
    """Every file of drive C: but Wine's and the Installer's scratch folders, by lower-case path."""
    listing = {}
    for path in DRIVE.rglob("*"):
        relative = path.relative_to(DRIVE).as_posix()
        if any(relative.lower().startswith(s) for s in SKIPPED_FOLDERS) or path.is_dir() or path.is_symlink():
            continue
        listing[relative.lower()] = relative
    return listing


class Registry:
    """The registry as regedit exports it: {lower-case key: {lower-case value name: data}}. The 64-bit
    regedit writes each key where it is, so the 32-bit view shows as ...\\WOW6432Node\\..."""

    BRANCHES = ["HKEY_LOCAL_MACHINE\\SOFTWARE", "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services",
                "HKEY_CURRENT_USER"]

    def __init__(self, work):
        self.keys = {}
        out = work / "export.reg"
        for branch in self.BRANCHES:
            out.unlink(missing_ok=True)
            subprocess.run([WINE, "C:\\windows\\regedit.exe", "/E", windows_path(out), branch],
                           capture_output=True, timeout=120)
            if out.exists():
                self.parse(out.read_bytes())
        wait_server()

    def parse(self, data):
        text = data.decode("utf-16") if data[:2] == codecs.BOM_UTF16_LE else data.decode("utf-8", "replace")
        key = None
        pending = ""
        for raw in text.splitlines():
            line = pending + raw.strip()
            if line.endswith("\\") and not line.startswith("["):
                pending = line[:-1]
                continue
            pending = ""
            if line.startswith("[") and line.endswith("]"):
                key = line[1:-1].lower()
                self.keys.setdefault(key, {})
            elif key and (line.startswith('"') or line.startswith("@=")):
                name, _, data_text = self.split_value(line)
                self.keys[key][name.lower()] = data_text

    @staticmethod
    def split_value(line):
        if line.startswith("@="):
            return "", "=", line[2:]
        name, i = "", 1
        while i < len(line) and line[i] != '"':
            if line[i] == "\\" and i + 1 < len(line):
                i += 1
            name += line[i]
            i += 1
        return name, "=", line[i + 2:]

    def has_key(self, key):
        return key.lower() in self.keys

    def value(self, key, name):
        return self.keys.get(key.lower(), {}).get(name.lower())


def native_key(record_key):
    """The key a record line names, as the 64-bit regedit sees it: HKLM is the release's own view, in
    which SOFTWARE is SOFTWARE\\WOW6432Node; HKLM64 the 64-bit view. Returns (key, the other view's key
    or None where both views are one)."""
    root, _, path = record_key.partition("\\")
    if root in ("HKLM", "HKLM64"):
        software = path.lower() == "software" or path.lower().startswith("software\\")
        rest = path[len("SOFTWARE"):]
        wow = f"HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node{rest}"
        native = f"HKEY_LOCAL_MACHINE\\{path}"
        if not software or path.lower().startswith("software\\classes"):
            return native, None
        return (wow, native) if root == "HKLM" else (native, wow)
    if root == "HKCU":
        return f"HKEY_CURRENT_USER\\{path}", None
    return None, None


def shared_keys():
    """The HKLM keys that are one key for both views: Wine keeps the 32-bit one as a link to the 64-bit
    one (as Windows shares, say, the Fonts key), so a change in one shows in both."""
    links, key = set(), None
    for line in (PREFIX / "system.reg").read_text("utf-8", "replace").splitlines():
        if line.startswith("["):
            key = line[1:line.rindex("]")].replace("\\\\", "\\")
        elif line == "#link" and key:
            links.add(("HKEY_LOCAL_MACHINE\\" + key).lower())
    return links


def record_lines():
    """The install folder's record, which the setup keeps where only administrators can write."""
    records = host_path_nocase("C:\\ProgramData\\TalvonaSetup\\Records")
    found = sorted(records.glob("ZentraVelmora-*/TalvonaInstall.rec")) if records else []
    if not found:
        return []
    record = found[0]
    return [line.split("\t") for line in record.read_text("utf-8", "replace").splitlines()]


def last_run_lines(kinds):
    """The record's lines of the given kinds since its last "run started", each as its fields."""
    lines = record_lines()
    start = max((i for i, f in enumerate(lines) if f and f[0] == "run started"), default=0)
    return [f for f in lines[start:] if f and f[0] in kinds]


def holds_change(registry, key, fields):
    """Whether the registry holds what a "key created" (the key) or "value set" line (the value) names."""
    return registry.value(key, fields[2]) is not None if fields[0] == "value set" else registry.has_key(key)


def setup_log():
    folder = host_path_nocase(INSTALL_FOLDER + "\\Log")
    if folder is None:
        return ""
    return "".join(p.read_bytes().decode("cp949", "replace") for p in sorted(folder.glob("Setup_*.log")))


# ---- the checks of each part ---------------------------------------------------------------------------------

def setup_version():
    """The version the release is built with, as the project declares it."""
    cmake = (pathlib.Path(__file__).resolve().parents[2] / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(TalvonaSetup VERSION ([0-9.]+)", cmake).group(1)


def check_landing(work, before, seen):
    after = Registry(work)
    product = "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Talvona\\Velmora"
    check("the product key is in the 32-bit view (SOFTWARE\\WOW6432Node\\Talvona\\Velmora) and not in the 64-bit one",
          after.value(product, "Path") is not None and not after.has_key("HKEY_LOCAL_MACHINE\\SOFTWARE\\Talvona"),
          f"Path={after.value(product, 'Path')}")
    uninstall = "SOFTWARE\\{}Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZentraVelmora"
    shown = after.value("HKEY_LOCAL_MACHINE\\" + uninstall.format("WOW6432Node\\"), "DisplayVersion")
    check("the uninstall entry is in the 32-bit view, with the setup's whole version as DisplayVersion, and not in the 64-bit one",
          shown == '"%s"' % setup_version() and not after.has_key("HKEY_LOCAL_MACHINE\\" + uninstall.format("")),
          f"DisplayVersion={shown}")
    kis = "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\KIS\\KisAgent"
    check("KIS's registry file, imported by the 32-bit regedit, is in the 32-bit view and not in the 64-bit one",
          after.value(kis, "Port") == '"9188"' and not after.has_key("HKEY_LOCAL_MACHINE\\SOFTWARE\\KIS"),
          f"Port={after.value(kis, 'Port')}")
    in_wow = [n for n in ("KisPos.ocx", "KisSign.dll") if host_path_nocase(f"C:\\windows\\SysWOW64\\{n}")]
    in_system32 = [n for n in ("KisPos.ocx", "KisSign.dll", "KisAgent.reg") if host_path_nocase(f"C:\\windows\\System32\\{n}")]
    check("the module's files are in SysWOW64 and none is in System32",
          len(in_wow) == 2 and not in_system32, f"SysWOW64: {in_wow}, System32: {in_system32}")
    system_programs = {name: seen.get(name, set()) for name in ("msiexec.exe", "regedit.exe", "netsh.exe")}
    check("the system programs it started ran as 32-bit processes (msiexec, regedit, netsh)",
          all(bits == {32} for bits in system_programs.values()),
          ", ".join(f"{n}: {sorted(b) or 'not seen'}" for n, b in system_programs.items()))
    log = setup_log()
    started = re.findall(r"실행 완료: (C:\\windows\\[^ ]*\\(?:msiexec|regedit|netsh)\.exe)", log, re.IGNORECASE)
    check("each was started by its full path in the system folder",
          len(started) > 0 and all(p.lower().startswith("c:\\windows\\system32\\") for p in started),
          ", ".join(sorted(set(started))))

    wrong, shared = [], shared_keys()
    lines = [f for f in last_run_lines(("key created", "value set")) if len(f) >= (3 if f[0] == "value set" else 2)]
    for fields in lines:
        key, other = native_key(fields[1])
        if key is None:
            continue
        if other is not None and (key.lower() in shared or other.lower() in shared):
            other = None
        landed = holds_change(after, key, fields)
        # Where the views differ, the change must not be in the other one unless it was there before.
        elsewhere = other is not None and holds_change(after, other, fields) and not holds_change(before, other, fields)
        if not landed or elsewhere:
            wrong.append("\t".join(fields[:3]) + (" (not there)" if not landed else " (landed in the other view)"))
    check(f"every registry line of the run's record ({len(lines)}) names the view its change landed in",
          lines and not wrong, "; ".join(wrong[:5]))


# What stays after the uninstall, by the install record's description: the store's data in the install
# folder (Config.ini, _config_.bak, the Data and Backup folders) and the setup's Log folder; the engine's
# Windows Installer package (not undoable: left installed, with its files and its service); the shared
# files outside the install folder that the fonts and extras place (runtimes, the font, the remote-support
# control) and the card-payment module's files in the system folder, which other programs may share.
STAYS = [
    r"program files \(x86\)/talvona/zentravelmora/(config\.ini|_config_\.bak)$",
    r"program files \(x86\)/talvona/zentravelmora/(data|backup|log)/",
    r"program files( \(x86\))?/mariadb [0-9.]+/",
    r"windows/((syswow64|system32)/)?(msvcp71|msvcr71)\.dll$",
    # The removal's own log, kept where it outlives the install folder.
    r"users/[^/]+/(appdata/local/)?temp/talvonasetup/log/setup_[0-9]+\.log$",
    # After a cut run was put back: the aside copy of the setup's copy, which is never written back from
    # a folder the store's users may write, and is not deleted on that record's word either.
    r"program files \(x86\)/talvona/zentravelmora/talvonaaside/[0-9]+_talvonasetup\.exe$",
    r"windows/fonts/",
    r"windows/downloaded program files/",
    r"windows/syswow64/(kispos\.ocx|kissign\.dll|interop\.kisposlib\.dll|kisagent\.reg|vandriver/|kis-nagt/)",
    r"windows/(syswow64|system32)/velmoravanlist\.ini$",
]


def check_leftovers(label, files_before, registry_before, work):
    files_after = files()
    added = sorted(files_after[k] for k in set(files_after) - set(files_before))
    unexplained = [f for f in added if not any(re.search(p, f.lower()) for p in STAYS)]
    check(f"{label}: no file is left but what stays by the record's description ({len(added)} stay)",
          not unexplained, ", ".join(unexplained[:8]))
    print(f"        stay: {', '.join(added) or 'nothing'}", flush=True)
    registry_after = Registry(work)
    product = "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Talvona\\Velmora"
    entry = "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZentraVelmora"
    left = [f"{product} {name}" for name in ("ZentraVelmoraPath", "Path") if registry_after.value(product, name) is not None]
    left += [k for k in (entry, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Talvona") if registry_after.has_key(k) and not registry_before.has_key(k)]
    check(f"{label}: the product's install path values and the uninstall entry are gone", not left, ", ".join(left))
    links = [f for f in added if f.lower().endswith(".lnk")]
    check(f"{label}: the links are gone", not links, ", ".join(links))


def uninstall(label, work):
    registry = Registry(work)
    entry = "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZentraVelmora"
    command = registry.value(entry, "UninstallString") or ""
    check(f"{label}: the uninstall entry starts the setup's copy in the Windows folder",
          "c:\\\\windows\\\\talvonasetup.exe" in command.lower(), command)
    code, _, windows = run_unattended(["/uninstall", INSTALL_FOLDER + "\\", "/silent"])
    check(f"{label}: the silent uninstall ended with exit code 0 and no window", code == 0 and not windows,
          f"exit code {code}, windows {windows}")
    copy = PREFIX / "drive_c/windows/TalvonaSetup.exe"
    check(f"{label}: the setup's copy in the Windows folder went with the uninstall entry", not copy.exists(), str(copy))


def window_run(work, shots, dealer_args, label):
    """The dealer at the window: the release started, its window found, demo/wine/dealer.py plays."""
    program = subprocess.Popen([WINE, "C:\\Setup\\TalvonaSetup.exe"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = None
    for _ in range(300):
        found = setup_windows()
        if found:
            texts = box_texts()
            if texts:
                check(f"{label}: the window shows with no box before it", False, texts[0])
                program.kill()
                return
            window = found[0]
            break
        if program.poll() is not None:
            break
        time.sleep(0.2)
    if not check(f"{label}: the setup's window appeared", window is not None):
        program.kill()
        return
    dealer = subprocess.run(["/usr/bin/python3", str(ROOT / "demo/wine/dealer.py"), str(shots), *dealer_args],
                            env={**os.environ, "TALVONA_WINDOW_ID": str(window)}, capture_output=True, text=True, timeout=600)
    (work / f"dealer-{label.replace(' ', '-')}.out").write_text(dealer.stdout + dealer.stderr)
    try:
        code = program.wait(timeout=60)
    except subprocess.TimeoutExpired:
        program.kill()
        code = "still running"
    wait_server()
    check(f"{label}: the dealer's run completed and the setup ended with exit code 0",
          dealer.returncode == 0 and code == 0, f"dealer {dealer.returncode}, exit code {code}; "
          + (dealer.stderr.strip().splitlines() or [""])[-1])


def main():
    work = pathlib.Path(sys.argv[1])
    shots = work / "screenshots"
    shots.mkdir(parents=True, exist_ok=True)
    server = UpdateServer(work)
    setup = DRIVE / "Setup"
    setup.mkdir(parents=True, exist_ok=True)
    (setup / "TalvonaSetup.exe").write_bytes(RELEASE.read_bytes())
    (setup / "TalvonaSetup.settings").write_bytes(
        f"[Settings]\r\nUpdateBaseUrl=http://127.0.0.1:{server.port}\r\nDbRootPassword=releaseRoot7\r\n".encode())
    (setup / "store.ini").write_bytes(ANSWERS.encode())
    answers = ["/silent", "/answers", "C:\\Setup\\store.ini"]
    try:
        files_before, registry_before = files(), Registry(work)

        say("an unattended install of the programs, the engine and KIS's module")
        started = time.time()
        code, seen, windows = run_unattended(answers)
        check(f"the install ended with exit code 0 and no window ({time.time() - started:.0f} s)",
              code == 0 and not windows and COMPLETED in setup_log(), f"exit code {code}, windows {windows}")
        check_landing(work, registry_before, seen)

        say("the unattended uninstall")
        uninstall("uninstall", work)
        check_leftovers("uninstall", files_before, registry_before, work)

        say("the dealer at the window: the programs and the engine, then KIS's module")
        # The engine package comes down at a slow line's pace, so that the dealer sees the progress.
        server.set_faults({"mariadb-10.5.8-win64.msi": {"rate": 400000, "on": "GET"}})
        window_run(work, shots, [], "window run")
        server.set_faults({})
        window_run(work, shots, ["--van", "6", "last", "kis"], "window VAN run")

        say("an unattended run killed after the program files, then the next start")
        # The card-payment module's package is held, so that the run is surely past the program files
        # (and the engine) when it is killed.
        server.set_faults({"KIS_IC.7z": {"delay": 60, "on": "GET"}})
        killed = {"done": False}
        mark = len(setup_log())

        def kill_at_the_module(program):
            if "다운로드 중... KIS_IC.7z" in setup_log()[mark:]:
                time.sleep(0.5)  # the GET is under way
                kill_setup()
                killed["done"] = True
                return True
            return False

        code, _, _ = run_unattended(answers, limit=120, on_progress=kill_at_the_module)
        cut = last_run_lines(("run completed",))
        placed = last_run_lines(("file placed", "file replaced"))
        check(f"the run was killed in the module's download, its record without an end ({len(placed)} files placed)",
              killed["done"] and not cut and placed, f"killed {killed['done']}, exit code {code}")
        server.set_faults({})
        mark = len(setup_log())
        code, _, windows = run_unattended(answers)
        log = setup_log()[mark:]
        check("the next start put the cut run back first and then completed",
              code == 0 and CUT_RUN_FOUND in log and CUT_RUN_UNDONE in log and log.rfind(COMPLETED) > log.find(CUT_RUN_UNDONE),
              f"exit code {code}")
        check("the record marks the cut run as rolled back",
              any(f and f[0] == "run rolled back" for f in record_lines()))

        say("the uninstall again")
        uninstall("second uninstall", work)
        check_leftovers("second uninstall", files_before, registry_before, work)
    finally:
        server.stop()
    print(f"release: {passed} passed, {failed} failed", flush=True)
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
