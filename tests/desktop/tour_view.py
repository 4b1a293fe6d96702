"""Walks of viewing and the page tree as a user meets them: the magnifier, page passwords, inserting scans and
renaming runs of sheets."""

import os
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
