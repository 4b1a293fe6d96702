"""Printing as a user meets it: Print Setup to a PDF file, File > Print with a page list and collated
copies, and the files read back with poppler."""

import glob
import os
import subprocess
import time

from harness import TourFailure, check, extents, text_of, wait_for
from scenarios import centre, scenario


def _entries(app, root, pa):
    return [e for e in app.find_all(root=root, showing=True) if e.getRole() == pa.ROLE_TEXT]


def print_setup_to_pdf(ctx, app, target):
    """Print Setup: the desktop's print dialog, printing to a PDF file."""
    app.menu("File", "Print Setup...")
    setup = ctx.dialog(app, "the Print Setup dialog")
    time.sleep(0.5)
    entries = _entries(app, setup, ctx.pa)
    check(entries, "the Print Setup dialog shows no box for the output file")
    box = entries[0]
    ctx.session.click(*centre(extents(box, ctx.pa)))
    ctx.session.key("ctrl+a")
    ctx.session.type_text(target)
    ctx.session.key("Return")
    ctx.no_dialog(app)


def start_printing(ctx, folder, name):
    out = os.path.join(ctx.work, folder)
    os.makedirs(out)
    app = ctx.start(ctx.sample)
    ctx.wait_view(app)
    app.activate()
    print_setup_to_pdf(ctx, app, os.path.join(out, name))
    return app, out


def pdfs(out):
    return sorted(glob.glob(os.path.join(out, "*.pdf")))


@scenario("print_to_pdf", seconds=150)
def print_to_pdf(ctx):
    app, out = start_printing(ctx, "printed", "sheets.pdf")

    # File > Print: the pages 1 and 2 (the cover and the first plan sheet are rows 1 and 3), two collated copies.
    app.menu("File", "Print...")
    dlg = ctx.dialog(app, "the Print dialog")
    pages = app.find(what="the Pages radio", name="Pages:", root=dlg)
    ctx.session.click(*centre(extents(pages, ctx.pa)))
    ctx.session.type_text("1")
    collate = app.find(what="the Collate box", name="Collate", root=dlg)
    ctx.session.click(*centre(extents(collate, ctx.pa)))
    copies = [e for e in app.find_all(root=dlg, showing=True) if e.getRole() == ctx.pa.ROLE_SPIN_BUTTON]
    check(copies, "the Print dialog shows no copies box")
    ctx.session.click(*centre(extents(copies[0], ctx.pa)))
    ctx.session.key("ctrl+a")
    ctx.session.type_text("2")
    now = app.find(what="the PRINT NOW button", name="PRINT NOW", root=dlg)
    ctx.session.click(*centre(extents(now, ctx.pa)))
    ctx.no_dialog(app, timeout=30)

    # Two jobs of the cover sheet (collated copies of one page), each a file of its own, each keeping the
    # sheet's Group 4 data.
    files = wait_for("the two PDF files", lambda: sorted(glob.glob(os.path.join(out, "*.pdf")))
                     if len(glob.glob(os.path.join(out, "*.pdf"))) >= 2 else None, timeout=30)
    check(os.path.basename(files[0]) == "sheets.pdf" and os.path.basename(files[1]) == "sheets_2.pdf",
          f"the jobs went to {files}, not sheets.pdf and sheets_2.pdf")
    for f in files:
        listing = subprocess.run(["pdfimages", "-list", f], capture_output=True, text=True).stdout
        check("ccitt" in listing, f"{f} does not hold the sheet as CCITT data: {listing}")
        info = subprocess.run(["pdfinfo", f], capture_output=True, text=True).stdout
        check("G-001" in info, f"the job of {f} is not named after the page: {info}")
    app.check_well()


@scenario("print_banner_and_tiles", seconds=180)
def print_banner_and_tiles(ctx):
    app, out = start_printing(ctx, "banner", "sheet.pdf")

    # Options > Print Banner: the banner text with macros, applied with OK.
    app.menu("Options", "Print Banner")
    sheet = ctx.dialog(app, "the Options sheet on its Print Banner page")
    box = app.find(what="the banner text box", name="Banner text", root=sheet)
    ctx.session.click(*centre(extents(box, ctx.pa)))
    ctx.session.key("ctrl+a")
    ctx.session.type_text("Issued sheet %PAGE% of %COUNT%")
    expanded = app.find(what="the expanded banner", name="Banner expanded", root=sheet)
    wait_for("the expansion beside the text", lambda: "Issued sheet" in (text_of(expanded, ctx.pa) or "")
             and "%PAGE%" not in (text_of(expanded, ctx.pa) or ""))
    ok = app.find(what="the OK button of the sheet", name="OK", root=sheet)
    ctx.session.click(*centre(extents(ok, ctx.pa)))
    ctx.no_dialog(app)

    # File > Print Current Page: the banner is text in the file, its macros expanded.
    app.menu("File", "Print Current Page")
    first = wait_for("the printed file", lambda: pdfs(out) or None, timeout=30)[0]
    text = subprocess.run(["pdftotext", first, "-"], capture_output=True, text=True).stdout
    check("Issued sheet 1 of" in text, f"the printed banner does not read 'Issued sheet 1 of ...': {text!r}")

    # Tools > Tiled Printing: the large sheet on letter paper, a file per tile.
    app.menu("Tools", "Tiled Printing...")
    dlg = ctx.dialog(app, "the Tiled Printing dialog")
    button = app.find(what="the Print button", name="Print", root=dlg)
    ctx.session.click(*centre(extents(button, ctx.pa)))
    ctx.no_dialog(app, timeout=60)
    tiles = wait_for("the tiles' files", lambda: pdfs(out) if len(pdfs(out)) > 4 else None, timeout=60)
    for f in tiles[1:]:
        listing = subprocess.run(["pdfimages", "-list", f], capture_output=True, text=True).stdout
        check("ccitt" in listing, f"the tile {f} does not hold the sheet's own data: {listing}")
    app.check_well()
