#!/usr/bin/env python3
"""Draws the ratios of a benchmark's tables as an SVG bar chart.

Reads the output of a benchmark (the "| workload | ours | yardstick | ratio |" tables) on
standard input and writes the chart to standard output: one group of bars per workload, one
bar per table, with the lines of the two targets (1.0 and 2.0).

    build/bench/bin/bench_zmprov | bench/support/ratio_chart.py > docs/zmprov-ratios.svg
"""
import html
import sys

BAR_HEIGHT = 9
GROUP_GAP = 8
LABEL_WIDTH = 230
PLOT_WIDTH = 460
TOP = 30
MAX_RATIO_SHOWN = 4.0
TARGET_LINES = (1.0, 2.0)
COLOURS = ("#3465a4", "#73d216", "#f57900", "#75507b", "#cc0000")


def read_tables(lines):
    """Returns [(title, [(workload, ratio)])], one entry per table."""
    tables, title, rows = [], None, None
    for line in lines:
        line = line.rstrip("\n")
        if line.startswith("| workload"):
            rows = []
            tables.append((title or "", rows))
        elif line.startswith("|") and rows is not None and not line.startswith("|-"):
            cells = [c.strip() for c in line.strip("|").split("|")]
            if len(cells) == 4 and cells[0] != "geometric mean":
                rows.append((cells[0], float(cells[3])))
        elif line and not line.startswith("|"):
            rows = None
            if "(median" in line:
                title = line.split(" (median")[0]
    return tables


def chart(tables):
    workloads = []
    for _, rows in tables:
        for name, _ in rows:
            if name not in workloads:
                workloads.append(name)
    group = BAR_HEIGHT * len(tables) + GROUP_GAP
    height = TOP + group * len(workloads) + 20 + 16 * len(tables)
    width = LABEL_WIDTH + PLOT_WIDTH + 40
    scale = PLOT_WIDTH / MAX_RATIO_SHOWN
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'font-family="sans-serif" font-size="11">',
           f'<text x="{LABEL_WIDTH}" y="14">time against the yardstick (ratio; shorter is '
           f'faster)</text>']
    for w, name in enumerate(workloads):
        y = TOP + w * group
        out.append(f'<text x="{LABEL_WIDTH - 6}" y="{y + group / 2}" text-anchor="end">'
                   f'{html.escape(name)}</text>')
        for t, (_, rows) in enumerate(tables):
            ratio = dict(rows).get(name)
            if ratio is None:
                continue
            length = min(ratio, MAX_RATIO_SHOWN) * scale
            out.append(f'<rect x="{LABEL_WIDTH}" y="{y + t * BAR_HEIGHT}" width="{length:.1f}" '
                       f'height="{BAR_HEIGHT - 1}" fill="{COLOURS[t % len(COLOURS)]}"/>')
            out.append(f'<text x="{LABEL_WIDTH + length + 3:.1f}" '
                       f'y="{y + t * BAR_HEIGHT + BAR_HEIGHT - 1}" font-size="8">{ratio:.2f}'
                       f'</text>')
    bottom = TOP + group * len(workloads)
    for target in TARGET_LINES:
        x = LABEL_WIDTH + target * scale
        out.append(f'<line x1="{x}" y1="{TOP - 4}" x2="{x}" y2="{bottom}" stroke="#555" '
                   f'stroke-dasharray="3,3"/>')
        out.append(f'<text x="{x}" y="{bottom + 12}" text-anchor="middle">{target:.1f}</text>')
    for t, (title, _) in enumerate(tables):
        y = bottom + 30 + 16 * t
        out.append(f'<rect x="{LABEL_WIDTH}" y="{y - 9}" width="10" height="10" '
                   f'fill="{COLOURS[t % len(COLOURS)]}"/>')
        out.append(f'<text x="{LABEL_WIDTH + 14}" y="{y}">{html.escape(title)}</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    sys.stdout.write(chart(read_tables(sys.stdin)))
