"""The first walk of the desktop tour: what a new user does in the first minutes, checked as they see it."""

import os
import re
import shutil
import subprocess
import time

from harness import SCREEN_H, SCREEN_W, TourFailure, check, extents, is_checked, text_of, wait_for, wait_reading

ALL = {}
ORDER = []


def scenario(name, needs_desktop=True, listed=True, seconds=60):
    def add(fn):
        fn.needs_desktop = needs_desktop
        fn.seconds = seconds
        ALL[name] = fn
        if listed:
            ORDER.append(name)
        return fn

    return add


SHEETS = ["G-001", "A-101", "A-201", "S-101"]
ROW_ROLES = ("table cell", "tree item", "list item")
DOCKED = {"Document Explorer", "Magnifier", "Information Window"}


class Context:
    def __init__(self, session, zembrix, sample, root, out, work):
        self.session = session
        self.zembrix = zembrix
        self.sample = sample
        self.root = root
        self.out = out
        self.work = work
        self.apps = []
        self._strings = None

    @property
    def pa(self):
        return self.session.atspi

    def start(self, *files, name="zembrix"):
        app = self.session.launch(self.zembrix, list(files), name=name)
        self.apps.append(app)
        app.main_window(timeout=40)
        return app

    def sample_copy(self, name, title=None):
        """The sample document and its sheets copied into a folder of this scenario (under another name)."""
        folder = os.path.join(self.work, name)
        shutil.copytree(os.path.dirname(self.sample), folder)
        doc = os.path.join(folder, os.path.basename(self.sample))
        if title:
            os.rename(doc, os.path.join(folder, title + ".zemFR"))
            doc = os.path.join(folder, title + ".zemFR")
        return doc

    # --- resources, as a user would read them in the menus and tooltips ---

    def strings(self):
        if self._strings is None:
            self._strings = {}
            with open(os.path.join(self.root, "resources", "strings.txt"), encoding="utf-8") as f:
                for line in f:
                    m = re.match(r"(\d+) (.*)$", line.rstrip("\n"))
                    if m:
                        self._strings[int(m.group(1))] = m.group(2)
        return self._strings

    def tooltip(self, command):
        """A command's tooltip's first line: the name its toolbar button is read by."""
        s = self.strings().get(command, "")
        parts = s.split("\\n")
        return (parts[1] if len(parts) > 1 else parts[0]).split("\\n")[0]

    def accelerators(self, table=177):
        keys = []
        with open(os.path.join(self.root, "resources", "accelerators.txt")) as f:
            inside = False
            for line in f:
                line = line.strip()
                if line == f"ACCELERATORS {table}":
                    inside = True
                elif line == "END":
                    inside = False
                elif inside and line:
                    key, command = line.rsplit(" ", 1)
                    keys.append((key, int(command)))
        return keys

    def tools_menu(self):
        """(path, command) of every entry of the document window's Tools menu, submenus included."""
        entries, stack, in_doc, in_tools = [], [], False, False
        with open(os.path.join(self.root, "resources", "menus.txt"), encoding="utf-8") as f:
            for raw in f:
                line = raw.strip()
                if line == "MENU 177":
                    in_doc = True
                    continue
                if not in_doc:
                    continue
                if line.startswith("POPUP "):
                    title = line[6:]
                    if not stack and title == "&Tools":
                        in_tools = True
                    stack.append(title.replace("&", ""))
                elif line == "END":
                    if not stack:
                        break
                    stack.pop()
                    if not stack:
                        in_tools = False
                elif in_tools and line.startswith("ITEM "):
                    _, command, text = line.split(" ", 2)
                    entries.append((tuple(stack[1:]) + (text.split("\\t")[0].replace("&", ""),), int(command)))
        return entries

    # --- what the user sees ---

    def start_with_second(self):
        """The program on the sample, and a copy of it named Second opened beside it (the active one)."""
        second = self.sample_copy("second", "Second")
        app = self.start(self.sample)
        app.activate()
        self.open_second(app, second)
        return app

    def open_second(self, app, path):
        """Opens a further document with File > Open, typing its path, and waits for its window."""
        title = os.path.splitext(os.path.basename(path))[0]
        app.menu("File", "Open...")
        self.choose_file(app, path, "the Open dialog")
        frame = app.main_window()
        wait_for(f"the window of {title}", lambda: f"[{title}]" in (frame.name or ""), timeout=20)

    def switch_to(self, app, title):
        """Makes the document window of that title active through the Window menu's list of windows."""
        frame = app.main_window()
        app.menu_open("Window")
        pattern = re.compile(r"^\d+ " + re.escape(title) + "$")
        try:
            item = app.find(f"the Window menu's entry for {title}", role=self.pa.ROLE_MENU_ITEM, name=pattern,
                            timeout=5)
        except TourFailure:
            names = [n.name for n in app.find_all(role=self.pa.ROLE_MENU_ITEM, showing=True)]
            self.session.key("Escape")
            raise TourFailure(f"the Window menu lists no window \"{title}\" (it shows {names})")
        app.click_node(item, f"the Window menu entry {item.name}")
        wait_for(f"the window title to name {title}", lambda: f"[{title}]" in (frame.name or ""), timeout=5)

    def doc_windows(self, app):
        """The document windows inside the frame (their frames on the accessibility bus)."""
        panes = app.find_all(role=self.pa.ROLE_LAYERED_PANE, showing=True)
        return [c for p in panes for c in app.find_all(role=self.pa.ROLE_FRAME, root=p, showing=True)
                if c is not p][:20]

    def page_view(self, app):
        """The page view of the active document window: the largest showing thing inside it."""
        docs = self.doc_windows(app)
        check(docs, "no document window is shown")
        active = [d for d in docs if d.getState().contains(self.pa.STATE_ACTIVE)] or docs
        best, area = None, 0
        for node in app.find_all(root=active[0], showing=True):
            if node is active[0] or node.getRole() == self.pa.ROLE_SCROLL_BAR:
                continue
            x, y, w, h = extents(node, self.pa)
            if w * h > area:
                best, area = node, w * h
        check(best is not None, "the document window shows no page view")
        return best

    def wait_view(self, app):
        """The page view, once a document window shows one."""
        wait_for("a document window", lambda: self.doc_windows(app), timeout=20)
        return self.page_view(app)

    def explorer(self, app):
        return app.find("the Document Explorer", role=self.pa.ROLE_FRAME, name="Document Explorer", timeout=15)

    def explorer_rows(self, app):
        exp = self.explorer(app)
        return [r for r in app.find_all(root=exp, showing=True) if r.getRoleName() in ROW_ROLES and r.name]

    def wait_rows(self, app, what, predicate, timeout=15):
        return wait_reading(what, lambda: (app.check_well(), [r.name for r in self.explorer_rows(app)])[1],
                            predicate, timeout, "the Document Explorer showed the rows")

    def grab(self, node):
        x, y, w, h = extents(node, self.pa)
        x, y = max(0, x), max(0, y)
        w, h = min(w, SCREEN_W - x), min(h, SCREEN_H - y)
        check(w > 0 and h > 0, "the thing to grab is not on the screen")
        return self.session.pixels(x, y, w, h)

    def tab(self, app, name):
        return app.find(f"the Document Explorer tab \"{name}\"", role=self.pa.ROLE_PAGE_TAB, name=name,
                        root=self.explorer(app))

    def tool_buttons(self, app):
        """The shown toolbars' tool buttons (the checkable ones) by name, read once: they stay the same nodes."""
        if getattr(self, "_buttons", None) is None:
            self._buttons = {}
            for bar in app.find_all(role=self.pa.ROLE_TOOL_BAR, showing=True):
                for b in app.find_all(root=bar, showing=True, max_depth=2):
                    if b.getRoleName() in ("check box", "toggle button") and b.name:
                        self._buttons.setdefault(b.name, b)
        return self._buttons

    def check_tool_current(self, app, command, how):
        name = self.tooltip(command)
        buttons = self.tool_buttons(app)
        button = buttons.get(name)
        if button is None:
            path = next((p for p, c in self.tools_menu() if c == command), None)
            if path:  # no bar shows its button: the Tools menu's check mark tells
                app.menu("Tools", *path[:-1]) if len(path) > 1 else app.menu_open("Tools")
                top = app.find("the Tools menu", name="Tools", root=app.menu_bar(), max_depth=1)
                item = app.find(f"the Tools menu entry {path[-1]}", role=self.pa.ROLE_MENU_ITEM, name=path[-1],
                                root=top, max_depth=2 * len(path))
                on = is_checked(item, self.pa)
                self.session.key("Escape", "Escape")
                check(on, f"after {how}: no shown toolbar button is named \"{name}\" and its Tools menu entry "
                          f"{' > '.join(path)} is not checked")
                return
            raise TourFailure(f"after {how}: no shown toolbar button is named \"{name}\" (its tooltip's first line); "
                              f"the shown tool buttons are named {sorted(buttons)}")
        try:
            wait_for(f"the toolbar button \"{name}\" to be checked", lambda: is_checked(button, self.pa), timeout=2)
        except TourFailure:
            current = [n for n, b in buttons.items() if is_checked(b, self.pa)]
            raise TourFailure(f"after {how}: the toolbar button \"{name}\" is not checked; the checked tool "
                              f"buttons are {current}")

    def dialog(self, app, what, timeout=15):
        """The dialog that opened (a showing dialog or alert of the program)."""
        def probe():
            app.check_well()
            main = app.main_window()
            for w in app.windows():
                if w.getRole() in (self.pa.ROLE_DIALOG, self.pa.ROLE_ALERT, self.pa.ROLE_FILE_CHOOSER,
                                   self.pa.ROLE_FRAME, self.pa.ROLE_WINDOW) and w != main and \
                        w.getState().contains(self.pa.STATE_SHOWING) and w.name not in DOCKED:
                    return w
            return None

        return wait_for(what, probe, timeout=timeout)

    def no_dialog(self, app, timeout=10):
        wait_for("the dialog to close", lambda: not any(
            w.getRole() in (self.pa.ROLE_DIALOG, self.pa.ROLE_ALERT, self.pa.ROLE_FILE_CHOOSER)
            and w.getState().contains(self.pa.STATE_SHOWING) for w in app.windows()), timeout=timeout)

    def choose_file(self, app, path, what):
        """Answers a file or folder dialog the way a user types a path into it."""
        self.dialog(app, what)
        time.sleep(0.3)  # the dialog's line edit takes the focus once it is mapped
        self.session.key("ctrl+a")
        self.session.type_text(path)
        self.session.key("Return")


def not_blank(pixels, what):
    w, h, raw = pixels
    colours = {}
    for y in range(0, h, 4):
        for x in range(0, w, 4):
            i = (y * w + x) * 3
            p = raw[i:i + 3]
            colours[p] = colours.get(p, 0) + 1
    total = sum(colours.values())
    check(len(colours) > 1 and max(colours.values()) < total * 0.995,
          f"{what} is blank: {len(colours)} colour(s) in {total} sampled pixels")


def page_rows(names):
    return [n for n in names if any(s in n for s in SHEETS)]


# --- the scenarios ---


@scenario("start_on_sample")
def start_on_sample(ctx):
    app = ctx.start(ctx.sample)
    frame = app.main_window()
    wait_for("the window title to name the sample", lambda: "Sample" in (frame.name or ""), timeout=15)
    ctx.wait_rows(app, "the four page rows of the sample", lambda n: len(page_rows(n)) == 4)
    view = ctx.wait_view(app)
    wait_for("the page to be drawn", lambda: not_blank(ctx.grab(view), "the page view") is None, timeout=15)
    name = view.name or ""
    check("G-001" in name or "Cover Sheet" in name,
          f"the page view's accessible name is {name!r}: it does not report the page shown (G-001 Cover Sheet)")


@scenario("open_directory")
def open_directory(ctx):
    scans = os.path.join(ctx.work, "scans")
    os.makedirs(os.path.join(scans, "Second Floor"))
    sheets = sorted(f for f in os.listdir(os.path.dirname(ctx.sample)) if f.endswith(".tif"))
    targets = [os.path.join(scans, "Cover.tif"), os.path.join(scans, "Second Floor", "Plan.tiff")]
    for src, dst in zip(sheets, targets):
        r = subprocess.run(["tiffcp", "-c", "g4", os.path.join(os.path.dirname(ctx.sample), src), dst],
                           capture_output=True, text=True)
        check(r.returncode == 0, f"tiffcp could not write the scan {dst}: {r.stderr}")
    # A scan as another program writes it (grey, with strips of its own), and one cut short in the copying.
    r = subprocess.run(["convert", "-size", "800x600", "xc:white", "-fill", "black", "-draw", "rectangle 100,100 700,500",
                        "-colorspace", "Gray", "-compress", "LZW", os.path.join(scans, "Grey Scan.tif")],
                       capture_output=True, text=True)
    check(r.returncode == 0, f"ImageMagick could not write the grey scan: {r.stderr}")
    shutil.copy(targets[0], os.path.join(scans, "Damaged.tif"))
    with open(os.path.join(scans, "Damaged.tif"), "r+b") as f:
        f.truncate(3000)
    app = ctx.start()
    app.activate()
    app.menu("File", "Open Directory...")
    ctx.dialog(app, "the Open Directory options dialog")
    ctx.session.key("Return")
    ctx.choose_file(app, scans, "the folder dialog of Open Directory")
    ctx.wait_rows(app, "the rows of the scans (Cover, and the folder Second Floor)",
                  lambda n: any("Cover" in r for r in n) and any("Second Floor" in r for r in n), timeout=30)
    # Each scan shown in turn: the damaged one with a message, none bringing the program down.
    for title in ("Damaged", "Grey Scan", "Cover"):
        row = wait_for(f"the row of {title}", lambda: next((r for r in ctx.explorer_rows(app) if title in r.name), None))
        ctx.session.double_click(*centre(extents(row, ctx.pa)))
        wait_for(f"the page view to report {title}", lambda: title in (ctx.page_view(app).name or ""), timeout=15)
        for w in app.windows():  # a message box is answered as a user would
            if w.getRole() in (ctx.pa.ROLE_DIALOG, ctx.pa.ROLE_ALERT) and w.getState().contains(ctx.pa.STATE_SHOWING):
                ctx.session.key("Return")
    time.sleep(1)
    app.check_well()


@scenario("explorer_tabs", seconds=90)
def explorer_tabs(ctx):
    app = ctx.start_with_second()

    def pane_rows(tab):
        exp = ctx.explorer(app)
        tx, ty, tw, th = extents(ctx.tab(app, tab), ctx.pa)
        rows = [r for r in app.find_all(root=exp, showing=True)
                if r.getRoleName() in ROW_ROLES and r.name and extents(r, ctx.pa)[1] < ty]
        return rows

    def show(tab, when):
        ctx.session.click(*centre(extents(ctx.tab(app, tab), ctx.pa)))
        try:
            wait_for(f"the {tab} tab's rows", lambda: pane_rows(tab), timeout=5)
        except TourFailure:
            raise TourFailure(f"{when}: the {tab} tab was chosen but its pane shows no rows "
                              f"(a pane that is not shown reads as an empty grey area)")

    def visit_pages():
        # The History lists the pages visited: two more than the first.
        ctx.session.click(*centre(extents(ctx.wait_view(app), ctx.pa)))
        ctx.session.key("Next", "Next")

    visit_pages()
    for order in (["Layers", "History", "Pages"], ["History", "Layers", "Pages", "History"]):
        for tab in order:
            show(tab, f"choosing {' then '.join(order)}")
    ctx.switch_to(app, "Sample")
    visit_pages()
    for tab in ("Layers", "History", "Pages"):
        show(tab, "after switching to the other document")
    ctx.switch_to(app, "Second")
    for tab in ("History", "Pages", "Layers"):
        show(tab, "after switching back")


@scenario("paging_keys")
def paging_keys(ctx):
    """Paging and zooming with keys and menus: the page shown (the view reports it as its name, and its
    pixels) follows each step; the zoom keys change the picture and leave the page where it was."""
    app = ctx.start(ctx.sample)
    app.activate()
    ctx.wait_rows(app, "the page rows", lambda n: len(page_rows(n)) == 4)
    view = ctx.wait_view(app)
    ctx.session.click(*centre(extents(view, ctx.pa)))

    def shown():
        return ctx.grab(view)[2]

    def page_of():
        name = ctx.page_view(app).name or ""
        return next((s for s in SHEETS + ["Architectural"] if s in name), name)

    wait_for("the first page to be reported by the page view", lambda: page_of() == "G-001", timeout=10)
    # The folder Architectural is a page of its own between the cover and its sheets.
    steps = [("the key PgDn", lambda: ctx.session.key("Next"), "Architectural"),
             ("View > Next Page", lambda: app.menu("View", "Next Page"), "A-101"),
             ("View > Previous Page", lambda: app.menu("View", "Previous Page"), "Architectural"),
             ("the key PgUp", lambda: ctx.session.key("Prior"), "G-001")]
    for how, act, expected in steps:
        before = shown()
        act()
        try:
            wait_for(f"{how} to show {expected}", lambda: page_of() == expected, timeout=8)
        except TourFailure:
            raise TourFailure(f"after {how} the page view reports {page_of()!r}, not {expected}")
        wait_for(f"{how} to change the picture of the page", lambda: shown() != before, timeout=5)
    # F5 the close-up, F7 and F6 a step out and in, F8 the whole page, F9 the page width: each a new picture
    # of the same page (the whole page and its width can be one picture, so a close-up lies between them).
    for key in ("F5", "F7", "F6", "F8", "F5", "F9"):
        before = shown()
        ctx.session.key(key)
        wait_for(f"{key} to change the picture of the page", lambda: shown() != before, timeout=5)
        check(page_of() == "G-001", f"after {key} the page view reports {page_of()!r}: the zoom changed the page")
        not_blank(ctx.grab(view), f"the page after {key}")
    app.check_well()


def centre(e):
    x, y, w, h = e
    return (x + w // 2, y + h // 2)


# Entries of the Tools menu that open a window or run once instead of choosing a tool.
NOT_TOOLS = {"Magnifier Window", "Execute Point Zoom", "Calibrate", "Seal Images", "Image Overlay",
             "Attachment", "Tiled Printing...", "Edit", "Define Print Area", "Move Print Area"}


@scenario("tools_from_menu", seconds=120)
def tools_from_menu(ctx):
    """Every tool of the Tools menu, chosen there, is current: its toolbar button (or menu entry) checked.
    The tools' keys are walked by tool_keys_from_arrow."""
    app = ctx.start(ctx.sample)
    app.activate()
    ctx.wait_view(app)
    failures = []
    tools = [(path, cmd) for path, cmd in ctx.tools_menu() if path[-1] not in NOT_TOOLS]
    for path, cmd in tools:
        try:
            app.menu("Tools", *path)
            ctx.check_tool_current(app, cmd, "Tools > " + " > ".join(path))
        except TourFailure as e:
            failures.append(str(e))
            ctx.session.key("Escape", "Escape")
    check(not failures, f"{len(failures)} of the tool choices did not hold:\n  " + "\n  ".join(failures))


def xdotool_key(key):
    """A key of resources/accelerators.txt in xdotool's words."""
    names = {"Ctrl": "ctrl", "Shift": "shift", "Alt": "alt", "PgDown": "Next", "PgUp": "Prior", "Del": "Delete",
             "Esc": "Escape", "Space": "space", "Home": "Home", "+": "plus", "-": "minus"}
    parts = key.split("+") if key not in ("+", "-") else [key]
    return "+".join(names.get(p, p.lower() if len(p) == 1 else p) for p in parts)


@scenario("tool_keys_from_arrow", seconds=120)
def tool_keys_from_arrow(ctx):
    app = ctx.start(ctx.sample)
    app.activate()
    ctx.wait_view(app)
    tools = {cmd: path for path, cmd in ctx.tools_menu() if path[-1] not in NOT_TOOLS}
    arrow = next(cmd for cmd, path in tools.items() if path[-1] == "Arrow")
    failures = []
    for key, cmd in ctx.accelerators():
        if cmd not in tools:
            continue
        app.menu("Tools", *tools[arrow])
        ctx.check_tool_current(app, arrow, "Tools > MarkUp > Arrow")
        ctx.session.key(xdotool_key(key))  # xdotool releases every key of the chord before returning
        try:
            ctx.check_tool_current(app, cmd, f"the key {key} pressed and released with the Arrow tool current")
        except TourFailure as e:
            failures.append(str(e))
    check(not failures, f"{len(failures)} tool keys did not keep their tool:\n  " + "\n  ".join(failures))
    # A command's answer shown while Ctrl is held (Align with nothing selected) is still there once it is up.
    app.menu("Tools", *tools[arrow])
    ctx.session.key("ctrl+alt+shift+h")
    app.wait_status("Align's refusal to stay in the status bar after the keys are released",
                    lambda t: t and "Select at least TWO annotations!" in t[0], timeout=5)
    time.sleep(0.5)
    app.wait_status("Align's refusal to stay after the keys are released",
                    lambda t: t and "Select at least TWO annotations!" in t[0], timeout=2)


@scenario("damaged_sheet")
def damaged_sheet(ctx):
    """Sheets cut short (the first one shown at opening, and another chosen later) leave the program alive with
    a message shown."""
    doc = ctx.sample_copy("damaged")
    for sheet in ("Sample_G-001.tif", "Sample_A-101.tif"):
        with open(os.path.join(os.path.dirname(doc), sheet), "r+b") as f:
            f.truncate(3000)
    app = ctx.start(doc)
    app.activate()

    def message():
        app.check_well()
        for w in app.windows():
            if w.getRole() in (ctx.pa.ROLE_DIALOG, ctx.pa.ROLE_ALERT) and w.getState().contains(ctx.pa.STATE_SHOWING):
                return "a message box"
        texts = app.status_texts()
        return texts[0].strip() and "the status text " + repr(texts[0])

    ctx.wait_rows(app, "the page rows", lambda n: len(page_rows(n)) == 4)
    ctx.wait_view(app)
    wait_for("a message about the damaged first sheet (a message box or a status text)", message, timeout=15)
    for w in app.windows():  # a message box is answered as a user would
        if w.getRole() in (ctx.pa.ROLE_DIALOG, ctx.pa.ROLE_ALERT) and w.getState().contains(ctx.pa.STATE_SHOWING):
            ctx.session.key("Return")
    row = next(r for r in ctx.explorer_rows(app) if "A-101" in r.name)
    ctx.session.double_click(*centre(extents(row, ctx.pa)))  # a double click shows the sheet
    wait_for("the damaged sheet A-101 to be reported as the page shown",
             lambda: "A-101" in (ctx.page_view(app).name or ""), timeout=15)
    wait_for("a message about the damaged sheet A-101", message, timeout=15)
    time.sleep(1)
    app.check_well()


@scenario("help_without_display", needs_desktop=False)
def help_without_display(ctx):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update({"ZEMBRIX_HOME": ctx.work + "/home", "XDG_CONFIG_HOME": ctx.work + "/config", "TMPDIR": "/tmp",
                "QT_QPA_PLATFORM": ""})
    for switch in ("--help", "-h"):
        try:
            r = subprocess.run([ctx.zembrix, switch], capture_output=True, text=True, env=env, timeout=20)
        except subprocess.TimeoutExpired:
            raise TourFailure(f"zembrix {switch} without a display did not end within 20 s")
        out = r.stdout
        check(r.returncode == 0, f"zembrix {switch} without a display exited with {r.returncode}: "
                                 f"{(r.stderr or out).strip()[:400]}")
        for expected in ("--screenshot", "/print", "/dobatch", "/nomessages"):
            check(expected in out, f"zembrix {switch} does not name the switch {expected}; it printed {out[:400]!r}")


def title_width(text):
    """The width openbox's title font (sans bold 8 at 96 dpi) gives a text."""
    r = subprocess.run(["convert", "-density", "96", "-font", "DejaVu-Sans-Bold", "-pointsize", "8",
                        "label:" + text, "-format", "%w", "info:"], capture_output=True, text=True)
    return int(r.stdout.strip() or 0)


def check_dialog(ctx, app, dlg, opened_by):
    """The dialog lies whole on the screen, its title is not cut and no two of its labels overlap."""
    pa, problems = ctx.pa, []
    title = dlg.name or ""
    wid = None
    for w in ctx.session.window_ids(app.proc.pid):
        if ctx.session.window_title(w) == title:
            wid = w
    x, y, w, h = extents(dlg, pa)
    left, right, top, bottom = ctx.session.frame_extents(wid) if wid else (0, 0, 0, 0)
    if x - left < 0 or y - top < 0 or x + w + right > SCREEN_W or y + h + bottom > SCREEN_H:
        problems.append(f"lies outside the {SCREEN_W} x {SCREEN_H} screen: {w}x{h}+{x}+{y} with its frame "
                        f"({left}, {right}, {top}, {bottom})")
    shown = ctx.session.window_title(wid) if wid else title
    if "..." in (shown or "") or "\u2026" in (shown or ""):
        problems.append(f"the window manager shows its title cut: {shown!r}")
    need = title_width(title) + 4 * 22 + 16  # the title, the frame's buttons and its padding
    if w < need:
        problems.append(f"is {w} px wide, too narrow for its title {title!r} ({need} px needed): the title is cut")
    labels = [(n.name, extents(n, pa)) for n in app.find_all(role=pa.ROLE_LABEL, root=dlg, showing=True)
              if text_of(n, pa).strip()]
    for i, (a, ea) in enumerate(labels):
        for b, eb in labels[i + 1:]:
            ox = min(ea[0] + ea[2], eb[0] + eb[2]) - max(ea[0], eb[0])
            oy = min(ea[1] + ea[3], eb[1] + eb[3]) - max(ea[1], eb[1])
            if ox > 1 and oy > 1:
                problems.append(f"its labels {a!r} and {b!r} overlap ({ox} x {oy} px)")
    return [f"the dialog {title!r} opened by {opened_by} " + p for p in problems]


@scenario("dialogs_fit")
def dialogs_fit(ctx):
    app = ctx.start(ctx.sample)
    app.activate()
    ctx.wait_view(app)
    problems = []
    for path in (("File", "Open..."), ("Options", "Image"), ("Options", "Page Properties"),
                 ("Options", "Print Banner"), ("Options", "Magnifier"), ("Tool Preferences", "Hotspots"),
                 ("Tool Preferences", "Measurement Scale and Units"), ("Edit", "Document Information..."), ("Edit", "Burn Annotations"),
                 ("Edit", "Color Layers")):
        app.menu(*path)
        dlg = ctx.dialog(app, f"the dialog of {' > '.join(path)}")
        time.sleep(0.3)
        problems += check_dialog(ctx, app, dlg, " > ".join(path))
        ctx.session.key("Escape")
        ctx.no_dialog(app)
    # Enter Text: the Text tool clicked low on the page, where the dialog has least room below.
    app.menu("Tools", "MarkUp", "Text")
    vx, vy, vw, vh = extents(ctx.page_view(app), ctx.pa)
    ctx.session.click(vx + vw // 2, vy + vh - 30)
    dlg = ctx.dialog(app, "the Enter Text dialog after a click of the Text tool")
    time.sleep(0.3)
    problems += check_dialog(ctx, app, dlg, "a click of the Text tool low on the page")
    ctx.session.key("Escape")
    check(not problems, "\n  ".join([f"{len(problems)} dialog problem(s):"] + problems))


@scenario("explorer_context_menu")
def explorer_context_menu(ctx):
    """The Document Explorer's context menu is read from the accessibility bus entry by entry, as a screen
    reader reads it, and the dialog it opens fits the screen."""
    app = ctx.start(ctx.sample)
    app.activate()
    ctx.wait_rows(app, "the four page rows of the sample", lambda n: len(page_rows(n)) == 4)
    row = next(r for r in ctx.explorer_rows(app) if "A-101" in r.name)
    app.context_menu(row, "Security", "Protect Selected Pages...")
    dlg = ctx.dialog(app, "the page password dialog of Security > Protect Selected Pages...")
    time.sleep(0.3)
    problems = check_dialog(ctx, app, dlg, "the Document Explorer's Security > Protect Selected Pages...")
    check(not problems, "\n  ".join(problems))
    ctx.session.key("Escape")
    ctx.no_dialog(app)


@scenario("save_as_title")
def save_as_title(ctx):
    doc = ctx.sample_copy("tosave")
    app = ctx.start(doc)
    app.activate()
    ctx.wait_view(app)
    # Beside its sheets, so that saving asks nothing about copying them.
    target = os.path.join(os.path.dirname(doc), "Renamed Project.zemFR")
    app.menu("File", "Save As...")
    ctx.choose_file(app, target, "the Save As dialog")
    wait_for(f"the saved document {target}", lambda: os.path.exists(target) and os.path.getsize(target) > 0,
             timeout=15)
    frame = app.main_window()
    try:
        wait_for("the window title to name the saved document", lambda: "Renamed Project" in (frame.name or ""),
                 timeout=10)
    except TourFailure:
        raise TourFailure(f"after Save As to {target} the window title reads {frame.name!r}")


@scenario("recent_file_reopen")
def recent_file_reopen(ctx):
    """A document reopened from the recent-file list comes up at a usable size: also when the settings hold the
    place of a minimised window (a title bar, 120 x 28), as an earlier run could leave them."""
    doc = ctx.sample_copy("recent")
    app = ctx.start(doc)
    app.activate()
    ctx.wait_view(app)
    app.may_exit = True
    app.menu("File", "Exit")
    wait_for("the program to end", lambda: not app.alive(), timeout=20)
    check(app.proc.returncode == 0, f"File > Exit ended the program with status {app.proc.returncode}")
    hive = os.path.join(ctx.session.config, "zembrix", "HKEY_CURRENT_USER.reg")
    with open(hive, encoding="utf-8") as f:
        text = f.read()
    for key, value in (("Placement", '"NORMAL"'), ("Normal Width", "dword:00000078"),
                       ("Normal Height", "dword:0000001c")):
        text, n = re.subn(r'(?m)^"' + key + r'"=.*$', f'"{key}"={value}', text)
        check(n == 1, f"the settings hold no \"{key}\" under View after the first run")
    with open(hive, "w", encoding="utf-8") as f:
        f.write(text)

    app = ctx.start(name="zembrix-again")
    app.activate()
    app.click_node(app.find("the File menu", name="File", root=app.menu_bar(), max_depth=1), "the File menu")
    time.sleep(0.3)
    ctx.session.key("1")  # the first recent file, by its number
    docs = wait_for("the document window to come back", lambda: ctx.doc_windows(app), timeout=15)
    time.sleep(0.5)
    x, y, w, h = extents(docs[0], ctx.pa)
    check(w >= 300 and h >= 200, f"the reopened document window is {w} x {h}: not a usable size")


@scenario("status_after_switch")
def status_after_switch(ctx):
    app = ctx.start_with_second()
    view = ctx.wait_view(app)
    ctx.session.click(*centre(extents(view, ctx.pa)))
    x, y = centre(extents(view, ctx.pa))
    ctx.session.click(x - 100, y - 50)
    app.wait_status("the pointer's place on the page in the status bar", lambda t: any(s.strip() for s in t))
    texts = app.status_texts()
    ctx.switch_to(app, "Sample")
    app.wait_status(f"the status bar to show the other document's texts instead of the first one's {texts}",
                    lambda t: t != texts, timeout=5)
    ctx.switch_to(app, "Second")
    app.wait_status(f"the status bar to show the first document's texts {texts} again", lambda t: t == texts,
                    timeout=5)


@scenario("self_check", listed=False)
def self_check(ctx):
    """Fails on purpose: a tab that does not exist is looked for, so the failure's screenshot is named."""
    app = ctx.start(ctx.sample)
    ctx.tab(app, "No Such Tab")


# Each area's walks live in a tour_<area>.py of their own beside this file; importing them adds their
# scenarios, in file-name order, after these first minutes.
def _load_areas():
    import importlib

    here = os.path.dirname(os.path.abspath(__file__))
    for name in sorted(os.listdir(here)):
        if name.startswith("tour_") and name.endswith(".py"):
            importlib.import_module(name[:-3])


_load_areas()
