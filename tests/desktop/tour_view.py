"""Walks of viewing and the page tree as a user meets them: the magnifier, page passwords, inserting scans and
renaming runs of sheets."""

import os
import shutil
import subprocess
import time

from harness import TourFailure, check, extents, wait_for
from scenarios import centre, not_blank, page_rows, scenario


def dark_in_fifths(pixels):
    """For each fifth of the grab's width, whether it holds dark ink."""
    w, h, raw = pixels
    seen = [False] * 5
    for y in range(0, h, 2):
        for x in range(0, w, 2):
            i = (y * w + x) * 3
            if raw[i] < 80 and raw[i + 1] < 80 and raw[i + 2] < 80:
                seen[min(4, x * 5 // w)] = True
    return seen


@scenario("magnifier_whole_width")
def magnifier_whole_width(ctx):
    """Ctrl+Alt+M shows the Magnifier; moving over the page paints an enlarged piece of it across the whole
    pane, not only a strip of it."""
    app = ctx.start(ctx.sample)
    app.activate()
    ctx.wait_rows(app, "the page rows", lambda n: len(page_rows(n)) == 4)
    view = ctx.wait_view(app)
    wait_for("the page to be drawn", lambda: not_blank(ctx.grab(view), "the page view") is None, timeout=15)
    ctx.session.click(*centre(extents(view, ctx.pa)))
    ctx.session.key("ctrl+alt+m")
    pane = app.find("the Magnifier window", role=ctx.pa.ROLE_FRAME, name="Magnifier", timeout=10)
    px, py, pw, ph = extents(pane, ctx.pa)
    # A click into the pane makes the magnifier the tool; a press on the sheet's title shows it enlarged.
    ctx.session.click(px + pw // 2, py + ph // 2)
    vx, vy, vw, vh = extents(view, ctx.pa)
    x, y = vx + vw // 2, vy + vh // 8
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "mousedown", "1"], check=True, timeout=10)
    for step in range(6):
        subprocess.run(["xdotool", "mousemove", str(x + step * 5), str(y + step)], check=True, timeout=10)
        time.sleep(0.1)
    subprocess.run(["xdotool", "mouseup", "1"], check=True, timeout=10)
    time.sleep(0.8)
    ctx.session.screenshot(os.path.join(ctx.out, "magnifier.png"))
    check(pw > 60 and ph > 60, f"the Magnifier window is {pw}x{ph}: too small to show anything")
    # Inside the window's frame and title: the pane itself.
    inner = ctx.session.pixels(px + 8, py + ph // 3, pw - 16, ph // 3)
    not_blank(inner, "the Magnifier pane")
    # The enlarged title's letters run across the whole pane: every fifth of it shows ink.
    fifths = dark_in_fifths(inner)
    check(all(fifths), f"the Magnifier shows the enlarged title only in the fifths {fifths} of its width: "
                       f"the rest of the pane is left unpainted")
    app.check_well()


def make_scans(ctx, folder, names):
    """Scans of the sample's sheets under the given names (G4 TIFF written by libtiff's tiffcp)."""
    os.makedirs(folder, exist_ok=True)
    sheets = sorted(f for f in os.listdir(os.path.dirname(ctx.sample)) if f.endswith(".tif"))
    for src, name in zip(sheets, names):
        r = subprocess.run(["tiffcp", "-c", "g4", os.path.join(os.path.dirname(ctx.sample), src),
                            os.path.join(folder, name)], capture_output=True, text=True)
        check(r.returncode == 0, f"tiffcp could not write the scan {name}: {r.stderr}")


def answer_message(ctx, app, what, expect):
    """Reads the message box that opened, checks it names each of `expect`, and answers it with Enter."""
    box = ctx.dialog(app, what)
    texts = " ".join(n.name or "" for n in app.find_all(root=box, showing=True))
    for part in expect:
        check(part in texts, f"{what} does not name {part!r}; it reads {texts!r}")
    time.sleep(0.4)  # the box takes the keyboard once it is mapped
    ctx.session.key("Return")
    try:
        ctx.no_dialog(app, timeout=4)
    except TourFailure:  # the key went by before the box had the focus: its button, as a user clicks it
        ok = app.find(f"the OK button of {what}", role=ctx.pa.ROLE_PUSH_BUTTON, name="OK", root=box, timeout=5)
        app.click_node(ok, f"the OK button of {what}")
        ctx.no_dialog(app)
    return texts


@scenario("open_directory_told", seconds=90)
def open_directory_told(ctx):
    """File > Open Directory on a folder of scans with a stray file: every scan goes in (.tiff too), the
    stray file is named with why it was left out, and the first sheet is shown at once."""
    scans = os.path.join(ctx.work, "job scans")
    make_scans(ctx, scans, ["A-001.tif", "A-002.TIFF", "A-003.tiff"])
    with open(os.path.join(scans, "minutes.txt"), "w") as f:
        f.write("site meeting\n")
    app = ctx.start()
    app.activate()
    app.menu("File", "Open Directory...")
    ctx.dialog(app, "the Open Directory options dialog")
    ctx.session.key("Return")
    ctx.choose_file(app, scans, "the folder dialog of Open Directory")
    answer_message(ctx, app, "the message of what was left out", ["minutes.txt"])
    ctx.wait_rows(app, "the rows of the three scans",
                  lambda n: all(any(s in r for r in n) for s in ("A-001", "A-002", "A-003")), timeout=30)
    view = ctx.wait_view(app)
    wait_for("the first scan to be reported by the page view", lambda: "A-001" in (ctx.page_view(app).name or ""),
             timeout=15)
    wait_for("the first scan to be drawn", lambda: not_blank(ctx.grab(view), "the page view") is None, timeout=15)
    texts = " ".join(app.status_texts())
    check("is not a Zembrix format" not in texts, f"the status bar calls a readable scan unreadable: {texts!r}")
    app.check_well()


def row_named(ctx, app, part):
    return wait_for(f"the Explorer row of {part}", lambda: next((r for r in ctx.explorer_rows(app) if part in r.name),
                                                                 None), timeout=10)


def dialog_texts(ctx, app, dlg):
    return [n.name or "" for n in app.find_all(root=dlg, showing=True) if n.name]


@scenario("page_password", seconds=150)
def page_password(ctx):
    """Security > Protect Selected Pages asks for a password with a label that says so; a copy of the saved set
    opened where the password is not remembered asks for it on the page: a wrong one is told as wrong, the
    right one shows the page."""
    doc = ctx.sample_copy("protected")
    app = ctx.start(doc)
    app.activate()
    ctx.wait_rows(app, "the four page rows of the sample", lambda n: len(page_rows(n)) == 4)
    app.context_menu(row_named(ctx, app, "A-201"), "Security", "Protect Selected Pages...")
    for what, title in (("the password dialog", "Enter a Password"),
                        ("the dialog that confirms the password", "Confirm the Password")):
        dlg = wait_for(what, lambda: (lambda d: d if d.name == title else None)(ctx.dialog(app, what)), timeout=10)
        labels = [n.name or "" for n in app.find_all(root=dlg, role=ctx.pa.ROLE_LABEL, showing=True)]
        check(any("Password" in t for t in labels),
              f"{what} has no label inside it that says what to type (its labels read {labels}; it reads "
              f"{dialog_texts(ctx, app, dlg)})")
        time.sleep(0.3)
        ctx.session.type_text("North7")
        ctx.session.key("Return")
    ctx.no_dialog(app)
    ctx.session.key("ctrl+s")
    wait_for("the save to end", lambda: "*" not in (app.main_window().name or ""), timeout=15)
    app.may_exit = True
    app.menu("File", "Exit")
    wait_for("the program to end after File > Exit", lambda: not app.alive(), timeout=20)

    # The set as a colleague gets it: another folder, where this password was never typed.
    copy = os.path.join(ctx.work, "colleague")
    shutil.copytree(os.path.dirname(doc), copy)
    other = ctx.start(os.path.join(copy, os.path.basename(doc)))
    other.activate()
    ctx.wait_rows(other, "the page rows of the copy", lambda n: len(page_rows(n)) == 4)

    def visit_protected():
        row = row_named(ctx, other, "A-201")
        ctx.session.double_click(*centre(extents(row, ctx.pa)))
        dlg = ctx.dialog(other, "the page's password prompt")
        texts = dialog_texts(ctx, other, dlg)
        check(any("protected" in t for t in texts), f"the page's password prompt does not say why: {texts}")
        return dlg

    visit_protected()
    time.sleep(0.3)
    ctx.session.type_text("north7")
    ctx.session.key("Return")
    answer_message(ctx, other, "the answer to a wrong page password", ["Incorrect page password"])
    ctx.session.double_click(*centre(extents(row_named(ctx, other, "A-101"), ctx.pa)))
    wait_for("the page view to report A-101", lambda: "A-101" in (ctx.page_view(other).name or ""), timeout=10)
    visit_protected()
    time.sleep(0.3)
    ctx.session.type_text("North7")
    ctx.session.key("Return")
    ctx.no_dialog(other)
    view = ctx.page_view(other)
    wait_for("the protected page to be reported by the page view", lambda: "A-201" in (ctx.page_view(other).name or ""),
             timeout=10)
    wait_for("the protected page to be drawn", lambda: not_blank(ctx.grab(view), "the page view") is None, timeout=10)
    other.check_well()


@scenario("insert_scans", seconds=120)
def insert_scans(ctx):
    """Insert Pages from the Explorer's context menu with names typed into the file dialog: the ".tif" and the
    ".tiff" scan both go in after the cover, and the first of them is shown."""
    doc = ctx.sample_copy("inserting")
    scans = os.path.join(ctx.work, "new scans")
    make_scans(ctx, scans, ["N-101.tif", "N-102.tiff"])
    app = ctx.start(doc)
    app.activate()
    ctx.wait_rows(app, "the four page rows of the sample", lambda n: len(page_rows(n)) == 4)
    cover = row_named(ctx, app, "G-001")
    ctx.session.click(*centre(extents(cover, ctx.pa)))
    app.context_menu(cover, "Insert Pages and Folders", "Insert Pages")
    ctx.choose_file(app, scans, "the Insert Pages file dialog")
    time.sleep(0.8)  # the dialog shows the folder
    ctx.session.key("ctrl+a")
    ctx.session.type_text('"N-101.tif" "N-102.tiff"')
    ctx.session.key("Return")
    ctx.wait_rows(app, "the rows of both scans",
                  lambda n: any("N-101" in r for r in n) and any("N-102" in r for r in n), timeout=20)
    names = [r.name for r in ctx.explorer_rows(app)]
    first = next(i for i, r in enumerate(names) if "G-001" in r)
    check("N-101" in names[first + 1] and "N-102" in names[first + 2],
          f"the scans are not right after the cover: the rows read {names}")
    wait_for("the page view to report N-101", lambda: "N-101" in (ctx.page_view(app).name or ""), timeout=15)
    view = ctx.page_view(app)
    wait_for("the inserted scan to be drawn", lambda: not_blank(ctx.grab(view), "the page view") is None, timeout=10)
    for name in ("N-101.tif", "N-102.tiff"):
        check(os.path.exists(os.path.join(os.path.dirname(doc), name)),
              f"{name} was not copied beside the document")
    app.check_well()


@scenario("rename_run", seconds=120)
def rename_run(ctx):
    """Change Description (Rename) on three selected sheets: Enter stores a title and moves the run to the next
    sheet; a click on another row stores what was typed and ends the run, leaving the third sheet alone."""
    doc = ctx.sample_copy("renaming")
    app = ctx.start(doc)
    app.activate()
    ctx.wait_rows(app, "the four page rows of the sample", lambda n: len(page_rows(n)) == 4)
    ctx.session.click(*centre(extents(row_named(ctx, app, "A-101"), ctx.pa)))
    for part in ("A-201", "S-101"):
        x, y = centre(extents(row_named(ctx, app, part), ctx.pa))
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "keydown", "ctrl", "click", "1", "keyup", "ctrl"],
                       check=True, timeout=10)
        time.sleep(0.2)
    app.context_menu(row_named(ctx, app, "S-101"), "Change Description (Rename)")
    time.sleep(0.8)  # the edit box opens on the first sheet
    ctx.session.key("ctrl+a")
    ctx.session.type_text("A-101 Ground Floor")
    ctx.session.key("Return")
    ctx.wait_rows(app, "the first sheet's new title", lambda n: any("Ground Floor" in r for r in n))
    time.sleep(0.8)  # and on the second
    ctx.session.key("ctrl+a")
    ctx.session.type_text("A-201 North")
    ctx.session.click(*centre(extents(row_named(ctx, app, "G-001"), ctx.pa)))
    ctx.wait_rows(app, "the second sheet's new title", lambda n: any("A-201 North" in r for r in n))
    time.sleep(0.8)
    # Typing now reaches no edit box: had the run gone on, it would retitle the third sheet.
    ctx.session.type_text("zzz")
    ctx.session.key("Return")
    time.sleep(0.8)
    names = [r.name for r in ctx.explorer_rows(app)]
    check(any("S-101 Foundation Plan" in r for r in names),
          f"the third sheet of the run changed although the run was ended: the rows read {names}")
    check("S-101" not in (ctx.page_view(app).name or ""), "the third sheet of the run became the page shown")
    app.check_well()


@scenario("history_walk", seconds=90)
def history_walk(ctx):
    """The History tab lists the pages left, newest first; a click on an entry shows that page again."""
    app = ctx.start(ctx.sample)
    app.activate()
    ctx.wait_rows(app, "the four page rows of the sample", lambda n: len(page_rows(n)) == 4)
    view = ctx.wait_view(app)
    ctx.session.click(*centre(extents(view, ctx.pa)))
    for expected in ("Architectural", "A-101", "A-201"):
        ctx.session.key("Next")
        wait_for(f"the page view to report {expected}", lambda: expected in (ctx.page_view(app).name or ""),
                 timeout=10)
    ctx.session.click(*centre(extents(ctx.tab(app, "History"), ctx.pa)))
    tx, ty, tw, th = extents(ctx.tab(app, "History"), ctx.pa)

    def entries():
        exp = ctx.explorer(app)
        return [r for r in app.find_all(root=exp, showing=True)
                if r.getRoleName() in ("list item", "table cell", "tree item") and r.name and
                extents(r, ctx.pa)[1] < ty]

    rows = wait_for("the History's entries", lambda: entries() if len(entries()) >= 3 else None, timeout=10)
    names = [r.name for r in rows]
    check("A-101" in names[0] and "G-001" in names[-1] and any("Architectural" in n for n in names),
          f"the History does not list the pages left, newest first: it reads {names}")
    older = next(r for r in rows if "G-001" in r.name)
    ctx.session.click(*centre(extents(older, ctx.pa)))
    wait_for("the page view to show the cover again", lambda: "G-001" in (ctx.page_view(app).name or ""), timeout=10)
    not_blank(ctx.grab(ctx.page_view(app)), "the page view")
    app.check_well()
