"""A small harness for driving the real ArvenhalLauncher.exe under Wine and
Xvfb: game folders, the launcher log, windows found with xdotool, clicks,
screenshots. It ends only the processes it started, and every wait is
bounded."""
import os
import random
import re
import shutil
import signal
import subprocess
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = ROOT / "build"
WIN64 = BUILD / "win64"
E2E = BUILD / "e2e"
# Pictures of windows, by the names the tests give them; each shard of a
# run that has several keeps its own (scripts/test.sh).
SCREENS = E2E / os.environ.get("ARVENHAL_E2E_SCREENS", "screens")


def run(cmd, timeout=30, check=False, text=True, **kw):
    return subprocess.run(cmd, capture_output=True, text=text, timeout=timeout, check=check, **kw)


# The trace's line for what a frame shows, each time that changes.
FRAME_EVENT = re.compile(r"frame shows phase (?P<phase>\d+)(?P<paused> paused)?(?P<starting> while the game starts)?"
                         r"(, settings tab (?P<tab>\d))?(?P<list>, language list open)? in (?P<language>[a-z]+)")


class Wine:
    """One Wine prefix for the run; the launcher log lives in its Local\\Arvenhal."""

    def __init__(self, prefix):
        self.prefix = Path(prefix)
        self.env = dict(os.environ, WINEPREFIX=str(self.prefix), WINEDEBUG=os.environ.get("E2E_WINEDEBUG", "-all,err+all"),
                        WINEDLLOVERRIDES="mscoree,mshtml=", ARVENHAL_TRACE="1")
        self.started = []
        self.refused_windows = []
        self.output_dir = self.prefix.parent / f"{self.prefix.name}-output"
        self.reset_outputs()
        if not (self.prefix / "system.reg").exists():
            self.prefix.mkdir(parents=True, exist_ok=True)
            run(["wineboot", "-i"], timeout=180, env=self.env)
            run(["wineserver", "-w"], timeout=120, env=self.env)

    @property
    def local_arvenhal(self):
        return self.prefix / "drive_c" / "users" / os.environ.get("USER", "root") / "AppData" / "Local" / "Arvenhal"

    def clean_user_data(self):
        self.note_refused_windows()
        shutil.rmtree(self.local_arvenhal, ignore_errors=True)

    def note_refused_windows(self):
        """Keeps, for the whole run, every window the system refused to create
        at first (the launcher asks again; see the trace)."""
        self.refused_windows += [event for _, _, event in self.trace() if event.startswith("window not created")]

    def log_lines(self):
        log = self.local_arvenhal / "launcher.log"
        if not log.exists():
            return []
        text = log.read_bytes().decode("utf-8")
        assert text.endswith("\r\n") or text == "", "log lines end with CR LF"
        # "YYYY-MM-DD hh:mm:ss [pid] message"
        return [line.split("] ", 1)[1] for line in text.split("\r\n") if line]

    def trace(self):
        """The launcher's trace (every program of the run has ARVENHAL_TRACE
        set): (tick ms, Windows process id, event) for each whole line so far."""
        path = self.local_arvenhal / "launcher.trace"
        if not path.exists():
            return []
        rows = []
        for line in path.read_bytes().decode("utf-8", "replace").split("\r\n")[:-1]:
            tick, _, rest = line.partition(" [")
            pid, _, event = rest.partition("] ")
            if tick.isdigit() and pid.isdigit():
                rows.append((int(tick), int(pid), event))
        return rows

    def shown_frames(self):
        """What the window of the newest launcher holding the single-instance
        lock has shown, each time it changed, as dictionaries: "phase" (see
        PHASES), "paused" (the downloads stand paused), "starting" (a game start under way), "tab" (the settings
        panel's open tab, 0 to 2, or None), "list" (the language list is
        open) and "language" (the code of the window's language)."""
        rows = self.trace()
        # From the newest owner's lock on: Wine gives each session's first
        # program the same process id, so an earlier launcher's frames would
        # otherwise pass for this one's until it has drawn its own.
        owned = [at for at, (_, _, event) in enumerate(rows) if event == "single-instance lock taken"]
        if not owned:
            return []
        owner = rows[owned[-1]][1]
        frames = []
        for _, pid, event in rows[owned[-1]:]:
            shown = FRAME_EVENT.fullmatch(event)
            if pid == owner and shown:
                frames.append({"phase": int(shown["phase"]), "paused": bool(shown["paused"]),
                               "starting": bool(shown["starting"]),
                               "tab": int(shown["tab"]) if shown["tab"] else None, "list": bool(shown["list"]),
                               "language": shown["language"]})
        return frames

    def shown(self, key):
        """One part of what the launcher's window shows now (see
        shown_frames), or None before its first frame."""
        frames = self.shown_frames()
        return frames[-1][key] if frames else None

    def shown_phase(self):
        return self.shown("phase")

    def shows_game_starting(self):
        return bool(self.shown("starting"))

    def report(self):
        """What a failure should show: the trace, the log and whatever Wine
        or the programs printed."""
        running = [f"  {Path(p.args[1]).name}: "
                   f"{'running' if p.poll() is None else f'ended with {p.returncode}'}" for p in self.started]
        parts = ["programs:", *running,
                 "trace:", *(f"  {tick} [{pid}] {event}" for tick, pid, event in self.trace()[-40:]),
                 "log:", *(f"  {line}" for line in self.log_lines()[-40:])]
        for out in self.outputs():
            text = out.read_bytes().decode("utf-8", "replace").strip()
            if text:
                parts += [f"{out.name}:", *(f"  {line}" for line in text.splitlines()[-30:])]
        return "\n".join(parts)

    def startup_lines(self):
        """The log lines of start-up and of the single-instance rule."""
        return [line for line in self.log_lines()
                if line.startswith(("démarrage", "lanceur déjà ouvert", "un autre lanceur"))]

    def start(self, exe, *args, env=None):
        """Starts a Windows program; `env` adds variables to its environment.
        What Wine and the program print goes to a file of outputs()."""
        out = self.output_dir / f"{len(self.outputs()):03d}-{Path(exe).stem}.txt"
        with open(out, "wb") as sink:
            p = subprocess.Popen(["wine", str(exe), *args], env=dict(self.env, **(env or {})), stdout=sink,
                                 stderr=subprocess.STDOUT, start_new_session=True)
        self.started.append(p)
        return p

    def reset_outputs(self):
        shutil.rmtree(self.output_dir, ignore_errors=True)
        self.output_dir.mkdir(parents=True)

    def outputs(self):
        """The output files of the programs started since reset_outputs(), in order."""
        return sorted(self.output_dir.iterdir())

    def desktop_failed(self):
        """True when Wine said that its desktop process could not start, which
        leaves every program of the session without windows."""
        return any(b"The explorer process failed to start" in out.read_bytes() for out in self.outputs())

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


def visible_windows():
    """Every shown X window, of any title (menus and message boxes have none of their own)."""
    return set(int(w) for w in run(["xdotool", "search", "--onlyvisible", "--name", ""]).stdout.split())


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
    """A picture of one window, saved as SCREENS/name.png; pixels are read in
    window coordinates. A window that cannot be captured (gone, or not shown)
    is a failure that says so, never an old picture of the same name."""

    def __init__(self, window, name):
        SCREENS.mkdir(parents=True, exist_ok=True)
        self.path = SCREENS / f"{name}.png"
        self.path.unlink(missing_ok=True)
        for _ in range(3):
            r = run(["import", "-window", str(window), str(self.path)])
            if r.returncode == 0 and self.path.exists():
                break
            time.sleep(0.2)
        else:
            raise AssertionError(f"window {window} could not be captured as {self.path.name}: {r.stderr.strip()}")
        ppm = run(["convert", str(self.path), "-depth", "8", "ppm:-"], text=False).stdout
        # "P6\n<width> <height>\n255\n" and then RGB bytes
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
        assert header, f"{self.path} did not convert"
        self.width, self.height = int(header[1]), int(header[2])
        self.rgb = ppm[header.end():]

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])

    def region_differs(self, other, x, y, w, h):
        return any(self.rgb[3 * (row * self.width + x):3 * (row * self.width + x + w)] !=
                   other.rgb[3 * (row * other.width + x):3 * (row * other.width + x + w)] for row in range(y, y + h))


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


def launcher_window(p=None, timeout=60):
    """The shown launcher window, of the process p when given (a window's
    _NET_WM_PID is the process the harness started). Another launcher's
    window that is still closing is never taken for it while p runs; once p
    ended (a launcher that could not create its window starts a fresh copy
    of itself and ends), any launcher window is."""
    def shown():
        return [w for w in find_windows(visible=True) if p is None or window_pid(w) == p.pid or p.poll() is not None]
    windows = wait_for(shown, timeout)
    assert windows, f"the launcher window did not appear within {timeout} s"
    return windows[0]


def gold(rgb):
    """A colour of the progress bar's gradient, 0xB8862A to 0xFFE6A0."""
    return rgb[0] >= 170 and rgb[1] >= 120 and rgb[0] - rgb[2] >= 80


def reddish(rgb):
    return rgb[0] > 180 and rgb[1] < 110 and rgb[2] < 110


def language_list_open(capture):
    """Whether a Capture (or a window, captured as "language-list") shows the
    open language list: the centres of the English and German flags of its
    rows are red, those of the Italian and French flags white. Embers and the
    notes panel underneath cannot mimic all four."""
    if not isinstance(capture, Capture):
        capture = Capture(capture, "language-list")

    def red(rgb):
        return rgb[0] > 150 and rgb[1] < 80 and rgb[2] < 90

    def white(rgb):
        return min(rgb) > 200

    def flag_centre(row):
        return 664, 47 + 34 * row + 17
    return (red(capture.pixel(*flag_centre(0))) and red(capture.pixel(*flag_centre(2))) and
            white(capture.pixel(*flag_centre(9))) and white(capture.pixel(*flag_centre(11))))


# The update phases as the trace numbers them.
PHASES = {0: "checking for updates", 1: "checking files", 2: "downloading", 3: "up to date", 4: "unreachable",
          5: "failed", 6: "launcher replaced", None: "nothing yet"}


def card_state(window, name="card"):
    """What the status card's bar looks like: "up to date" (a full gold bar in
    the upper position: the card has no second line), "unreachable" (a full
    red bar in the lower position, under "you can still play") or "other".
    A cross-check of what the trace says the window drew: while a run goes,
    its moving bar can look like either, so never wait on this alone."""
    shot = Capture(window, name)
    bar = (126, 250, 400, 520, 618)  # along the bar, 124 to 622
    upper = [shot.pixel(x, 434) for x in bar]
    lower = [shot.pixel(x, 442) for x in bar]
    if all(map(gold, upper)) and not any(map(gold, lower)):
        return "up to date"
    if all(map(reddish, lower)) and not any(map(reddish, upper)):
        return "unreachable"
    return "other"


def wait_shown_phase(wine, window, phases, timeout=120):
    """Waits until the launcher's window has drawn one of `phases` (the trace
    says what each frame showed), then returns it."""
    wait_for(lambda: wine.shown_phase() in phases, timeout)
    phase = wine.shown_phase()
    assert phase in phases, (f"the window shows {PHASES[phase]!r} after {timeout} s, not "
                             f"{' or '.join(repr(PHASES[x]) for x in phases)}")
    return phase


def wait_up_to_date(wine, window, timeout=120):
    """Waits until the run has ended and the window says "up to date"; any
    other end (unreachable, failed) fails at once, with the log."""
    phase = wait_shown_phase(wine, window, (3, 4, 5), timeout)
    assert phase == 3 and not failures(wine), f"the run ended {PHASES[phase]!r}: {failures(wine)}"
    assert wait_for(lambda: card_state(window, "up-to-date") == "up to date", 15, 0.5), \
        f"the window drew 'up to date' but {SCREENS / 'up-to-date.png'} does not show it"


def start_and_wait_up_to_date(wine, folder, timeout=120):
    p = wine.start(folder / "ArvenhalLauncher.exe")
    w = launcher_window(p)
    wait_up_to_date(wine, w, timeout)
    return p, w


def helper_exe(name, source):
    """A small Win32 helper that the win64 tree builds beside the launcher."""
    exe = WIN64 / f"{name}.exe"
    assert exe.exists(), f"{exe} is missing: build the win64 tree ({source})"
    return exe
