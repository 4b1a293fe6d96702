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


@scenario("print_to_pdf", seconds=150)
def print_to_pdf(ctx):
    out = os.path.join(ctx.work, "printed")
    os.makedirs(out)
    target = os.path.join(out, "sheets.pdf")
    app = ctx.start(ctx.sample)
    ctx.wait_view(app)
    app.activate()

    # Print Setup: the desktop's print dialog, printing to a PDF file.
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
