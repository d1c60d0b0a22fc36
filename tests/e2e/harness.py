"""A small harness for driving the real ArvenhalLauncher.exe under Wine and
Xvfb: game folders, the launcher log, windows found with xdotool, clicks,
screenshots. It ends only the processes it started, and every wait is
bounded."""
import os
import random
import shutil
import signal
import subprocess
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = ROOT / "build"
WIN64 = BUILD / "win64"
E2E = BUILD / "e2e"
SCREENS = E2E / "screens"


def run(cmd, timeout=30, check=False, text=True, **kw):
    return subprocess.run(cmd, capture_output=True, text=text, timeout=timeout, check=check, **kw)


class Wine:
    """One Wine prefix for the run; the launcher log lives in its Local\\Arvenhal."""

    def __init__(self, prefix):
        self.prefix = Path(prefix)
        self.env = dict(os.environ, WINEPREFIX=str(self.prefix), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.started = []
        if not (self.prefix / "system.reg").exists():
            self.prefix.mkdir(parents=True, exist_ok=True)
            run(["wineboot", "-i"], timeout=180, env=self.env)
            run(["wineserver", "-w"], timeout=120, env=self.env)

    @property
    def local_arvenhal(self):
        return self.prefix / "drive_c" / "users" / os.environ.get("USER", "root") / "AppData" / "Local" / "Arvenhal"

    def clean_user_data(self):
        shutil.rmtree(self.local_arvenhal, ignore_errors=True)

    def log_lines(self):
        log = self.local_arvenhal / "launcher.log"
        if not log.exists():
            return []
        text = log.read_bytes().decode("utf-8")
        assert text.endswith("\r\n") or text == "", "log lines end with CR LF"
        # "YYYY-MM-DD hh:mm:ss [pid] message"
        return [line.split("] ", 1)[1] for line in text.split("\r\n") if line]

    def startup_lines(self):
        """The log lines of start-up and of the single-instance rule."""
        return [line for line in self.log_lines()
                if line.startswith(("démarrage", "lanceur déjà ouvert", "un autre lanceur"))]

    def start(self, exe, *args, env=None):
        """Starts a Windows program; `env` adds variables to its environment."""
        p = subprocess.Popen(["wine", str(exe), *args], env=dict(self.env, **(env or {})), stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, start_new_session=True)
        self.started.append(p)
        return p

    def reg_set_dword(self, key, name, value):
        run(["wine", "reg", "add", key, "/v", name, "/t", "REG_DWORD", "/d", str(value), "/f"], env=self.env)

    def stop(self, p, timeout=10):
        if p.poll() is None:
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            try:
                p.wait(timeout)
            except subprocess.TimeoutExpired:
                pass

    def stop_all(self):
        for p in self.started:
            self.stop(p)
        self.started.clear()
        run(["wineserver", "-k"], env=self.env, timeout=30)
        run(["wineserver", "-w"], env=self.env, timeout=30)


# A loopback port where nothing listens: the update server of tests that are
# not about updating, so that no run ever looks up a name or leaves the machine.
CLOSED_URL = "http://127.0.0.1:9/"


def game_folder(name, exe=WIN64 / "ArvenhalLauncher.exe", notes=True, update_url=CLOSED_URL, server="127.0.0.1",
                parent=E2E / "games"):
    """A fresh game folder with the launcher, its resources and the demo notes,
    pointed at a local update server and a local game server."""
    folder = parent / name
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    shutil.copy(exe, folder / "ArvenhalLauncher.exe")
    (folder / "launcher.cfg").write_text(f"update_url={update_url}\r\n")
    (folder / "server.cfg").write_text(f"ADDR {server}\r\n")
    if (WIN64 / "launcher-res").is_dir():
        shutil.copytree(WIN64 / "launcher-res", folder / "launcher-res")
    if notes and (WIN64 / "demo-patchnotes").is_dir():
        shutil.copytree(WIN64 / "demo-patchnotes", folder / "patchnotes")
    return folder


def wait_for(predicate, timeout, interval=0.2):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return predicate()


def find_windows(name="^Arvenhal$", visible=False):
    """X windows whose title matches; with `visible`, only those shown (Wine
    may create a window's X counterpart before the program shows it)."""
    r = run(["xdotool", "search", *(["--onlyvisible"] if visible else []), "--name", name])
    return [int(w) for w in r.stdout.split()]


def window_pid(window):
    """The process that owns a window (its _NET_WM_PID), or None once it is gone."""
    r = run(["xdotool", "getwindowpid", str(window)])
    return int(r.stdout) if r.returncode == 0 and r.stdout.strip().isdigit() else None


def window_geometry(window):
    r = run(["xdotool", "getwindowgeometry", "--shell", str(window)])
    values = dict(line.split("=", 1) for line in r.stdout.split() if "=" in line)
    return int(values["WIDTH"]), int(values["HEIGHT"])


def window_position(window):
    r = run(["xdotool", "getwindowgeometry", "--shell", str(window)])
    values = dict(line.split("=", 1) for line in r.stdout.split() if "=" in line)
    return int(values["X"]), int(values["Y"])


class Capture:
    """A picture of one window; pixels are read in window coordinates."""

    def __init__(self, window, name):
        SCREENS.mkdir(parents=True, exist_ok=True)
        self.path = SCREENS / f"{name}.png"
        run(["import", "-window", str(window), str(self.path)])

    def pixel(self, x, y):
        r = run(["convert", str(self.path), "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"])
        # "0,0: (224,69,58)  #E0453A  srgb(224,69,58)"
        values = r.stdout.split("(")[1].split(")")[0].split(",")
        return tuple(int(float(v)) for v in values[:3])

    def region_differs(self, other, x, y, w, h):
        a = run(["convert", str(self.path), "-crop", f"{w}x{h}+{x}+{y}", "-depth", "8", "rgb:-"], text=False)
        b = run(["convert", str(other.path), "-crop", f"{w}x{h}+{x}+{y}", "-depth", "8", "rgb:-"], text=False)
        return a.stdout != b.stdout


def xdo(*args):
    return run(["xdotool", *[str(a) for a in args]])


def click(window, x, y):
    """A left click at window coordinates."""
    xdo("mousemove", "--window", window, x, y)
    time.sleep(0.15)
    xdo("click", 1)
    time.sleep(0.3)


def screenshot(name):
    SCREENS.mkdir(parents=True, exist_ok=True)
    path = SCREENS / f"{name}.png"
    run(["import", "-window", "root", str(path)])
    return path


# --- What the launcher shows -----------------------------------------------------------------------------------------

FAILURE_PREFIXES = ("liste des fichiers", "téléchargement en échec", "fichier illisible",
                    "téléchargement du lanceur en échec", "remplacement du lanceur impossible")


def release(name, files):
    """A source folder for arvenhal-publish holding files {relative path: bytes}."""
    folder = E2E / "releases" / name
    shutil.rmtree(folder, ignore_errors=True)
    for path, data in files.items():
        target = folder / path
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(data)
    return folder


def noise(size, seed):
    return random.Random(seed).randbytes(size)


def failures(wine):
    return [line for line in wine.log_lines() if line.startswith(FAILURE_PREFIXES)]


def launcher_window(timeout=30):
    windows = wait_for(find_windows, timeout)
    assert windows, "the launcher window did not appear"
    return windows[0]


def gold(rgb):
    return rgb[0] > 200 and rgb[1] > 140 and rgb[2] < 130


def reddish(rgb):
    return rgb[0] > 180 and rgb[1] < 110 and rgb[2] < 110


def card_state(window, name="card"):
    """What the status card's bar says. Up to date: a full gold bar in the
    upper bar position (the card has no second line); unreachable: a full red
    bar in the lower position (the second line says you can still play)."""
    shot = Capture(window, name)
    upper, lower = shot.pixel(400, 434), shot.pixel(400, 442)
    if gold(upper) and not gold(lower):
        return "up to date"
    if reddish(lower) and not reddish(upper):
        return "unreachable"
    return "other"


def wait_up_to_date(wine, window, timeout=90):
    ok = wait_for(lambda: card_state(window) == "up to date" or failures(wine), timeout, 0.5)
    assert ok and not failures(wine), f"the run did not end up to date: {wine.log_lines()}"
    assert card_state(window, "up-to-date") == "up to date"


def start_and_wait_up_to_date(wine, folder, timeout=90):
    p = wine.start(folder / "ArvenhalLauncher.exe")
    w = launcher_window()
    wait_up_to_date(wine, w, timeout)
    return p, w


def helper_exe(name, source):
    """A small Win32 helper that the win64 tree builds beside the launcher."""
    exe = WIN64 / f"{name}.exe"
    assert exe.exists(), f"{exe} is missing: build the win64 tree ({source})"
    return exe
