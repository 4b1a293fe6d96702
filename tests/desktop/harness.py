"""The desktop tour's harness: a private X server with a window manager and an accessibility bus, the program
started on it the way a user starts it, and what a user (or a screen reader) can do and see there.

One Session lives in one process started by run_tour.py under dbus-run-session, so every scenario has its own
session bus, accessibility bus, X server and settings folders.
"""

import os
import re
import shutil
import signal
import subprocess
import time

SCREEN_W, SCREEN_H = 1280, 800


class TourFailure(Exception):
    """A check of a scenario did not hold; the message says what the user would have seen instead."""


def wait_for(what, probe, timeout=10.0, interval=0.05):
    """Polls probe() until it returns something true and returns that; fails with `what` after timeout."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = probe()
            if value:
                return value
        except TourFailure:
            raise
        except Exception as e:  # the tree changes under us while it is walked
            last_error = e
        if time.monotonic() > deadline:
            extra = f" (last error: {last_error})" if last_error else ""
            raise TourFailure(f"timed out after {timeout:.0f} s waiting for {what}{extra}")
        time.sleep(interval)


def wait_reading(what, read, predicate, timeout, shown):
    """Waits until predicate holds of what read() returns; the failure says `shown` and the last reading."""
    seen = []

    def probe():
        value = read()
        seen[:] = [value]
        return predicate(value)

    try:
        return wait_for(what, probe, timeout=timeout)
    except TourFailure as e:
        raise TourFailure(f"{e}; {shown} {seen[0] if seen else 'nothing'}")


def check(condition, message):
    if not condition:
        raise TourFailure(message)


def _free_display(base):
    for n in range(base, base + 50):
        if not os.path.exists(f"/tmp/.X{n}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{n}"):
            return n
    raise TourFailure(f"no free X display from :{base}")


def _lock_owner(n):
    """The process id in the X server lock of display n (the server that holds the number)."""
    try:
        with open(f"/tmp/.X{n}-lock") as f:
            return int(f.read().strip() or 0)
    except (OSError, ValueError):
        return None


class Session:
    """Xvfb + openbox + the accessibility bus, and the program's private folders."""

    def __init__(self, workdir, display_base=None):
        self.workdir = workdir
        os.makedirs(workdir, exist_ok=True)
        self.procs = []
        self.display = None
        self.display_base = display_base
        self.app = None

    # --- the desktop ---

    def start(self):
        xvfb_args = ["-screen", "0", f"{SCREEN_W}x{SCREEN_H}x24", "-nolisten", "tcp", "-noreset", "-dpi", "96"]
        if self.display_base is not None:
            # Scenarios side by side can pick the same free number at once: the one that loses tries the next.
            for _ in range(5):
                n = _free_display(self.display_base)
                xvfb = self._spawn(["Xvfb", f":{n}"] + xvfb_args, "xvfb")
                self.display = f":{n}"
                wait_for(f"the X server {self.display}", lambda: xvfb.poll() is not None or (
                    _lock_owner(n) == xvfb.pid and os.path.exists(f"/tmp/.X11-unix/X{n}")), timeout=10)
                if xvfb.poll() is None:
                    break
                self.procs.remove(xvfb)
            check(xvfb.poll() is None, f"Xvfb on {self.display} did not start (see {self.workdir}/xvfb.log)")
        else:
            r, w = os.pipe()
            xvfb = self._spawn(["Xvfb", "-displayfd", str(w)] + xvfb_args, "xvfb", pass_fds=(w,))
            os.close(w)
            with os.fdopen(r) as f:
                line = f.readline().strip()
            check(line.isdigit(), f"Xvfb did not report its display (see {self.workdir}/xvfb.log)")
            self.display = f":{line}"
        os.environ["DISPLAY"] = self.display
        wait_for("the X server to answer", lambda: subprocess.run(
            ["xprop", "-root", "_XKB_RULES_NAMES"], capture_output=True).returncode == 0, timeout=10)
        self._spawn(["openbox", "--sm-disable"], "openbox")
        wait_for("openbox to manage the screen", lambda: b"window id" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True).stdout, timeout=10)
        # The accessibility bus: dbus activation would start it too, but starting it ourselves means its
        # address is on the root window before the program looks for it.
        launcher = "/usr/libexec/at-spi-bus-launcher"
        if os.path.exists(launcher):
            self._spawn([launcher, "--launch-immediately"], "at-spi-bus")
            wait_for("the accessibility bus", lambda: b"AT_SPI_BUS(" in subprocess.run(
                ["xprop", "-root", "AT_SPI_BUS"], capture_output=True).stdout, timeout=10)
        # Folders of this scenario only: settings, program folder, temporary files, runtime (the hand-over
        # socket lives there, so another running copy of the program is never handed our files).
        self.home = self.mkdir("zembrix-home")
        self.config = self.mkdir("config")
        self.tmp = self.mkdir("tmp")
        self.runtime = self.mkdir("runtime")
        os.chmod(self.runtime, 0o700)
        import pyatspi  # after DISPLAY and the buses exist

        self.atspi = pyatspi
        return self

    def mkdir(self, name):
        path = os.path.join(self.workdir, name)
        os.makedirs(path, exist_ok=True)
        return path

    def _spawn(self, argv, log, env=None, pass_fds=()):
        out = open(os.path.join(self.workdir, log + ".log"), "wb")
        p = subprocess.Popen(argv, stdout=out, stderr=subprocess.STDOUT, env=env, pass_fds=pass_fds,
                             start_new_session=True)
        self.procs.append(p)
        return p

    def app_env(self):
        env = dict(os.environ)
        env.update({
            "DISPLAY": self.display,
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "QT_QPA_PLATFORM": "xcb",
            "ZEMBRIX_HOME": self.home,
            "XDG_CONFIG_HOME": self.config,
            "TMPDIR": self.tmp,
            "XDG_RUNTIME_DIR": self.runtime,
            "LANG": "C.UTF-8",
            # A crash or a memory error must end the run with a report we can read, not a hang.
            "ASAN_OPTIONS": "detect_leaks=0:abort_on_error=0:halt_on_error=1",
        })
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def launch(self, zembrix, args=(), name="zembrix"):
        self.app = App(self, zembrix, list(args), name)
        return self.app

    def stop(self):
        if self.app:
            self.app.kill()
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for p in self.procs:
            try:
                p.wait(timeout=3)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)

    # --- the screen ---

    def screenshot(self, path):
        subprocess.run(["import", "-display", self.display, "-window", "root", path], capture_output=True,
                       timeout=20)
        return path

    def pixels(self, x, y, w, h):
        """The screen's pixels in a rectangle: (width, height, RGB bytes row by row)."""
        raw = subprocess.run(["import", "-display", self.display, "-window", "root", "-crop", f"{w}x{h}+{x}+{y}",
                              "-depth", "8", "rgb:-"], capture_output=True, timeout=20).stdout
        check(len(raw) >= w * h * 3, f"the screen grab of {w}x{h}+{x}+{y} came back short")
        return (w, h, raw[:w * h * 3])

    def key(self, *keys):
        """Presses and releases each key combination in turn (xdotool names, e.g. "ctrl+shift+c")."""
        for k in keys:
            subprocess.run(["xdotool", "key", "--clearmodifiers", k], check=True, timeout=10)

    def type_text(self, text):
        subprocess.run(["xdotool", "type", "--delay", "20", text], check=True, timeout=30)

    def click(self, x, y, button=1):
        subprocess.run(["xdotool", "mousemove", str(int(x)), str(int(y)), "sleep", "0.05", "click", str(button)],
                       check=True, timeout=10)

    def double_click(self, x, y):
        subprocess.run(["xdotool", "mousemove", str(int(x)), str(int(y)), "sleep", "0.05", "click", "--repeat", "2",
                        "--delay", "80", "1"], check=True, timeout=10)

    def window_ids(self, pid):
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], capture_output=True,
                           text=True)
        return [int(w) for w in r.stdout.split()]

    def window_title(self, wid):
        """The title as the window manager shows it (its visible name when it set one)."""
        r = subprocess.run(["xprop", "-id", str(wid), "_NET_WM_VISIBLE_NAME", "_NET_WM_NAME"], capture_output=True,
                           text=True).stdout
        for prop in ("_NET_WM_VISIBLE_NAME", "_NET_WM_NAME"):
            m = re.search(prop + r'\(UTF8_STRING\) = "(.*)"', r)
            if m:
                return m.group(1)
        return None

    def frame_extents(self, wid):
        """left, right, top, bottom of the window manager's frame around a window."""
        r = subprocess.run(["xprop", "-id", str(wid), "_NET_FRAME_EXTENTS"], capture_output=True, text=True).stdout
        m = re.search(r"= (\d+), (\d+), (\d+), (\d+)", r)
        return tuple(int(v) for v in m.groups()) if m else (0, 0, 0, 0)

    def window_geometry(self, wid):
        r = subprocess.run(["xdotool", "getwindowgeometry", str(wid)], capture_output=True, text=True).stdout
        pos = re.search(r"Position: (-?\d+),(-?\d+)", r)
        size = re.search(r"Geometry: (\d+)x(\d+)", r)
        if not pos or not size:
            return None
        return (int(pos.group(1)), int(pos.group(2)), int(size.group(1)), int(size.group(2)))


class _Found(Exception):
    """Ends a walk at its first match."""


class App:
    """The running program and its application on the accessibility bus."""

    def __init__(self, session, zembrix, args, name):
        self.session = session
        self.name = name
        self.stderr_path = os.path.join(session.workdir, name + ".stderr.txt")
        self.stdout_path = os.path.join(session.workdir, name + ".stdout.txt")
        self._err = open(self.stderr_path, "wb")
        self._out = open(self.stdout_path, "wb")
        self.proc = subprocess.Popen([zembrix] + args, stdout=self._out, stderr=self._err, env=session.app_env(),
                                     cwd=session.workdir, start_new_session=True)
        self.pyatspi = session.atspi
        self._acc = None
        self.may_exit = False  # set when the scenario ends the program itself (File > Exit)

    # --- the process ---

    def alive(self):
        return self.proc.poll() is None

    def stderr(self):
        self._err.flush()
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def crash_report(self):
        """Why the program is not well: an exit, a signal, a sanitizer report. None while it is well."""
        text = self.stderr()
        for marker in ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "AddressSanitizer:DEADLYSIGNAL",
                       "QBackingStore::endPaint() called with active painter"):
            if marker in text:
                return f"the program's stderr has \"{marker}\" (see {self.stderr_path}):\n" + _tail(text, marker)
        rc = self.proc.poll()
        if rc == 0 and self.may_exit:
            return None
        if rc is not None:
            how = f"was killed by signal {-rc}" if rc < 0 else f"exited with status {rc}"
            return f"the program {how} (stderr: {self.stderr_path}):\n" + "\n".join(text.splitlines()[-15:])
        return None

    def check_well(self):
        report = self.crash_report()
        if report:
            raise TourFailure(report)

    def kill(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait(timeout=10)

    # --- the accessibility tree ---

    def acc(self, timeout=30):
        """The program's application on the accessibility bus, found by its process id."""
        if self._acc is not None:
            return self._acc

        def find():
            self.check_well()
            desktop = self.pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                a = desktop.getChildAtIndex(i)
                try:
                    if a is not None and a.get_process_id() == self.proc.pid:
                        return a
                except Exception:
                    continue
            return None

        self._acc = wait_for("the program on the accessibility bus", find, timeout=timeout, interval=0.1)
        try:
            self._acc.set_cache_mask(0)  # no caching: every read asks the program
        except Exception:
            pass
        return self._acc

    def windows(self):
        """The program's top-level windows (frame, dialogs, open menus)."""
        app = self.acc()
        return [c for c in (app.getChildAtIndex(i) for i in range(app.childCount)) if c is not None]

    def find_all(self, role=None, name=None, root=None, showing=None, max_depth=40, first=False):
        """Every node under root (default: the program's windows) with the role (pyatspi ROLE_* or role name)
        and the name (a string, or a compiled pattern, or a callable). When only showing nodes are asked for,
        what is not showing is not walked (closed menus and hidden panes hold thousands of nodes). With first,
        the walk ends at the first match."""
        out = []
        roots = [root] if root is not None else self.windows()

        def visit(a):
            if _matches(a, role, name, showing, self.pyatspi):
                out.append(a)
                if first:
                    raise _Found()

        try:
            for r in roots:
                self._walk(r, 0, max_depth, showing is True, visit)
        except _Found:
            pass
        return out

    def find(self, what, role=None, name=None, root=None, showing=True, timeout=10, max_depth=40):
        """The first node that matches, waited for; fails saying `what` was never there."""

        def probe():
            self.check_well()
            found = self.find_all(role, name, root, showing, max_depth, first=True)
            return found[0] if found else None

        return wait_for(what, probe, timeout=timeout)

    def _walk(self, acc, depth, max_depth, prune_hidden, visit):
        if acc is None or depth > max_depth:
            return
        visit(acc)
        try:
            if prune_hidden and not acc.getState().contains(self.pyatspi.STATE_SHOWING):
                return
            n = acc.childCount
        except Exception:
            return
        for i in range(min(n, 2000)):
            try:
                child = acc.getChildAtIndex(i)
            except Exception:
                continue
            self._walk(child, depth + 1, max_depth, prune_hidden, visit)

    def dump(self, path):
        """The accessibility tree as the harness saw it, one node a line."""
        lines = []

        def visit(acc, depth):
            lines.append("  " * depth + describe(acc, self.pyatspi))
            try:
                n = acc.childCount
            except Exception:
                return
            if depth > 40:
                return
            for i in range(min(n, 2000)):
                try:
                    visit(acc.getChildAtIndex(i), depth + 1)
                except Exception as e:
                    lines.append("  " * (depth + 1) + f"<unreadable: {e}>")

        try:
            visit(self.acc(timeout=2), 0)
        except Exception as e:
            lines.append(f"<no tree: {e}>")
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        return path

    # --- what a user does ---

    def main_window(self, timeout=30):
        return self.find("the main window", role=self.pyatspi.ROLE_FRAME, timeout=timeout)

    def activate(self):
        """Gives the program's main window the keyboard focus, as a click on its title would."""
        for wid in self.session.window_ids(self.proc.pid):
            subprocess.run(["xdotool", "windowactivate", "--sync", str(wid)], capture_output=True, timeout=10)
            break

    def click_node(self, acc, what):
        x, y, w, h = extents(acc, self.pyatspi)
        check(w > 0 and h > 0, f"{what} has no place on the screen ({w}x{h}+{x}+{y})")
        self.session.click(x + w // 2, y + h // 2)

    def menu(self, *path, timeout=10):
        """Chooses a menu entry by its names from the menu bar down, clicking each one where it is shown."""
        pa = self.pyatspi
        bar = self.menu_bar(timeout)
        title = path[0]
        top = self.find(f"the menu \"{title}\" on the menu bar", role=None, name=_menu_name(title), root=bar,
                        showing=True, timeout=timeout, max_depth=1)
        self.click_node(top, f"the menu \"{title}\"")
        self._choose(top, path[:1], path[1:], timeout)

    def context_menu(self, node, *path, timeout=10):
        """Right-clicks the node and chooses the entry of its context menu by its names, as menu() does."""
        pa = self.pyatspi
        x, y, w, h = extents(node, pa)
        self.session.click(x + w // 2, y + h // 2, button=3)

        def popup():
            for win in self.windows():
                try:
                    if win.getRole() in (pa.ROLE_POPUP_MENU, pa.ROLE_MENU, pa.ROLE_WINDOW) and \
                            win.getState().contains(pa.STATE_SHOWING) and \
                            self.find_all(role=pa.ROLE_MENU_ITEM, root=win, showing=True, max_depth=2, first=True):
                        return win
                except Exception:
                    continue
            return None

        menu = wait_for("the context menu to open", popup, timeout=timeout)
        self._choose(menu, ("the context menu",), path, timeout)

    def _choose(self, parent, opened, path, timeout):
        """Clicks the entries of path one after another, each found among the children of the popup before."""
        pa = self.pyatspi
        # Open menus hang under their menu bar entry on the accessibility bus, each entry a child of its popup:
        # only the children are read, not the whole tree of submenus.
        for depth, entry in enumerate(path):
            node = self.find(f"the entry \"{entry}\" in the open menu {' > '.join(list(opened) + list(path[:depth]))}",
                             role=None, name=_menu_name(entry), root=parent, showing=True, timeout=timeout,
                             max_depth=2)
            # A popup is on the bus before it is placed: its entries read 0,0 until it is mapped.
            placed = []

            def settled():
                e = extents(node, pa)
                placed.append(e)
                return e[2] > 0 and e[3] > 0 and (e[0] > 0 or e[1] > 0) and len(placed) > 1 and placed[-2] == e

            wait_for(f"the menu entry \"{entry}\" to be placed on the screen", settled, timeout=timeout)
            parent = node
            # Submenus open on hover; entries are chosen with a click.
            self.click_node(node, f"the menu entry \"{entry}\"")

    def menu_bar(self, timeout=10):
        """The main window's menu bar (read once: the frame keeps it while its entries change)."""
        if getattr(self, "_menubar", None) is None:
            frame = self.main_window(timeout)
            self._menubar = self.find("the menu bar", role=self.pyatspi.ROLE_MENU_BAR, root=frame, timeout=timeout,
                                      max_depth=2)
        return self._menubar

    def menu_open(self, title, timeout=10):
        bar = self.menu_bar(timeout)
        self.click_node(self.find(f"the menu \"{title}\"", name=_menu_name(title), root=bar, timeout=timeout,
                                  max_depth=1), title)

    def status_texts(self):
        """The texts of the status bar's panes, left to right."""
        pa = self.pyatspi
        bars = self.find_all(role=pa.ROLE_STATUS_BAR, showing=True)
        check(bars, "the main window shows no status bar on the accessibility bus")
        panes = []
        for i in range(bars[0].childCount):
            c = bars[0].getChildAtIndex(i)
            if c is None or not c.getState().contains(pa.STATE_SHOWING):
                continue
            x, y, w, h = extents(c, pa)
            panes.append((x, text_of(c, pa)))
        return [t for _, t in sorted(panes)]

    def wait_status(self, what, predicate, timeout=10):
        """Waits until the status bar's texts satisfy predicate; fails showing the texts it last read."""
        return wait_reading(what, lambda: (self.check_well(), self.status_texts())[1], predicate, timeout,
                            "the status bar read")


def _menu_name(text):
    """A menu text of resources/menus.txt as the accessibility bus names it: no '&', no key hint."""
    plain = text.split("\t")[0].replace("&", "")
    return lambda n: n.replace("&", "").split("\t")[0].strip() == plain


def _matches(acc, role, name, showing, pa):
    try:
        if role is not None:
            if isinstance(role, str):
                if acc.getRoleName() != role:
                    return False
            elif acc.getRole() != role:
                return False
        if name is not None:
            n = acc.name or ""
            if callable(name):
                if not name(n):
                    return False
            elif isinstance(name, re.Pattern):
                if not name.search(n):
                    return False
            elif n != name:
                return False
        if showing is not None and acc.getState().contains(pa.STATE_SHOWING) != showing:
            return False
        return True
    except Exception:
        return False


def extents(acc, pa):
    e = acc.queryComponent().getExtents(pa.DESKTOP_COORDS)
    return (e.x, e.y, e.width, e.height)


def text_of(acc, pa):
    """What a screen reader reads of a node: its text when it has one, else its name."""
    try:
        t = acc.queryText()
        s = t.getText(0, -1)
        if s:
            return s
    except Exception:
        pass
    return acc.name or ""


def is_checked(acc, pa):
    s = acc.getState()
    return s.contains(pa.STATE_CHECKED) or s.contains(pa.STATE_PRESSED)


def describe(acc, pa):
    try:
        role = acc.getRoleName()
        name = acc.name or ""
        states = acc.getState()
        flags = [n for n, s in (("showing", pa.STATE_SHOWING), ("checked", pa.STATE_CHECKED),
                                ("pressed", pa.STATE_PRESSED), ("focused", pa.STATE_FOCUSED),
                                ("selected", pa.STATE_SELECTED)) if states.contains(s)]
        try:
            x, y, w, h = extents(acc, pa)
            where = f" {w}x{h}+{x}+{y}"
        except Exception:
            where = ""
        text = ""
        try:
            t = acc.queryText().getText(0, 200)
            if t and t != name:
                text = f" text={t!r}"
        except Exception:
            pass
        return f"[{role}] {name!r}{text}{where} {','.join(flags)}"
    except Exception as e:
        return f"<unreadable: {e}>"


def _tail(text, marker):
    i = text.find(marker)
    return "\n".join(text[i:].splitlines()[:25])


def which(tool):
    return shutil.which(tool)
