#!/usr/bin/env python3
"""Writes the game's icon, a bus seen from the side on a rounded tile, as SVG.

The committed packaging/busway.svg is this script's output; a test regenerates
it and compares. Usage: make_icon.py [OUT] (default: packaging/busway.svg).
"""
import pathlib
import sys

SIZE = 256


def rect(x, y, w, h, fill, r=0):
    return f'  <rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{r}" fill="{fill}"/>'


def circle(cx, cy, r, fill):
    return f'  <circle cx="{cx}" cy="{cy}" r="{r}" fill="{fill}"/>'


def icon():
    parts = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}">',
        '  <title>Busway</title>',
        '  <defs>',
        '    <linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">',
        '      <stop offset="0" stop-color="#5fb3e8"/>',
        '      <stop offset="1" stop-color="#d8effa"/>',
        '    </linearGradient>',
        '  </defs>',
        rect(8, 8, 240, 240, "url(#sky)", 44),
    ]
    # The road along the tile's rounded bottom, with its dashed middle line.
    parts.append('  <path d="M8 186 H248 V204 Q248 248 204 248 H52 Q8 248 8 204 Z" fill="#4a4f57"/>')
    for x in range(24, 240, 48):
        parts.append(rect(x, 214, 24, 5, "#f2f2f2", 2))
    # The bus body, its roof stripe and bumper.
    parts += [
        rect(30, 78, 196, 112, "#f5b324", 18),
        rect(30, 78, 196, 14, "#e0701c", 10),
        rect(30, 170, 196, 12, "#c9541a", 4),
    ]
    # Side windows and the door.
    for i in range(4):
        parts.append(rect(44 + i * 38, 100, 30, 34, "#2f5d8a", 5))
    parts += [
        rect(196, 100, 22, 64, "#2f5d8a", 5),
        rect(206, 102, 2, 60, "#f5b324"),
        rect(214, 146, 12, 10, "#fff6c2", 3),  # headlight
    ]
    # Wheels with hubs.
    for cx in (74, 182):
        parts.append(circle(cx, 188, 20, "#1d1f23"))
        parts.append(circle(cx, 188, 8, "#b9bec6"))
    parts.append('</svg>')
    return "\n".join(parts) + "\n"


def main():
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "packaging/busway.svg"
    out.write_text(icon(), encoding="utf-8")


if __name__ == "__main__":
    main()
