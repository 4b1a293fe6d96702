#!/usr/bin/env python3
"""Writes the command icon set: one 16x16 SVG per command id, all on the same tile shape.

The tile colour tells the family (file, view, navigation, measuring, selection, hotspots, takeoff, markup,
authentication, ordering, printing, scale, minibars); a small drawing in white says the command.
Run it again after adding a command; the SVGs are kept in the tree."""
import os

FAMILY = {
    "file": "#3b6ea5", "view": "#4b7f52", "nav": "#2f7f8f", "measure": "#b35c1e", "select": "#6d5aa6",
    "hotspot": "#b03a48", "takeoff": "#a6762a", "markup": "#c0392b", "auth": "#2c3e50", "cart": "#7a4f9a",
    "print": "#555f6b", "scale": "#8a6d1c", "mini": "#6b7b3a",
}

# Glyphs drawn in white on the tile (paths in a 16x16 box).
GLYPH = {
    "page": '<path d="M5 3h4l3 3v7H5z" fill="none" stroke="#fff" stroke-width="1.2"/>',
    "open": '<path d="M3 5h4l1 1h5v6H3z" fill="none" stroke="#fff" stroke-width="1.2"/>',
    "save": '<rect x="4" y="4" width="8" height="8" fill="none" stroke="#fff" stroke-width="1.2"/><rect x="6" y="4" width="4" height="3" fill="#fff"/>',
    "info": '<circle cx="8" cy="8" r="4.5" fill="none" stroke="#fff" stroke-width="1.2"/><path d="M8 7v4M8 5v.8" stroke="#fff" stroke-width="1.4"/>',
    "left": '<path d="M10 4L6 8l4 4" fill="none" stroke="#fff" stroke-width="1.6"/>',
    "right": '<path d="M6 4l4 4-4 4" fill="none" stroke="#fff" stroke-width="1.6"/>',
    "plus": '<circle cx="7" cy="7" r="3.5" fill="none" stroke="#fff" stroke-width="1.2"/><path d="M5 7h4M7 5v4M9.5 9.5L13 13" stroke="#fff" stroke-width="1.2"/>',
    "minus": '<circle cx="7" cy="7" r="3.5" fill="none" stroke="#fff" stroke-width="1.2"/><path d="M5 7h4M9.5 9.5L13 13" stroke="#fff" stroke-width="1.2"/>',
    "rotl": '<path d="M11 10a4 4 0 1 1 0-4" fill="none" stroke="#fff" stroke-width="1.3"/><path d="M11 3v3H8" fill="none" stroke="#fff" stroke-width="1.3"/>',
    "rotr": '<path d="M5 10a4 4 0 1 0 0-4" fill="none" stroke="#fff" stroke-width="1.3"/><path d="M5 3v3h3" fill="none" stroke="#fff" stroke-width="1.3"/>',
    "whole": '<rect x="4" y="3" width="8" height="10" fill="none" stroke="#fff" stroke-width="1.2"/><path d="M6 6h4M6 8h4M6 10h3" stroke="#fff"/>',
    "hand": '<path d="M5 9V6M7 9V4M9 9V4M11 9V6M4 9c0 3 2 4 4 4s4-1 4-4" fill="none" stroke="#fff" stroke-width="1.1"/>',
    "arrow": '<path d="M4 4l7 3-3 1-1 3z" fill="#fff"/>',
    "ruler": '<path d="M3 11l8-8 2 2-8 8z" fill="none" stroke="#fff" stroke-width="1.1"/><path d="M6 8l1 1M8 6l1 1" stroke="#fff"/>',
    "poly": '<path d="M3 12l3-7 4 4 3-6" fill="none" stroke="#fff" stroke-width="1.3"/>',
    "count": '<path d="M5 4v8M8 4v8M11 4v8M3 6l10 4" stroke="#fff" stroke-width="1.1"/>',
    "circle": '<circle cx="8" cy="8" r="4.5" fill="none" stroke="#fff" stroke-width="1.3"/>',
    "ellipse": '<ellipse cx="8" cy="8" rx="5" ry="3.2" fill="none" stroke="#fff" stroke-width="1.3"/>',
    "rect": '<rect x="3.5" y="4.5" width="9" height="7" fill="none" stroke="#fff" stroke-width="1.3"/>',
    "tri": '<path d="M8 3.5l5 9H3z" fill="none" stroke="#fff" stroke-width="1.3"/>',
    "arc": '<path d="M3 11a6 6 0 0 1 10 0" fill="none" stroke="#fff" stroke-width="1.3"/>',
    "line": '<path d="M3 12c2-5 4 0 5-4s3-4 5-4" fill="none" stroke="#fff" stroke-width="1.3"/>',
    "cloud": '<path d="M4 11a2 2 0 0 1 0-4 3 3 0 0 1 6-1 2.5 2.5 0 0 1 2 5z" fill="none" stroke="#fff" stroke-width="1.2"/>',
    "hl": '<path d="M3 10h10" stroke="#ffe866" stroke-width="3.5" opacity=".9"/>',
    "darrow": '<path d="M3 13l8-8M7 5h4v4" fill="none" stroke="#fff" stroke-width="1.4"/>',
    "text": '<path d="M4 4h8M8 4v8" stroke="#fff" stroke-width="1.6"/>',
    "note": '<path d="M4 4h8v6l-2 2H4z" fill="none" stroke="#fff" stroke-width="1.2"/><path d="M10 12v-2h2" fill="none" stroke="#fff"/>',
    "clip": '<path d="M10 5v5a2 2 0 0 1-4 0V4.5a1.3 1.3 0 0 1 2.6 0V10" fill="none" stroke="#fff" stroke-width="1.1"/>',
    "image": '<rect x="3.5" y="4.5" width="9" height="7" fill="none" stroke="#fff"/><path d="M4 11l3-3 2 2 1-1 2 2" fill="none" stroke="#fff"/>',
    "printer": '<rect x="3" y="7" width="10" height="4" fill="none" stroke="#fff" stroke-width="1.2"/><path d="M5 7V3h6v4M5 10h6v3H5z" fill="none" stroke="#fff"/>',
    "cart": '<path d="M3 4h2l1.5 6h6l1-4H6" fill="none" stroke="#fff" stroke-width="1.1"/><circle cx="7" cy="12.5" r="1" fill="#fff"/><circle cx="12" cy="12.5" r="1" fill="#fff"/>',
    "shield": '<path d="M8 3l4 1.5V8c0 2.5-2 4-4 5-2-1-4-2.5-4-5V4.5z" fill="none" stroke="#fff" stroke-width="1.2"/>',
    "down": '<path d="M8 3v8M5 8l3 3 3-3M4 13h8" fill="none" stroke="#fff" stroke-width="1.3"/>',
    "help": '<circle cx="8" cy="8" r="5" fill="none" stroke="#fff"/><path d="M6.3 6.5a1.8 1.8 0 1 1 2.4 1.7c-.5.2-.7.5-.7 1.1M8 11v.8" fill="none" stroke="#fff" stroke-width="1.2"/>',
    "swatch": '<rect x="4" y="4" width="8" height="8" fill="#fff"/><rect x="5.5" y="5.5" width="5" height="5" fill="#c33"/>',
    "more": '<path d="M5 7l3 3 3-3" fill="none" stroke="#fff" stroke-width="1.6"/>',
    "eye": '<path d="M2.5 8c3-4.5 8-4.5 11 0-3 4.5-8 4.5-11 0z" fill="none" stroke="#fff" stroke-width="1.2"/><circle cx="8" cy="8" r="1.8" fill="#fff"/>',
    "closeup": '<circle cx="7" cy="7" r="4" fill="none" stroke="#fff" stroke-width="1.2"/><rect x="5.3" y="5.3" width="3.4" height="3.4" fill="#fff"/><path d="M10 10l3 3" stroke="#fff" stroke-width="1.6"/>',
    "zoomrect": '<rect x="3" y="3" width="7" height="6" fill="none" stroke="#fff" stroke-dasharray="1.5 1"/><circle cx="10" cy="10" r="2.5" fill="none" stroke="#fff" stroke-width="1.2"/><path d="M11.8 11.8l1.7 1.7" stroke="#fff" stroke-width="1.5"/>',
    "repaint": '<path d="M12 8a4 4 0 1 1-1.2-2.9" fill="none" stroke="#fff" stroke-width="1.4"/><path d="M11.5 2.5v3h-3" fill="none" stroke="#fff" stroke-width="1.3"/>',
    "scalebar": '<rect x="2.5" y="6.5" width="11" height="3" fill="none" stroke="#fff"/><rect x="2.5" y="6.5" width="2.75" height="3" fill="#fff"/><rect x="8" y="6.5" width="2.75" height="3" fill="#fff"/><path d="M2.5 11.5v1.5M13.5 11.5v1.5" stroke="#fff"/>',
    "selall": '<rect x="3" y="3" width="10" height="10" fill="none" stroke="#fff" stroke-dasharray="1.6 1"/><path d="M5.5 5.5l5 2-2 1-1 2z" fill="#fff"/>',
    "selnone": '<rect x="3" y="3" width="10" height="10" fill="none" stroke="#fff" stroke-dasharray="1.6 1"/><path d="M5.5 5.5l5 5M10.5 5.5l-5 5" stroke="#fff" stroke-width="1.4"/>',
    "labelhs": '<rect x="2.5" y="4" width="11" height="8" fill="none" stroke="#fff" stroke-width="1.2"/><path d="M4.5 7h7M4.5 9.5h4.5" stroke="#fff" stroke-width="1.2"/>',
    "hub": '<circle cx="8" cy="4" r="1.7" fill="#fff"/><circle cx="4" cy="11.5" r="1.7" fill="#fff"/><circle cx="12" cy="11.5" r="1.7" fill="#fff"/><path d="M8 4L4 11.5h8z" fill="none" stroke="#fff"/>',
    "toggle": '<rect x="2.5" y="5.5" width="11" height="5" rx="2.5" fill="none" stroke="#fff" stroke-width="1.2"/><circle cx="10.5" cy="8" r="1.6" fill="#fff"/>',
    "percent": '<circle cx="5" cy="5" r="1.6" fill="none" stroke="#fff" stroke-width="1.1"/><circle cx="11" cy="11" r="1.6" fill="none" stroke="#fff" stroke-width="1.1"/><path d="M12 4L4 12" stroke="#fff" stroke-width="1.3"/>',
    "tiles": '<path d="M3 3h10v10H3zM8 3v10M3 8h10" fill="none" stroke="#fff" stroke-width="1.1"/>',
    "landscape": '<rect x="2.5" y="4.5" width="11" height="7" fill="none" stroke="#fff" stroke-width="1.3"/><path d="M4.5 9.5l2-2 1.5 1.5 1-1 2 1.5" fill="none" stroke="#fff"/>',
    "portrait": '<rect x="4.5" y="2.5" width="7" height="11" fill="none" stroke="#fff" stroke-width="1.3"/><path d="M6 6h4M6 8h4M6 10h3" stroke="#fff"/>',
    "ratio": '<rect x="2.5" y="8.5" width="3" height="3" fill="none" stroke="#fff"/><rect x="8.5" y="4.5" width="5" height="7" fill="none" stroke="#fff"/><path d="M5.5 7l2.5-2" stroke="#fff"/>',
    "tape": '<path d="M2 10.5h12" stroke="#fff" stroke-width="1.3"/><path d="M3 10.5V7M5.5 10.5V8.5M8 10.5V7M10.5 10.5V8.5M13 10.5V7" stroke="#fff"/>',
    "scalelist": '<path d="M3 4.5h10M3 8h10M3 11.5h10" stroke="#fff" stroke-width="1.2"/><path d="M5 3.5v2M7.5 3.5v2M10 3.5v2" stroke="#fff"/>',
    "symbols": '<circle cx="5" cy="5" r="2" fill="#fff"/><path d="M11 3l2 2-2 2-2-2z" fill="#fff"/><path d="M5 9.5l2 3.5H3z" fill="#fff"/><rect x="9.3" y="9.8" width="3.4" height="3.4" fill="#fff"/>',
    "width": '<path d="M3 4.5h10" stroke="#fff" stroke-width=".8"/><path d="M3 8h10" stroke="#fff" stroke-width="1.6"/><path d="M3 12h10" stroke="#fff" stroke-width="2.6"/>',
    "arc3": '<path d="M3 11a6 6 0 0 1 10 0" fill="none" stroke="#fff" stroke-width="1.2"/><circle cx="3" cy="11" r="1.2" fill="#fff"/><circle cx="8" cy="6.2" r="1.2" fill="#fff"/><circle cx="13" cy="11" r="1.2" fill="#fff"/>',
    "arcc": '<path d="M3 11a6 6 0 0 1 10 0" fill="none" stroke="#fff" stroke-width="1.2"/><circle cx="8" cy="11" r="1.2" fill="#fff"/><path d="M8 11L11.5 6.5" stroke="#fff" stroke-dasharray="1 1"/>',
    "hlline": '<path d="M3 10h10" stroke="#ffe866" stroke-width="3.5" opacity=".9"/><path d="M3 7.5v5M13 7.5v5" stroke="#fff"/>',
    "callout": '<path d="M3 3.5h10v6H8l-3 3v-3H3z" fill="none" stroke="#fff" stroke-width="1.2"/>',
    "sign": '<path d="M3 11c1.5-4 2.5-4 3 0s1.5 1 2.5-2 1.5 1 3 1" fill="none" stroke="#fff" stroke-width="1.2"/><path d="M3 13h10" stroke="#fff"/>',
    "previnvalid": '<path d="M8 4L4 8l4 4" fill="none" stroke="#fff" stroke-width="1.6"/><path d="M10 6l3 3M13 6l-3 3" stroke="#ff8a80" stroke-width="1.4"/>',
    "nextinvalid": '<path d="M8 4l4 4-4 4" fill="none" stroke="#fff" stroke-width="1.6"/><path d="M3 6l3 3M6 6L3 9" stroke="#ff8a80" stroke-width="1.4"/>',
    "prevunknown": '<path d="M8 4L4 8l4 4" fill="none" stroke="#fff" stroke-width="1.6"/><circle cx="11.5" cy="8" r="1.8" fill="#ffd54f"/>',
    "nextunknown": '<path d="M8 4l4 4-4 4" fill="none" stroke="#fff" stroke-width="1.6"/><circle cx="4.5" cy="8" r="1.8" fill="#ffd54f"/>',
    "cartadd": '<path d="M2 4h2l1.5 6h5.5l1-4H5" fill="none" stroke="#fff" stroke-width="1.1"/><circle cx="6.5" cy="12.5" r="1" fill="#fff"/><circle cx="10.5" cy="12.5" r="1" fill="#fff"/><path d="M12 1.5v4M10 3.5h4" stroke="#fff" stroke-width="1.2"/>',
    "cartremove": '<path d="M2 4h2l1.5 6h5.5l1-4H5" fill="none" stroke="#fff" stroke-width="1.1"/><circle cx="6.5" cy="12.5" r="1" fill="#fff"/><circle cx="10.5" cy="12.5" r="1" fill="#fff"/><path d="M10 3.5h4" stroke="#fff" stroke-width="1.2"/>',
    "cartall": '<path d="M2 4h2l1.5 6h5.5l1-4H5" fill="none" stroke="#fff" stroke-width="1.1"/><circle cx="6.5" cy="12.5" r="1" fill="#fff"/><circle cx="10.5" cy="12.5" r="1" fill="#fff"/><path d="M10 1.5h3.5v3.5H10z" fill="#fff"/>',
    "cartempty": '<path d="M2 4h2l1.5 6h5.5l1-4H5" fill="none" stroke="#fff" stroke-width="1.1"/><circle cx="6.5" cy="12.5" r="1" fill="#fff"/><circle cx="10.5" cy="12.5" r="1" fill="#fff"/><path d="M10.5 1.5l3 3M13.5 1.5l-3 3" stroke="#fff" stroke-width="1.1"/>',
    "cartorder": '<path d="M2 4h2l1.5 6h5.5l1-4H5" fill="none" stroke="#fff" stroke-width="1.1"/><circle cx="6.5" cy="12.5" r="1" fill="#fff"/><circle cx="10.5" cy="12.5" r="1" fill="#fff"/><path d="M10 3l1.3 1.3L14 1.5" fill="none" stroke="#fff" stroke-width="1.2"/>',
    "finish": '<path d="M8 2.5v6M5 6l3 3 3-3" fill="none" stroke="#fff" stroke-width="1.3"/><path d="M4 11.5l2 2 6-4" fill="none" stroke="#fff" stroke-width="1.3"/>',
    "areadash": '<rect x="3" y="3.5" width="10" height="9" fill="none" stroke="#fff" stroke-dasharray="2 1"/>',
    "areadefine": '<rect x="3.5" y="4" width="9" height="8" fill="none" stroke="#fff"/><rect x="2" y="2.5" width="3" height="3" fill="#fff"/><rect x="11" y="10.5" width="3" height="3" fill="#fff"/>',
    "report": '<path d="M4 2.5h6l2 2v9H4z" fill="none" stroke="#fff" stroke-width="1.1"/><path d="M8.5 7l1 2 1.5-3.5" fill="none" stroke="#fff"/><path d="M5.5 11h5" stroke="#fff"/>',
}

COMMANDS = [
    # id, family, drawing
    (57600, "file", "page"), (57601, "file", "open"), (57603, "file", "save"), (57664, "file", "help"),
    (34052, "view", "printer"), (33902, "view", "whole"), (33974, "view", "info"), (33965, "view", "ruler"),
    (34024, "view", "eye"),
    (32811, "nav", "arrow"), (33933, "nav", "hand"), (32855, "nav", "whole"), (32794, "nav", "left"),
    (32793, "nav", "right"), (32796, "nav", "rotl"), (32797, "nav", "rotr"), (32857, "nav", "plus"),
    (32858, "nav", "minus"), (32856, "nav", "closeup"), (33944, "nav", "repaint"), (32815, "nav", "zoomrect"),
    (32912, "nav", "darrow"),
    (32804, "measure", "ruler"), (32798, "measure", "poly"), (32805, "measure", "count"), (34182, "scale", "scalebar"),
    (33938, "select", "arrow"), (57642, "select", "selall"), (33941, "select", "selnone"),
    (32806, "hotspot", "circle"), (32807, "hotspot", "rect"), (33968, "hotspot", "poly"), (32810, "hotspot", "labelhs"),
    (32821, "takeoff", "ruler"), (32824, "takeoff", "rect"), (33943, "takeoff", "count"),
    (32826, "markup", "ellipse"), (33945, "markup", "circle"), (33947, "markup", "arcc"), (33946, "markup", "arc3"),
    (32822, "markup", "rect"), (32823, "markup", "tri"), (34176, "markup", "line"), (34263, "markup", "cloud"),
    (34177, "markup", "hl"), (34179, "markup", "hlline"), (34188, "markup", "darrow"), (34264, "markup", "callout"),
    (32825, "markup", "text"), (33948, "markup", "note"), (34187, "markup", "clip"), (33994, "markup", "image"),
    (34127, "auth", "shield"), (34128, "auth", "report"), (34129, "auth", "sign"), (34130, "auth", "previnvalid"),
    (34131, "auth", "prevunknown"), (34132, "auth", "nextunknown"), (34133, "auth", "nextinvalid"), (34134, "auth", "help"),
    (34065, "cart", "cartadd"), (34066, "cart", "cartremove"), (34067, "cart", "cartall"), (34068, "cart", "cartempty"),
    (34070, "cart", "cartorder"), (34207, "cart", "down"), (34195, "cart", "finish"), (34196, "cart", "hub"),
    (34206, "cart", "toggle"),
    (34000, "print", "percent"), (57608, "print", "printer"), (34154, "print", "whole"), (34056, "print", "tiles"),
    (34098, "print", "areadash"), (33998, "print", "landscape"), (33999, "print", "portrait"), (34031, "print", "areadefine"),
    (34090, "print", "darrow"),
    (34047, "scale", "ruler"), (34049, "scale", "scalelist"), (34048, "scale", "ratio"), (34051, "scale", "tape"),
    (34236, "mini", "symbols"), (34237, "mini", "swatch"), (34240, "mini", "swatch"), (34241, "mini", "width"),
    (34242, "mini", "more"), (34260, "mini", "swatch"), (34259, "mini", "width"), (34261, "mini", "swatch"),
    (34262, "mini", "more"),
]


# The help pages, in the order the resource file has always listed them.
HELP_PAGES = ["index.html", "documents.html", "navigation.html", "hub.html", "reminder.html"]


def svg(family, mark):
    colour = FAMILY[family]
    body = GLYPH[mark]  # every command has a drawing; a letter is no icon
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">'
            f'<rect x=".5" y=".5" width="15" height="15" rx="3" fill="{colour}"/>{body}</svg>\n')


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    os.makedirs(os.path.join(here, "icons"), exist_ok=True)
    for cid, family, mark in COMMANDS:
        with open(os.path.join(here, "icons", f"{cid}.svg"), "w") as f:
            f.write(svg(family, mark))
    with open(os.path.join(here, "zembrix.qrc"), "w") as f:
        f.write('<RCC>\n  <qresource prefix="/zembrix">\n')
        # The program's own pictures (drawn by hand, not by this script) come first.
        for name in ("strings.txt", "menus.txt", "accelerators.txt", "icons/zembrix.svg", "splash.svg"):
            f.write(f"    <file>{name}</file>\n")
        for cid, _, _ in sorted(COMMANDS):
            f.write(f"    <file>icons/{cid}.svg</file>\n")
        for page in HELP_PAGES:
            f.write(f"    <file>help/{page}</file>\n")
        f.write("  </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
