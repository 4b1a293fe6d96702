"""The options pages as a user meets them: Options > General sets the selection radius and a dark grey
background that the page view paints; Options > Screen takes the TakeOff toolbar away."""

import os
import re
import time

from harness import check, extents, wait_for
from scenarios import centre, scenario


def _settings(ctx):
    path = os.path.join(ctx.session.config, "zembrix", "HKEY_CURRENT_USER.reg")
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def _value(text, key, section=None):
    """A value of the settings file, from the named section when one is given."""
    if section:
        parts = re.split(r"^\[(.*)\]\s*$", text, flags=re.M)
        text = "".join(body for name, body in zip(parts[1::2], parts[2::2])
                       if name.lower().endswith("\\" + section.lower()))
    m = re.search(r'"' + re.escape(key) + r'"=(dword:)?"?([0-9A-Za-z]+)"?', text)
    return m.group(2) if m else None


def _share(pixels, rgb, tolerance=10):
    w, h, raw = pixels
    near = total = 0
    for y in range(0, h, 3):
        for x in range(0, w, 3):
            i = (y * w + x) * 3
            total += 1
            near += all(abs(raw[i + k] - rgb[k]) <= tolerance for k in range(3))
    return near / max(total, 1)


def _ok(ctx, app, dlg):
    ok = app.find(what="the OK button", name="OK", root=dlg)
    ctx.session.click(*centre(extents(ok, ctx.pa)))


def _close_sheet(ctx, app, sheet):
    """OK on the sheet; every page takes its values, and the print banner's page says so when the machine has
    no printer: that message is answered as a user would."""
    _ok(ctx, app, sheet)
    deadline = time.time() + 15
    quiet = 0
    while time.time() < deadline:
        time.sleep(0.3)
        shown = [w for w in app.windows() if w.getRole() in (ctx.pa.ROLE_DIALOG, ctx.pa.ROLE_ALERT)
                 and w.getState().contains(ctx.pa.STATE_SHOWING)]
        quiet = 0 if shown else quiet + 1
        if quiet >= 3:  # gone for good, not only between two windows
            return
        for w in shown:
            if w.name == "Message":
                _ok(ctx, app, w)
    ctx.no_dialog(app)


@scenario("options_general", seconds=150)
def options_general(ctx):
    app = ctx.start(ctx.sample)
    view = ctx.wait_view(app)
    app.activate()
    time.sleep(1.0)
    before = _share(ctx.grab(ctx.page_view(app)), (0x40, 0x40, 0x40))

    app.menu("Options", "General")
    sheet = ctx.dialog(app, "the Options sheet")
    slider = app.find(what="the selection radius slider", name="Object Selection Radius", root=sheet)
    ctx.session.click(*centre(extents(slider, ctx.pa)))
    ctx.session.key("Home")
    ctx.session.key("Right")
    ctx.session.key("Right")  # "Large"
    swatch = app.find(what="the Background swatch", role=ctx.pa.ROLE_PUSH_BUTTON, name="Background", root=sheet)
    ctx.session.click(*centre(extents(swatch, ctx.pa)))
    chooser = wait_for("the colour dialog", lambda: [w for w in app.windows()
                                                     if w.name and "olor" in w.name] or None, timeout=15)[0]
    html = [e for e in app.find_all(root=chooser, showing=True)
            if e.getRole() == ctx.pa.ROLE_TEXT and "HTML" in (e.name or "")]
    check(html, "the colour dialog shows no HTML colour box")
    ctx.session.click(*centre(extents(html[0], ctx.pa)))
    ctx.session.key("ctrl+a")
    ctx.session.type_text("#404040")
    ctx.session.key("Tab")
    _ok(ctx, app, chooser)
    wait_for("the colour dialog to close", lambda: not [w for w in app.windows()
                                                        if w.name and "olor" in w.name] or None, timeout=10)
    time.sleep(0.5)
    _close_sheet(ctx, app, sheet)

    settings = _settings(ctx)
    check(_value(settings, "Trap Radius") in ("00000002", "2"),
          f"Trap Radius was stored as {_value(settings, 'Trap Radius')}")
    check(_value(settings, "Background Color") in ("00404040",),
          f"Background Color was stored as {_value(settings, 'Background Color')}")
    after = wait_for("the dark grey page", lambda: (lambda s: s if s > before + 0.2 else None)(
        _share(ctx.grab(ctx.page_view(app)), (0x40, 0x40, 0x40))), timeout=10)
    check(after > before + 0.2, f"the view shows {after:.0%} dark grey after Apply, {before:.0%} before")
    app.check_well()


@scenario("options_screen", seconds=120)
def options_screen(ctx):
    app = ctx.start(ctx.sample)
    ctx.wait_view(app)
    app.activate()
    bars = lambda: [t for t in app.find_all(showing=True)
                    if t.getRole() == ctx.pa.ROLE_TOOL_BAR and (t.name or "") == "TakeOff"]
    check(bars(), "the TakeOff toolbar does not show before the change")

    app.menu("Options", "Screen")
    sheet = ctx.dialog(app, "the Options sheet")
    box = app.find(what="the TakeOff box", name="TakeOff", root=sheet)
    ctx.session.click(*centre(extents(box, ctx.pa)))
    _close_sheet(ctx, app, sheet)

    wait_for("the TakeOff toolbar to go", lambda: not bars() or None, timeout=10)
    settings = _settings(ctx)
    check(_value(settings, "Annotation", "Toolbar Visibility") == "NO", f"Toolbar Visibility/Annotation is {_value(settings, 'Annotation', 'Toolbar Visibility')}")
    app.check_well()


@scenario("options_markup_arrow", seconds=120)
def options_markup_arrow(ctx):
    app = ctx.start(ctx.sample)
    ctx.wait_view(app)
    app.activate()
    app.menu("Tool Preferences", "MarkUp")
    sheet = ctx.dialog(app, "the tool Options sheet")
    style = app.find(what="the arrow Style slider", role=ctx.pa.ROLE_SLIDER, name="Style", root=sheet)
    ctx.session.click(*centre(extents(style, ctx.pa)))
    ctx.session.key("End")  # the widest head
    filled = app.find(what="the Filled box", name="Filled", root=sheet)
    from harness import is_checked
    check(is_checked(filled, ctx.pa), "the default arrow is not filled to begin with")
    _close_sheet(ctx, app, sheet)

    settings = _settings(ctx)
    word = int(_value(settings, "Arrow Type", "MarkUp Tools") or "0", 16)
    check(word & 0xF == 15, f"the stored arrow word {word:#x} does not carry head 15")
    check(word & 0x40000000, f"the stored arrow word {word:#x} is not filled")
    app.check_well()
