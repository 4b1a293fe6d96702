"""Zip packages in the program as its users meet them: File > Zip Document... with sheets chosen in the
Document Explorer, the package read back by Info-ZIP."""
import os
import subprocess
import time

from harness import check, extents, text_of, wait_for
from scenarios import centre, page_rows, scenario


def _texts(ctx, app, root):
    return [text_of(n, ctx.pa) or n.name or "" for n in app.find_all(root=root, showing=True)]


@scenario("zip_selected_sheets", seconds=90)
def zip_selected_sheets(ctx):
    doc = ctx.sample_copy("tozip")
    folder = os.path.dirname(doc)
    app = ctx.start(doc)
    app.activate()
    ctx.wait_rows(app, "the four page rows of the sample", lambda n: len(page_rows(n)) == 4)
    rows = {r.name: r for r in ctx.explorer_rows(app)}
    first = next(r for n, r in rows.items() if "A-101" in n)
    second = next(r for n, r in rows.items() if "A-201" in n)
    ctx.session.click(*centre(extents(first, ctx.pa)))
    subprocess.run(["xdotool", "keydown", "ctrl"], env=ctx.session.app_env())
    ctx.session.click(*centre(extents(second, ctx.pa)))
    subprocess.run(["xdotool", "keyup", "ctrl"], env=ctx.session.app_env())
    time.sleep(0.3)

    app.menu("File", "Zip Document...")
    dlg = ctx.dialog(app, "the Zip Zembrix Document dialog")
    check("Zip" in (dlg.name or ""), f"File > Zip Document... opened {dlg.name!r}")
    zip_path = os.path.join(folder, "Two Sheets.zip")
    time.sleep(0.3)
    edit = app.find("the zip file name", role=ctx.pa.ROLE_TEXT, root=dlg)
    ctx.session.click(*centre(extents(edit, ctx.pa)))
    ctx.session.key("ctrl+a")
    ctx.session.type_text(zip_path)
    ctx.session.key("Return")
    box = wait_for("the zip's result message", lambda: next(
        (w for w in app.windows() if w.getState().contains(ctx.pa.STATE_SHOWING) and
         any("Zip Document Succeeded" in t for t in _texts(ctx, app, w))), None), timeout=30)
    texts = " ".join(_texts(ctx, app, box))
    check(zip_path in texts, f"the message does not name the zip file: {texts!r}")
    ctx.session.key("Return")
    listing = subprocess.run(["unzip", "-Z1", zip_path], capture_output=True, text=True).stdout.split()
    check(listing and listing[0] == os.path.basename(doc), f"the package does not begin with the document: {listing}")
    check(len(listing) >= 3 and all(n.lower().endswith((".tif", ".gp4", ".zemfr")) for n in listing),
          f"the package holds {listing}: not the document and the two sheets")
    test = subprocess.run(["unzip", "-t", zip_path], capture_output=True, text=True).stdout
    check("No errors detected" in test, f"unzip -t finds errors in the package: {test}")
