#!/usr/bin/env python3
"""Writes the command icon set: one 16x16 SVG per command id, all on the same tile shape.

The tile colour tells the family (file, view, navigation, measuring, selection, hotspots, takeoff, markup,
authentication, ordering, printing, scale, minibars); a glyph or a short label says the command.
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
}

COMMANDS = [
    # id, family, glyph or label
    (57600, "file", "page"), (57601, "file", "open"), (57603, "file", "save"), (57664, "file", "help"),
    (34052, "view", "printer"), (33902, "view", "whole"), (33974, "view", "info"), (33965, "view", "ruler"),
    (34024, "view", "Pv"),
    (32811, "nav", "arrow"), (33933, "nav", "hand"), (32855, "nav", "whole"), (32794, "nav", "left"),
    (32793, "nav", "right"), (32796, "nav", "rotl"), (32797, "nav", "rotr"), (32857, "nav", "plus"),
    (32858, "nav", "minus"), (32856, "nav", "1:1"), (33944, "nav", "Rp"), (32815, "nav", "plus"),
    (32912, "nav", "darrow"),
    (32804, "measure", "ruler"), (32798, "measure", "poly"), (32805, "measure", "count"), (34182, "scale", "S"),
    (33938, "select", "arrow"), (57642, "select", "All"), (33941, "select", "No"),
    (32806, "hotspot", "circle"), (32807, "hotspot", "rect"), (33968, "hotspot", "poly"), (32810, "hotspot", "Ab"),
    (32821, "takeoff", "ruler"), (32824, "takeoff", "rect"), (33943, "takeoff", "count"),
    (32826, "markup", "ellipse"), (33945, "markup", "circle"), (33947, "markup", "arc"), (33946, "markup", "arc"),
    (32822, "markup", "rect"), (32823, "markup", "tri"), (34176, "markup", "line"), (34263, "markup", "cloud"),
    (34177, "markup", "hl"), (34179, "markup", "hl"), (34188, "markup", "darrow"), (34264, "markup", "note"),
    (32825, "markup", "text"), (33948, "markup", "note"), (34187, "markup", "clip"), (33994, "markup", "image"),
    (34127, "auth", "shield"), (34128, "auth", "page"), (34129, "auth", "shield"), (34130, "auth", "left"),
    (34131, "auth", "left"), (34132, "auth", "right"), (34133, "auth", "right"), (34134, "auth", "help"),
    (34065, "cart", "cart"), (34066, "cart", "cart"), (34067, "cart", "cart"), (34068, "cart", "cart"),
    (34070, "cart", "cart"), (34207, "cart", "down"), (34195, "cart", "down"), (34196, "cart", "Hb"),
    (34206, "cart", "Tb"),
    (34000, "print", "%"), (57608, "print", "printer"), (34154, "print", "whole"), (34056, "print", "Ti"),
    (34098, "print", "rect"), (33998, "print", "L"), (33999, "print", "P"), (34031, "print", "rect"),
    (34090, "print", "darrow"),
    (34047, "scale", "ruler"), (34049, "scale", "S"), (34048, "scale", "="), (34051, "scale", "ft"),
    (34236, "mini", "#"), (34237, "mini", "swatch"), (34240, "mini", "swatch"), (34241, "mini", "W"),
    (34242, "mini", "more"), (34260, "mini", "swatch"), (34259, "mini", "W"), (34261, "mini", "swatch"),
    (34262, "mini", "more"),
]


def svg(family, mark):
    colour = FAMILY[family]
    body = GLYPH.get(mark)
    if body is None:
        size = 8 if len(mark) <= 1 else 6.5
        body = (f'<text x="8" y="11" font-family="DejaVu Sans" font-weight="bold" font-size="{size}" '
                f'text-anchor="middle" fill="#fff">{mark.replace("&", "&amp;")}</text>')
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
        for name in ("strings.txt", "menus.txt", "accelerators.txt"):
            f.write(f"    <file>{name}</file>\n")
        for cid, _, _ in sorted(COMMANDS):
            f.write(f"    <file>icons/{cid}.svg</file>\n")
        f.write("  </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
