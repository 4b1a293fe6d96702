"""The estimator's day: a sheet of known dimensions calibrated on its scale bar, lengths, a room and a count
measured with the mouse, the takeoff exported and opened, each figure checked as the user reads it."""

import csv
import os
import re
import stat
import struct
import subprocess
import time

from harness import check, extents, text_of, wait_for
from scenarios import centre, scenario

DPI = 100
PX_PER_FOOT = 12.5  # 1/8" = 1'-0" at 100 dots per inch
SHEET_W, SHEET_H = 1100, 850

# What the sheet shows, in image pixels.
BAR = ((100, 780), (350, 780))  # the scale bar: 20 feet
WALL_H = ((100, 100), (600, 100))  # 40 feet
WALL_V = ((1000, 100), (1000, 400))  # 24 feet
ROOM = ((100, 250), (350, 250), (350, 550), (100, 550))  # 20 by 24 feet: 480 square feet
DOORS = ((550, 300), (650, 350), (750, 400))


def write_sheet(path):
    """A bilevel TIFF (uncompressed, 100 dots per inch) with the bar, the walls, the room and the doors."""
    stride = (SHEET_W + 7) // 8
    rows = [bytearray(stride) for _ in range(SHEET_H)]

    def box(x0, y0, x1, y1):
        for y in range(max(0, y0), min(SHEET_H, y1)):
            row = rows[y]
            for x in range(max(0, x0), min(SHEET_W, x1)):
                row[x >> 3] |= 0x80 >> (x & 7)

    def line(a, b, half=2):
        (x0, y0), (x1, y1) = a, b
        box(min(x0, x1) - half, min(y0, y1) - half, max(x0, x1) + half + 1, max(y0, y1) + half + 1)

    line(*BAR, half=3)
    for x, _ in BAR:  # end ticks
        box(x - 1, BAR[0][1] - 15, x + 2, BAR[0][1] + 16)
    line(*WALL_H)
    line(*WALL_V)
    for i in range(4):
        line(ROOM[i], ROOM[(i + 1) % 4])
    for x, y in DOORS:
        box(x - 8, y - 8, x + 9, y + 9)
    data = b"".join(bytes(r) for r in rows)

    entries = [(256, 4, SHEET_W), (257, 4, SHEET_H), (258, 3, 1), (259, 3, 1), (262, 3, 0), (273, 4, 0),
               (277, 3, 1), (278, 4, SHEET_H), (279, 4, len(data)), (282, 5, 0), (283, 5, 0), (296, 3, 2)]
    ifd_at = 8
    ifd_size = 2 + 12 * len(entries) + 4
    rational_at = ifd_at + ifd_size
    data_at = rational_at + 16
    out = bytearray(b"II*\x00" + struct.pack("<I", ifd_at))
    out += struct.pack("<H", len(entries))
    for tag, kind, value in entries:
        if tag == 273:
            value = data_at
        elif tag == 282:
            value = rational_at
        elif tag == 283:
            value = rational_at + 8
        if kind == 3:
            out += struct.pack("<HHIHH", tag, kind, 1, value, 0)
        else:
            out += struct.pack("<HHII", tag, kind, 1, value)
    out += struct.pack("<I", 0)
    out += struct.pack("<IIII", DPI, 1, DPI, 1)
    out += data
    with open(path, "wb") as f:
        f.write(out)


def move(x, y):
    subprocess.run(["xdotool", "mousemove", str(int(x)), str(int(y))], check=True, timeout=10)


def number_in(text, label):
    """The number after "label = " in a readout (decimal feet), or None."""
    m = re.search(re.escape(label) + r" = (-?[0-9.]+)", text or "")
    return float(m.group(1)) if m else None


class Sheet:
    """Where the sheet's image pixels are on the screen: the white of the page found in the grabbed view."""

    def __init__(self, ctx, app, view, over=()):
        x0, y0, _, _ = extents(view, ctx.pa)
        w, h, raw = ctx.grab(view)
        # Windows over the view (the Calibration window and its white boxes) are not the sheet.
        covered = [(ox - x0, oy - y0, ox - x0 + ow, oy - y0 + oh) for ox, oy, ow, oh in over]

        def white(x, y):
            if any(a <= x < c and b <= y < d for a, b, c, d in covered):
                return False
            i = (y * w + x) * 3
            return raw[i] > 240 and raw[i + 1] > 240 and raw[i + 2] > 240

        cols = [x for x in range(w) if sum(white(x, y) for y in range(0, h, 7)) > h // 28]
        rows = [y for y in range(h) if sum(white(x, y) for x in range(0, w, 7)) > w // 28]
        check(cols and rows, "the page view shows no white sheet")
        left, right, top, bottom = cols[0], cols[-1] + 1, rows[0], rows[-1] + 1
        self.sx = (right - left) / SHEET_W
        self.sy = (bottom - top) / SHEET_H
        check(abs(self.sx - self.sy) < 0.02 * self.sx,
              f"the sheet is shown {right - left} by {bottom - top} pixels: not in its proportions")
        self.ox, self.oy = x0 + left, y0 + top

    @staticmethod
    def _num(text):
        try:
            return float((text or "").strip())
        except ValueError:
            return None

    def at(self, p):
        ix, iy = p
        return (round(self.ox + (ix + 0.5) * self.sx), round(self.oy + (iy + 0.5) * self.sy))


def info_cells(ctx, app):
    """The information window's cells by row: the texts of the table's showing cells."""
    info = app.find("the Information Window", role=ctx.pa.ROLE_FRAME, name="Information Window", timeout=15)
    cells = {}
    for c in app.find_all(role=ctx.pa.ROLE_TABLE_CELL, root=info, showing=True):
        x, y, w, h = extents(c, ctx.pa)
        t = text_of(c, ctx.pa)
        if t:
            cells.setdefault(y, []).append((x, t))
    return [[t for _, t in sorted(row)] for _, row in sorted(cells.items())]


def row_starting(rows, pattern):
    return next((r for r in rows if r and re.match(pattern, r[0])), None)


def install_csv_handler(ctx):
    """A desktop entry for text/csv in a data folder of this scenario whose program keeps a copy of the file."""
    data = os.path.join(ctx.work, "desktop-data")
    apps = os.path.join(data, "applications")
    os.makedirs(apps, exist_ok=True)
    opened = os.path.join(ctx.work, "opened.csv")
    program = os.path.join(ctx.work, "sheet-viewer")
    with open(program, "w") as f:
        f.write(f"#!/bin/sh\ncp \"$1\" '{opened}'\n")
    os.chmod(program, os.stat(program).st_mode | stat.S_IXUSR)
    with open(os.path.join(apps, "tour-sheets.desktop"), "w") as f:
        f.write(f"[Desktop Entry]\nType=Application\nName=Tour Sheets\nExec=\"{program}\" %f\nMimeType=text/csv;\n")
    return data, opened


@scenario("estimator_day", seconds=480)
def estimator_day(ctx):
    raw = os.path.join(ctx.work, "plan-raw.tif")
    write_sheet(raw)
    sheet_path = os.path.join(ctx.work, "Known Plan.tif")
    # Scans come Group 4 coded, as the scanners write them.
    r = subprocess.run(["tiffcp", "-c", "g4", raw, sheet_path], capture_output=True, text=True)
    check(r.returncode == 0, f"tiffcp could not code the sheet: {r.stderr}")
    data, opened = install_csv_handler(ctx)
    saved = {k: os.environ.get(k) for k in ("XDG_DATA_HOME", "XDG_DATA_DIRS")}
    os.environ["XDG_DATA_HOME"] = data
    os.environ["XDG_DATA_DIRS"] = data
    try:
        app = ctx.start(sheet_path)
    finally:
        for k, v in saved.items():
            if v is None:
                os.environ.pop(k, None)
            else:
                os.environ[k] = v
    app.activate()
    view = ctx.wait_view(app)
    ctx.session.click(*centre(extents(view, ctx.pa)))
    ctx.session.key("F8")  # the whole sheet

    def sheet_now(what, over=()):
        """The sheet where it is shown once the view has settled (a toolbar that appears moves it)."""
        last = []

        def settled():
            # The same picture at the same place twice, a moment apart: the zoom and its repaint are done.
            # (A window over the view may blink its text cursor: the sheet's place is what must hold.)
            s = Sheet(ctx, app, ctx.page_view(app), [extents(o, ctx.pa) for o in over])
            shot = (s.ox, s.oy, s.sx, s.sy)
            last.append(shot)
            time.sleep(0.5)
            return len(last) >= 2 and last[-2] == shot

        wait_for(f"the sheet to settle {what}", settled, timeout=40)
        return Sheet(ctx, app, ctx.page_view(app), [extents(o, ctx.pa) for o in over])

    sheet_now("at the whole-sheet zoom")

    # Calibrate on the bar: its two ends, then its length typed in feet.
    app.menu("Tools", "Calibrate")
    # Without a line on the page yet, the program asks for one first.
    alert = wait_for("the request to draw a line", lambda: next(
        (w for w in app.windows() if w.getRole() in (ctx.pa.ROLE_ALERT, ctx.pa.ROLE_DIALOG)
         and w.getState().contains(ctx.pa.STATE_SHOWING) and w.name != "Calibration"), None), timeout=10)
    check("Create a line to begin calibration." in " ".join(
        text_of(n, ctx.pa) for n in app.find_all(root=alert, showing=True)),
        "Calibrate on a page without lines does not ask for one")
    ctx.session.key("Return")
    dlg = app.find("the Calibration window", name="Calibration", timeout=10, max_depth=1)
    sheet = sheet_now("with the Calibration window open", [dlg])
    for end in BAR:
        ctx.session.click(*sheet.at(end))
        time.sleep(0.5)
    combos = app.find_all(role=ctx.pa.ROLE_COMBO_BOX, root=dlg, showing=True)
    check(combos, "the Calibration window shows no unit list")
    app.click_node(combos[0], "the Calibration window's unit list")
    feet = wait_for("the unit Feet in the open list", lambda: next(
        (n for n in app.find_all(name="Feet", showing=True) if n.getRole() != ctx.pa.ROLE_COMBO_BOX
         and extents(n, ctx.pa)[2] > 0), None), timeout=5)
    app.click_node(feet, "the unit Feet")
    app.find("the Calibration window's length in feet (\"Total Feet\")", name="Total Feet", root=dlg, timeout=5)
    edits = sorted(app.find_all(role=ctx.pa.ROLE_TEXT, root=dlg, showing=True),
                   key=lambda e: extents(e, ctx.pa)[1])
    check(len(edits) >= 4, f"the Calibration window shows {len(edits)} text boxes, not the scale and three lengths")
    total = edits[3]
    ctx.session.click(*centre(extents(total, ctx.pa)))
    ctx.session.key("ctrl+a")
    ctx.session.type_text("20")
    one_inch = wait_for("the scale to follow the typed length",
                        lambda: Sheet._num(text_of(edits[0], ctx.pa)), timeout=5)
    check(abs(one_inch - 8.0) < 0.25,
          f"calibrated on the 20-foot bar, one inch reads {one_inch} feet, not 8 (1/8\" = 1'-0\")")
    save = app.find("the Save Calibration button", role=ctx.pa.ROLE_PUSH_BUTTON, name="Save Calibration", root=dlg)
    app.click_node(save, "Save Calibration")
    ctx.no_dialog(app)

    # A horizontal and a vertical wall with Measure Distance: the readout at the second end, then the line
    # that the click there makes, read in the information window.
    lengths = []
    for what, (a, b), feet in (("the horizontal wall", WALL_H, 40.0), ("the vertical wall", WALL_V, 24.0)):
        app.menu("Tools", "Measure Distance")
        sheet = sheet_now("with Measure Distance chosen")
        ctx.session.click(*sheet.at(a))
        time.sleep(0.3)
        move(*sheet.at(b))
        app.wait_status(f"the readout of {what}", lambda t: bool(t) and number_in(t[0], "Segment Length") is not None)
        time.sleep(0.3)
        texts = app.status_texts()
        readout = number_in(texts[0], "Segment Length")
        check(abs(readout - feet) < feet * 0.02, f"{what} of {feet} feet reads {texts[0]!r}")
        ctx.session.click(*sheet.at(b))
        lengths.append((what, feet, readout))
        # The information window scrolls to the newest rows: the last line row is the one just made.
        def newest():
            rows = [r for r in info_cells(ctx, app) if r and re.match(r"\d+-", r[0]) and len(r) > 4]
            return rows[-1] if rows and abs(float(rows[-1][1]) - feet) < feet * 0.02 else None

        row = wait_for(f"the line of {what} in the information window", newest, timeout=10)
        stored = float(row[1])
        check(abs(stored - readout) < 0.0005,
              f"{what}: the status bar read {readout} feet before the click, the line made by the click holds {stored}")
        time.sleep(0.5)

    # The room with Measure Polyline, closed by a double click on its last corner.
    app.menu("Tools", "Measure Polyline")
    sheet = sheet_now("with Measure Polyline chosen")
    for corner in ROOM:
        ctx.session.click(*sheet.at(corner))
        time.sleep(0.3)
    ctx.session.double_click(*sheet.at(ROOM[-1]))
    time.sleep(1)

    # Three doors counted.
    app.menu("Tools", "Count Items")
    sheet = sheet_now("with Count Items chosen")
    for door in DOORS:
        ctx.session.click(*sheet.at(door))
        time.sleep(0.5)
    wait_for("the count's total in the information window",
             lambda: (lambda r: r and r[1:2] == ["3"])(row_starting(info_cells(ctx, app), r".* Total$")), timeout=10)

    # Export All to Excel, opened by the desktop's program for spreadsheet files: every figure of the day.
    if os.path.exists(opened):
        os.remove(opened)
    info = app.find("the Information Window", role=ctx.pa.ROLE_FRAME, name="Information Window", timeout=15)
    cells = app.find_all(role=ctx.pa.ROLE_TABLE_CELL, root=info, showing=True)
    check(cells, "the Information Window shows no cells")
    app.context_menu(cells[0], "Export All to Excel")
    wait_for("the export to be opened by the program for text/csv", lambda: os.path.exists(opened), timeout=15)
    with open(opened, newline="", encoding="utf-8") as f:
        table = list(csv.reader(f))

    def section(name):
        at = next((i for i, r in enumerate(table) if r and r[0] == name), None)
        check(at is not None, f"the opened export has no {name} section: {table[:30]}")
        rows = []
        for r in table[at + 1:]:
            if not r or not r[0] or r[0] == "Totals":
                break
            rows.append(r)
        return rows

    exported = [float(r[1]) for r in section("Line")][-2:]
    check([round(v, 3) for v in exported] == [round(r, 3) for _, _, r in lengths],
          f"the export's wall lengths {exported} are not the ones read while measuring {[r for _, _, r in lengths]}")
    room = section("Polyline")
    check(len(room) == 1 and abs(float(room[0][3]) - 480.0) < 480 * 0.04,
          f"the 20 by 24 foot room is exported as {room}: not 480 square feet")
    doors = next((r for r in table if r and r[0].endswith(" Total")), None)
    check(doors is not None and doors[1] == "3", f"three doors counted are exported as {doors}")
    app.check_well()
