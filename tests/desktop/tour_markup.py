"""Markup as a reviewer meets it: each drawing tool of Tools > MarkUp chosen from the menu, its prompt read in
the status bar, one object drawn with it, the kind Undo names, one Undo, then the document saved, opened again
and its objects counted."""

import time

from harness import TourFailure, check, extents, wait_for
from scenarios import scenario

# (menu entry, tool id, how it is drawn, the kind Undo names). Clicks are offsets in a cell of the page view;
# "drag" presses at the first point and releases at the second.
DRAWN = [
    ("Ellipse", 17, ("clicks", [(10, 10), (70, 50)]), "Arc"),
    ("Circle", 27, ("clicks", [(40, 30), (70, 30)]), "Arc"),
    ("Arc - Centre", 26, ("clicks", [(40, 40), (70, 40), (40, 10)]), "Arc"),
    ("Arc - Three Points", 15, ("clicks", [(10, 40), (40, 10), (70, 40)]), "Arc"),
    ("Rectangle", 23, ("drag", [(10, 10), (70, 50)]), "Rectangle"),
    ("Triangle", 21, ("clicks", [(40, 30), (70, 30)]), "Polyline"),
    ("Line Sketch", 38, ("drag", [(10, 10), (70, 50)]), "Sketch"),
    ("Cloud", 45, ("polyline", [(10, 10), (70, 10), (70, 50)]), "Polyline"),
    ("Highlight Sketch", 39, ("drag", [(10, 30), (70, 30)]), "Highlight"),
    ("Highlight Straight Line", 40, ("clicks", [(10, 20), (70, 20)]), "Highlight"),
    ("Arrow", 42, ("clicks", [(10, 50), (70, 10)]), "Arrow"),
]


def _drag(a, b):
    import subprocess
    subprocess.run(["xdotool", "mousemove", str(a[0]), str(a[1]), "sleep", "0.05", "mousedown", "1"], check=True,
                   timeout=10)
    for k in range(1, 9):
        x = a[0] + (b[0] - a[0]) * k // 8
        y = a[1] + (b[1] - a[1]) * k // 8
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "sleep", "0.03"], check=True, timeout=10)
    subprocess.run(["xdotool", "mouseup", "1"], check=True, timeout=10)


def _undo_entry(ctx, app):
    """The name of the Edit menu's first entry (Undo ...), read with the menu open."""
    app.menu_open("Edit")
    top = app.find("the Edit menu", name="Edit", root=app.menu_bar(), max_depth=1)
    item = app.find("the Edit menu's Undo entry", role=ctx.pa.ROLE_MENU_ITEM,
                    name=lambda n: n.startswith("Undo") or n.startswith("Nothing to Undo"), root=top, max_depth=2)
    name = item.name
    ctx.session.key("Escape")
    return name.split("\t")[0].strip()


def _object_count(ctx, app):
    """Edit > Select All, then the "selected of all" count the status bar shows."""
    app.menu("Edit", "Select All")
    app.wait_status("the selection count after Select All", lambda t: any(" of " in s for s in t))
    shown = next(s for s in app.status_texts() if " of " in s)
    return int(shown.split(" of ")[1].split()[0])


@scenario("markup_tools", seconds=420)
def markup_tools(ctx):
    doc = ctx.sample_copy("markup")
    app = ctx.start(doc)
    app.activate()
    view = ctx.wait_view(app)
    strings = ctx.strings()
    before = _object_count(ctx, app)
    vx, vy, vw, vh = extents(view, ctx.pa)
    check(vw > 400 and vh > 300, f"the page view is too small to draw in ({vw}x{vh})")
    cols = 4
    cell_w, cell_h = (vw - 80) // cols, 90
    for n, (entry, tool, (how, points), kind) in enumerate(DRAWN):
        app.menu("Tools", "MarkUp", entry)
        prompt = strings.get(tool, "")
        check(prompt, f"the tool {entry} ({tool}) has no prompt in resources/strings.txt")
        app.wait_status(f"the prompt of {entry} in the status bar", lambda t: bool(t) and t[0] == prompt)
        ox = vx + 40 + (n % cols) * cell_w
        oy = vy + 40 + (n // cols) * cell_h
        at = [(ox + px, oy + py) for px, py in points]
        if how == "drag":
            _drag(at[0], at[1])
        elif how == "polyline":
            for p in at[:-1]:
                ctx.session.click(*p)
                time.sleep(0.15)
            ctx.session.double_click(*at[-1])
        else:
            for p in at:
                ctx.session.click(*p)
                time.sleep(0.15)
        time.sleep(0.3)
        app.check_well()
        wait_for(f"the Edit menu to name the {kind} that {entry} drew",
                 lambda: _undo_entry(ctx, app) == f"Undo Add {kind}", timeout=8)
    # One Undo takes the arrow back.
    app.menu("Tools", "Zoom (Navigate: Zoom, Pan, Hotspot)")
    ctx.session.key("ctrl+z")
    wait_for("the Undo to take the arrow back",
             lambda: _undo_entry(ctx, app) == f"Undo Add {DRAWN[-2][3]}", timeout=8)
    ctx.session.key("ctrl+s")
    time.sleep(1.0)
    app.check_well()
    # File > Exit: a saved document closes without a question.
    app.may_exit = True
    app.menu("File", "Exit")
    wait_for("the program to end after File > Exit", lambda: not app.alive(), timeout=20)
    app.check_well()
    app = ctx.start(doc)
    app.activate()
    ctx.wait_view(app)
    after = _object_count(ctx, app)
    if after != before + len(DRAWN) - 1:
        raise TourFailure(f"after drawing {len(DRAWN)} objects, one Undo, Ctrl+S and opening again the page holds "
                          f"{after} objects; {before} were there before, {before + len(DRAWN) - 1} were expected")
