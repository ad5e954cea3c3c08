#!/usr/bin/env python3
"""Writes the program's icon theme "norvia" (one flat SVG per icon name on a
16 px grid, inheriting hicolor), the pictures the program loads by resource
path, and the resource file that compiles them into framework_gui.

    python3 framework/gui/application/make-icon-theme.py

Run it again after adding a name below; the output is committed.
"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.join(HERE, "src")
THEME = os.path.join(SRC, "icons", "norvia")

BLUE, GREEN, ORANGE, RED = "#2a6fbb", "#3a9a4a", "#e08a1e", "#c8372d"
GREY, DARK, YELLOW, WHITE, SKY = "#7a828e", "#3b4250", "#f2c230", "#ffffff", "#9cc8ee"


def rect(x, y, w, h, fill, stroke=None, r=0, sw=1):
    s = f' stroke="{stroke}" stroke-width="{sw}"' if stroke else ""
    return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{r}" fill="{fill}"{s}/>'


def path(d, fill="none", stroke=DARK, sw=1.5, cap="round"):
    s = f' stroke="{stroke}" stroke-width="{sw}" stroke-linecap="{cap}" stroke-linejoin="round"' if stroke else ""
    return f'<path d="{d}" fill="{fill}"{s}/>'


def circle(cx, cy, r, fill, stroke=None, sw=1.5):
    s = f' stroke="{stroke}" stroke-width="{sw}"' if stroke else ""
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{fill}"{s}/>'


def text(x, y, t, size=9, fill=DARK, weight="bold"):
    return (f'<text x="{x}" y="{y}" font-family="DejaVu Sans, sans-serif" font-size="{size}" '
            f'font-weight="{weight}" fill="{fill}" text-anchor="middle">{t}</text>')


# Pieces the pictures share.
def page(color=WHITE):
    return path("M3.5 1.5h6l3 3v10h-9z", color, DARK, 1) + path("M9.5 1.5v3h3", "none", DARK, 1)


def folder(color=YELLOW):
    return path("M1.5 3.5h5l1.5 1.5h6.5v8.5h-13z", color, DARK, 1)


def window(x=1.5, y=2.5, w=13, h=11, title=BLUE):
    return rect(x, y, w, h, WHITE, DARK, 0.5, 1) + rect(x, y, w, 2.5, title)


def database(x=8, color=BLUE):
    return (path(f"M{x-5} 4v8c0 1.4 10 1.4 10 0v-8", color, DARK, 1)
            + f'<ellipse cx="{x}" cy="4" rx="5" ry="1.8" fill="{SKY}" stroke="{DARK}" stroke-width="1"/>')


def magnifier(inner=""):
    return circle(6.5, 6.5, 4.5, WHITE, DARK) + path("M10 10l4.5 4.5", "none", DARK, 2.2) + inner


def badge(kind, color):
    """A small sign in the lower right corner: plus, minus, cross, arrow."""
    base = circle(12, 12, 3.6, color, WHITE, 1)
    marks = {
        "plus": "M10 12h4M12 10v4",
        "minus": "M10 12h4",
        "cross": "M10.5 10.5l3 3M13.5 10.5l-3 3",
        "arrow": "M10 12h4M12.5 10.5l1.5 1.5-1.5 1.5",
        "refresh": "M13.5 11a1.8 1.8 0 1 0 0 2",
    }
    return base + path(marks[kind], "none", WHITE, 1.3)


def map_sheet():
    return (path("M1.5 3.5l4-1.5 5 1.5 4-1.5v10.5l-4 1.5-5-1.5-4 1.5z", "#d9efd0", DARK, 1)
            + path("M5.5 2v10.5M10.5 3.5v10.5", "none", DARK, 0.8)
            + path("M2.5 9c2-2 4 1 6-1s3-1 5-3", "none", BLUE, 1.2))


def grid():
    return (rect(1.5, 2.5, 13, 11, WHITE, DARK, 0.5, 1) + rect(1.5, 2.5, 13, 3, SKY)
            + path("M1.5 5.5h13M1.5 8.5h13M1.5 11h13M6 2.5v11M10.5 2.5v11", "none", DARK, 0.8))


def report():
    return page() + path("M5.5 7h5M5.5 9h5M5.5 11h3", "none", GREY, 1.2)


def legend():
    return (rect(1.5, 1.5, 13, 13, WHITE, DARK, 0.5, 1) + rect(3, 3.5, 3, 2, RED) + rect(3, 7, 3, 2, GREEN)
            + rect(3, 10.5, 3, 2, BLUE) + path("M8 4.5h5M8 8h5M8 11.5h5", "none", GREY, 1.2))


def layers():
    return (path("M8 9.5l6.5-3-6.5-3-6.5 3z", SKY, DARK, 1)
            + path("M1.5 9.5l6.5 3 6.5-3", "none", DARK, 1.2) + path("M1.5 12l6.5 3 6.5-3", "none", DARK, 1.2))


def hand():
    return path("M5 14.5c-1.5-1.5-3-3.5-3.5-5l1.5-.7 1.8 1.7v-7a1 1 0 0 1 2 0v4.5-6a1 1 0 0 1 2 0v6-5a1 1 0 0 1 2 0"
                "v5.5-4a1 1 0 0 1 2 0v6.5c0 2-1 3.5-2 4.5z", "#fbe3c8", DARK, 1)


def cursor():
    return path("M3.5 1.5v11l3-2.5 2 4.5 2-1-2-4.5h4z", WHITE, DARK, 1)


def grid_small():
    return rect(4, 9, 8, 5.5, WHITE, DARK, 0, 0.6) + path("M4 11.5h8M8 9v5.5", "none", DARK, 0.6)


def pencil(color=ORANGE):
    return path("M10.5 2.5l3 3-7.5 7.5-3.5.5.5-3.5z", color, DARK, 1) + path("M9 4l3 3", "none", DARK, 1)


def globe():
    return (circle(8, 8, 6.2, SKY, DARK, 1)
            + path("M1.8 8h12.4M8 1.8c-3 3-3 9.4 0 12.4M8 1.8c3 3 3 9.4 0 12.4", "none", DARK, 0.9))


def panel_window(side="left"):
    x = 1.5 if side == "left" else 10
    return window() + rect(x, 5, 4.5, 8.5, SKY)


def bell():
    return (path("M4 11.5v-4a4 4 0 0 1 8 0v4l1.5 1.5h-11z", YELLOW, DARK, 1)
            + path("M6.5 14.2a1.6 1.6 0 0 0 3 0", "none", DARK, 1.2))


def camera():
    return (rect(1.5, 5, 13, 8.5, GREY, DARK, 1, 1) + rect(5, 3, 5, 2.5, GREY, DARK, 0.5, 1)
            + circle(8, 9.2, 2.6, SKY, WHITE, 1.2))


def pin(color=RED):
    return path("M8 15s-4.5-5-4.5-8a4.5 4.5 0 0 1 9 0c0 3-4.5 8-4.5 8z", color, DARK, 1) + circle(8, 7, 1.6, WHITE)


def picture():
    return (rect(1.5, 2.5, 13, 11, SKY, DARK, 0.5, 1) + path("M1.5 13.5l4.5-6 3 4 2-2.5 3.5 4.5z", GREEN, None)
            + circle(11, 5.5, 1.5, YELLOW))


def centroid(color):
    return (path("M2 11l3-8h7l2 6-5 5z", "#d9efd0", DARK, 1) + path("M8 5v6M5 8h6", "none", color, 1.2)
            + circle(8, 8, 1.5, color))


# name -> picture body (16 x 16).
ICONS = {
    # Documents and files.
    "create": page() + badge("plus", GREEN),
    "open": folder() + path("M3 13.5l2-6h10l-2 6z", "#f7d96a", DARK, 1),
    "folder_table": folder() + rect(6, 7, 6, 5, WHITE, DARK, 0, 0.8) + path("M6 9h6M9 7v5", "none", DARK, 0.7),
    "save_workspace": (rect(1.5, 1.5, 13, 13, BLUE, DARK, 1, 1) + rect(4, 1.5, 8, 5, WHITE)
                       + rect(4, 9, 8, 5.5, SKY)),
    "save_as": rect(1.5, 1.5, 11, 11, BLUE, DARK, 1, 1) + rect(3.5, 1.5, 6, 4, WHITE) + pencil(),
    "exit": (path("M9.5 2.5h-7v11h7", "none", DARK, 1.5) + path("M6 8h8.5M12 5.5l2.5 2.5-2.5 2.5", "none", RED, 1.6)),
    "table_close": grid() + badge("cross", RED),
    "closeAllDataObjects": grid() + rect(3.5, 0.5, 11, 3, GREY) + badge("cross", RED),
    "open_data_object": grid() + badge("arrow", GREEN),
    "export_file": page() + path("M6 10h7M10.5 7.5l2.5 2.5-2.5 2.5", "none", GREEN, 1.6),
    "export_to_db": database(6) + path("M9 12h6M13 10l2 2-2 2", "none", GREEN, 1.6),
    "refresh_db": database(6) + badge("refresh", GREEN),
    "turn_on_db": database(6) + badge("plus", GREEN),
    "turn_off_db": database(6) + badge("cross", RED),
    "open_database": database(6) + badge("arrow", BLUE),
    "folder_image": folder() + rect(6, 7, 7, 5, SKY, DARK, 0, 0.8) + path("M6 12l2.5-3 2 2 2.5-2v3z", GREEN, None),
    "images": picture(),
    "character": rect(1.5, 1.5, 13, 13, WHITE, DARK, 1, 1) + text(8, 12.5, "Ω", 11),
    # Editing and queries.
    "edit_layer": map_sheet() + pencil(),
    "undo": path("M5 4.5L2 7.5l3 3", "none", BLUE, 1.6) + path("M2.5 7.5h7a4 4 0 0 1 0 8h-2", "none", BLUE, 1.6),
    "redo": path("M11 4.5l3 3-3 3", "none", BLUE, 1.6) + path("M13.5 7.5h-7a4 4 0 0 0 0 8h2", "none", BLUE, 1.6),
    "delete": path("M3.5 4.5h9l-1 10h-7z", WHITE, DARK, 1) + path("M2 4.5h12M6 2.5h4", "none", DARK, 1.3)
              + path("M6.5 7v5M9.5 7v5", "none", RED, 1.2),
    "save_table": rect(1.5, 1.5, 13, 13, BLUE, DARK, 1, 1) + rect(4, 1.5, 8, 5, WHITE) + grid_small(),
    "restore_table": grid() + badge("refresh", ORANGE),
    "object_properties": (rect(1.5, 1.5, 13, 13, WHITE, DARK, 1, 1) + rect(3.5, 4, 4, 3, SKY, DARK, 0, 0.8)
                          + path("M9 5.5h4M3.5 9.5h9M3.5 12h9", "none", DARK, 1)),
    "sqlQuery": database(6) + text(11.5, 15, "SQL", 5.5, RED),
    # Windows.
    "newMap": map_sheet() + badge("plus", GREEN),
    "newTable": grid() + badge("plus", GREEN),
    "newReport": report() + badge("plus", GREEN),
    "map": map_sheet(),
    "table": grid(),
    "report": report(),
    "legend": legend(),
    "tile": (rect(1.5, 1.5, 6, 6, SKY, DARK, 0.5, 1) + rect(8.5, 1.5, 6, 6, SKY, DARK, 0.5, 1)
             + rect(1.5, 8.5, 6, 6, SKY, DARK, 0.5, 1) + rect(8.5, 8.5, 6, 6, SKY, DARK, 0.5, 1)),
    "cascade": window(1.5, 1.5, 9, 7) + window(3.5, 4, 9, 7) + window(5.5, 6.5, 9, 7),
    "closeCurrent": window() + path("M5.5 7l5 5M10.5 7l-5 5", "none", RED, 1.6),
    "closeAll": window(1, 1, 11, 9, GREY) + window(4, 5, 11, 9) + path("M7.5 9.5l4 3M11.5 9.5l-4 3", "none", RED, 1.5),
    "showAs": window(1.5, 1.5, 10, 8) + window(4.5, 5.5, 10, 8),
    "panels": panel_window("left"),
    "toolbar": window() + rect(1.5, 5, 13, 2.5, SKY) + path("M3 6.2h1.5M6 6.2h1.5M9 6.2h1.5", "none", DARK, 1.2),
    "layers_map": layers(),
    "OpenReportTemplate": report() + badge("arrow", BLUE),
    "save_report_template": report() + badge("plus", BLUE),
    "pie_colors": (circle(8, 8, 6.2, BLUE, DARK, 1) + path("M8 8V1.8A6.2 6.2 0 0 1 14.2 8z", YELLOW, DARK, 1)
                   + path("M8 8h6.2A6.2 6.2 0 0 1 5 13.4z", RED, DARK, 1)),
    "searchInTable": grid() + circle(10.5, 10.5, 3, WHITE, DARK, 1.3) + path("M12.7 12.7l2 2", "none", DARK, 1.8),
    "transform_raster": picture() + path("M2 2l3 0M2 2l0 3M14 14l-3 0M14 14l0-3", "none", RED, 1.4),
    "notifications": bell(),
    "recent_files": page() + circle(11.5, 11.5, 3.5, WHITE, DARK, 1) + path("M11.5 9.8v1.9l1.2 .9", "none", DARK, 1),
    "export_window": window() + path("M6 9.5h7M10.5 7l2.5 2.5-2.5 2.5", "none", GREEN, 1.6),
    "database": database(),
    "open_tile": folder() + rect(6, 7, 3, 3, SKY, DARK, 0, 0.7) + rect(9, 7, 3, 3, SKY, DARK, 0, 0.7)
                 + rect(6, 10, 3, 3, SKY, DARK, 0, 0.7) + rect(9, 10, 3, 3, SKY, DARK, 0, 0.7),
    "switch_to_ribbon": window() + rect(1.5, 5, 13, 3.5, SKY) + path("M3 6.7h3M7 6.7h3M11 6.7h2", "none", DARK, 1.2),
    "pointsByExif": camera() + pin(),
    # Map tools.
    "zoom_in": magnifier(path("M4.5 6.5h4M6.5 4.5v4", "none", DARK, 1.4)),
    "zoom_out": magnifier(path("M4.5 6.5h4", "none", DARK, 1.4)),
    "zoom_extend": (rect(4.5, 4.5, 7, 7, SKY) + path("M1.5 5V1.5H5M11 1.5h3.5V5M14.5 11v3.5H11M5 14.5H1.5V11",
                                                        "none", DARK, 1.6)),
    "previous_view": magnifier() + path("M4 6.5h5M6 4.5l-2 2 2 2", "none", BLUE, 1.3),
    "pan": hand(),
    "select": cursor(),
    "select_in_rect": (rect(1.5, 1.5, 10, 10, SKY) + path("M1.5 6.5v-5h10v5M1.5 8.5v3h4", "none", BLUE, 1.6)
                       + path("M7.5 6.5v8l2-1.8 1.4 3 1.4-.7-1.4-3h3z", WHITE, DARK, 1.2)),
    "unselect_all": cursor() + badge("cross", RED),
    "select_in_polygon": (path("M1.5 9l2-7.5 8 2.5-1 6z", SKY, BLUE, 1.4)
                          + path("M7.5 6.5v8l2-1.8 1.4 3 1.4-.7-1.4-3h3z", WHITE, DARK, 1.2)),
    "select_in_radius": (circle(6.5, 6.5, 5, SKY, BLUE, 1.4) + circle(6.5, 6.5, 1, BLUE)
                         + path("M6.5 6.5h5", "none", BLUE, 1) + path("M9 8v6.5l1.8-1.5 1.2 2.5 1.2-.6-1.2-2.5h2.5z",
                                                                       WHITE, DARK, 1.1)),
    "select_all": rect(1.5, 1.5, 13, 13, SKY, BLUE, 0.5, 1.4) + cursor(),
    "invert_selection": (rect(1.5, 1.5, 13, 13, WHITE, BLUE, 0.5, 1.4) + path("M2 2h12l-12 12z", SKY, None)
                         + badge("refresh", ORANGE)),
    "show_selection": rect(4.5, 4.5, 7, 7, SKY, BLUE, 0, 1.2) + path("M8 1v3M8 12v3M1 8h3M12 8h3", "none", DARK, 1.4),
    "closer_selection": magnifier(rect(4.5, 4.5, 4, 4, SKY, BLUE, 0, 1)),
    "info_with_cursor": circle(8, 8, 6.5, BLUE, DARK, 1) + rect(7, 6.8, 2, 5.5, WHITE) + circle(8, 4.5, 1.2, WHITE),
    # Drawing and styles.
    "rectangle": rect(2, 3.5, 12, 9, SKY, DARK, 0, 1.3),
    "draw_rounded_rect": rect(2, 3.5, 12, 9, SKY, DARK, 3, 1.3),
    "draw_ellipse": f'<ellipse cx="8" cy="8" rx="6.5" ry="4.5" fill="{SKY}" stroke="{DARK}" stroke-width="1.3"/>',
    "curve": path("M2 13.5A10 10 0 0 1 13.5 2", "none", DARK, 1.6) + circle(2, 13.5, 1.3, ORANGE, None)
             + circle(13.5, 2, 1.3, ORANGE, None),
    "text": text(8, 13.5, "T", 14, DARK),
    "style_edit": pencil() + rect(1.5, 12.5, 5, 2, RED),
    "style_line_edit": path("M1.5 12c3-6 6 2 13-8", "none", BLUE, 2.2) + pencil(),
    "style_polygon_edit": path("M1.5 13l2-10 8 2 1 8z", GREEN, DARK, 1) + pencil(),
    "style_point_edit": path("M5 1.5l1.3 2.8 3 .3-2.3 2 .7 3-2.7-1.6-2.7 1.6.7-3-2.3-2 3-.3z", YELLOW, DARK, 0.8)
                        + pencil(),
    "style_text_edit": text(6, 11, "A", 11, DARK) + pencil(),
    "native_centroid": centroid(BLUE),
    "pole_centroid": centroid(RED),
    "orvex_edit": globe() + pencil(),
    # Docks, named after the dock they show.
    "activeToolDock": panel_window("right") + path("M11 7l2 2M11 9l2-2", "none", DARK, 1),
    "tableNodeDock": panel_window("left") + path("M3 6.5h2M4 6.5v5.5h1.5M4 9h1.5", "none", DARK, 1),
    "consoleDock": rect(1.5, 2.5, 13, 11, DARK, DARK, 1, 1) + path("M4 6l2.5 2L4 10M8 10.5h4", "none", WHITE, 1.3),
    "informationDock": panel_window("right") + rect(11.7, 8, 1, 4, DARK) + circle(12.2, 6.5, 0.8, DARK),
    "notificationDock": panel_window("right") + path("M11 11v-2a1.2 1.2 0 0 1 2.4 0v2z", YELLOW, DARK, 0.8),
    "layerDock": panel_window("left") + path("M2.5 7.5h3M2.5 9.5h3M2.5 11.5h3", "none", DARK, 1),
    "findSubWindowDock": (window(1.5, 1.5, 10, 8) + circle(10.5, 10.5, 3, WHITE, DARK, 1.3)
                          + path("M12.7 12.7l2 2", "none", DARK, 1.8)),
    # Web services and list arrows.
    "open_wms": globe() + badge("arrow", GREEN),
    "open_rest": globe() + badge("plus", ORANGE),
    "arrow_right": path("M3 8h9M9 4.5l3.5 3.5-3.5 3.5", "none", BLUE, 1.8),
    "arrow_left": path("M13 8H4M7 4.5L3.5 8 7 11.5", "none", BLUE, 1.8),
    "arrow_up": path("M8 13V4M4.5 7L8 3.5 11.5 7", "none", BLUE, 1.8),
    "arrow_down": path("M8 3v9M4.5 9L8 12.5 11.5 9", "none", BLUE, 1.8),
    # Styles of new and selected objects, labels of features.
    "style_line": path("M1.5 11.5l4-5 3 3 4-6", "none", BLUE, 2) + pencil(),
    "style_polygon": path("M1.5 12.5l2-9 7 1.5 1 5.5z", GREEN, DARK, 1) + pencil(),
    "style_symbol": path("M6 1.5l1.4 3 3.3.4-2.4 2.3.6 3.3L6 9l-2.9 1.5.6-3.3-2.4-2.3 3.3-.4z", RED, DARK, 0.7) + pencil(),
    "label_feature": (path("M2 13.5l3-3", "none", DARK, 1.2) + rect(5, 3, 9.5, 7, YELLOW, DARK, 1, 1)
                      + text(6.3, 9, "Ab", 6.5, DARK)),
    "clear_labels": (rect(1.5, 3, 9.5, 7, YELLOW, DARK, 1, 1) + text(2.8, 9, "Ab", 6.5, DARK)
                     + path("M9.5 9.5l5 5M14.5 9.5l-5 5", "none", RED, 1.8)),
    # Window export, printing and report items.
    "export_raster": picture() + path("M9 12.5h5M12 10.5l2 2-2 2", "none", GREEN, 1.4),
    "export_geopdf": page() + text(2.5, 11.5, "PDF", 5.5, RED),
    "print_report": (rect(4, 1.5, 8, 5, WHITE, DARK, 0, 1) + rect(1.5, 6, 13, 6, "#c8c8c8", DARK, 1, 1)
                     + rect(4, 10, 8, 4.5, WHITE, DARK, 0, 1)),
    "print_preview_report": (rect(4, 1.5, 8, 5, WHITE, DARK, 0, 1) + rect(1.5, 6, 13, 6, "#c8c8c8", DARK, 1, 1)
                             + circle(10, 11, 2.5, WHITE, DARK, 1.2) + path("M11.8 12.8l2 2", "none", DARK, 1.6)),
    "add_map_to_report": report() + rect(7, 7, 7, 6, "#d9efd0", DARK, 0, 0.8),
    "add_text_to_report": report() + text(7.5, 14, "T", 8, BLUE),
    "add_picture_to_report": report() + rect(7, 8, 7, 6, YELLOW, DARK, 0, 0.8) + path("M7.5 13.5l2.5-3 2 2 1.5-1.5", "none", GREEN, 0.9),
    "set_scale_100_report": report() + text(4, 13, "1:1", 5.5, BLUE),
    "duplicate_report": rect(4.5, 1.5, 10, 10, WHITE, DARK, 0, 1) + rect(1.5, 4.5, 10, 10, WHITE, DARK, 0, 1),
    "hotlink": (path("M6.5 9.5l3-3", "none", BLUE, 1.6) + path("M7 5l1.5-1.5a2.5 2.5 0 0 1 3.5 3.5L10.5 8.5", "none", BLUE, 1.6)
                + path("M9 11l-1.5 1.5a2.5 2.5 0 0 1-3.5-3.5L5.5 7.5", "none", BLUE, 1.6)),
    # Digitizing, node editing, clipboard and geometry operations.
    "draw_point": circle(8, 8, 3, RED, DARK, 1),
    "draw_line": path("M2.5 13.5l11-11", "none", DARK, 1.6) + circle(2.5, 13.5, 1.5, ORANGE) + circle(13.5, 2.5, 1.5, ORANGE),
    "draw_polyline": (path("M1.5 13l4-8 4 6 5-9", "none", DARK, 1.6) + circle(1.5, 13, 1.3, ORANGE)
                      + circle(5.5, 5, 1.3, ORANGE) + circle(9.5, 11, 1.3, ORANGE) + circle(14.5, 2, 1.3, ORANGE)),
    "draw_polygon": (path("M2 12l2-9 9 2-1 8z", SKY, DARK, 1.3) + circle(2, 12, 1.3, ORANGE) + circle(4, 3, 1.3, ORANGE)
                     + circle(13, 5, 1.3, ORANGE) + circle(12, 13, 1.3, ORANGE)),
    "copy": rect(1.5, 1.5, 8.5, 10, WHITE, DARK, 0.5, 1) + rect(6, 4.5, 8.5, 10, WHITE, DARK, 0.5, 1),
    "cut": (circle(4.5, 12, 2.2, "none", DARK, 1.3) + circle(11.5, 12, 2.2, "none", DARK, 1.3)
            + path("M5.8 10.2L12 1.5M10.2 10.2L4 1.5", "none", DARK, 1.3)),
    "paste": (rect(2, 2.5, 10, 12, YELLOW, DARK, 1, 1) + rect(4.5, 1.5, 5, 2.5, WHITE, DARK, 0.5, 0.8)
              + rect(7, 6.5, 7.5, 8, WHITE, DARK, 0.5, 1)),
    "buffer_zone": (rect(1.5, 1.5, 13, 13, SKY, BLUE, 4, 1.2) + path("M5 11l2-6 4 2z", GREEN, DARK, 1)),
    "set_target": circle(8, 8, 6.5, WHITE, RED, 1.4) + circle(8, 8, 3.5, WHITE, RED, 1.4) + circle(8, 8, 1, RED),
    "clear_target": circle(8, 8, 6.5, WHITE, RED, 1.4) + circle(8, 8, 1, RED) + badge("cross", DARK),
    "erase_inner_target": (rect(1.5, 3, 13, 10, GREEN, DARK, 0, 1) + rect(5, 5.5, 6, 5, WHITE, RED, 0, 1)),
    "erase_outer_target": (rect(1.5, 3, 13, 10, WHITE, RED, 0, 1) + rect(5, 5.5, 6, 5, GREEN, DARK, 0, 1)),
    "select_in_area": (path("M1.5 13l2-11 10 2-1 9z", SKY, BLUE, 1.4) + circle(6, 8, 1.4, RED) + circle(10, 6, 1.4, RED)),
    "table_find_selection": (grid() + rect(2, 7, 12, 2.5, SKY, BLUE, 0, 0.8)
                             + path("M12 10v5M10 13l2 2 2-2", "none", DARK, 1.2)),
    "ruler": (path("M1 11l10-10 4 4-10 10z", YELLOW, DARK, 1)
              + path("M3.5 8.5l1.5 1.5M5.5 6.5l1 1M7.5 4.5l1.5 1.5M9.5 2.5l1 1", "none", DARK, 0.9)),
    "preferences": (circle(8, 8, 5, "#c8ccd2", DARK, 1.2) + circle(8, 8, 2, WHITE, DARK, 1)
                    + path("M8 1v2.5M8 12.5V15M1 8h2.5M12.5 8H15M3 3l1.8 1.8M11.2 11.2L13 13M3 13l1.8-1.8M11.2 4.8L13 3",
                           "none", DARK, 1.6)),
    "manage_plugins": (path("M2 6h3a2 2 0 1 1 4 0h3v3a2 2 0 1 1 0 4v2H2z", GREEN, DARK, 1)),
    "add_node": (path("M1.5 12l6-9 7 7", "none", DARK, 1.5) + rect(5.5, 1, 4, 4, ORANGE, DARK, 0, 1)
                 + badge("plus", GREEN)),
    "show_log": page() + path("M4.5 6h7M4.5 8.5h7M4.5 11h5", "none", DARK, 1),
    "paste_attributes": (rect(2, 2.5, 10, 12, YELLOW, DARK, 1, 1) + rect(6, 6.5, 8.5, 8, WHITE, DARK, 0.5, 1)
                         + path("M7.5 9h5.5M7.5 11.5h5.5", "none", BLUE, 1)),
    "insert_row": grid() + badge("plus", GREEN),
    "remove_row": grid() + badge("cross", RED),
    "simplify_geometry": (path("M1.5 12l2-4 2 3 2-6 2 4 2-5 3 7", "none", "#a0a0a0", 1)
                          + path("M1.5 12l6-7 7 7", "none", BLUE, 1.6)),
    "remove_self_intersection": path("M2 3l12 10H2l12-10z", SKY, DARK, 1.2) + badge("refresh", GREEN),
    "convert_to_polygon": path("M2 12l3-9 9 3-2 7z", SKY, DARK, 1.3),
    "convert_to_polyline": path("M2 12l3-9 9 3-2 7", "none", DARK, 1.6),
    "clear_cosmetic": layers() + badge("cross", RED),
    "tms_services": globe() + rect(8, 8, 3.5, 3.5, SKY, DARK, 0, 0.7) + rect(11.5, 8, 3.5, 3.5, SKY, DARK, 0, 0.7)
                    + rect(8, 11.5, 3.5, 3.5, SKY, DARK, 0, 0.7) + rect(11.5, 11.5, 3.5, 3.5, SKY, DARK, 0, 0.7),
    "layer_settings": layers() + badge("plus", BLUE),
    "column_update": grid() + rect(6, 2.5, 4.5, 11, YELLOW, DARK, 0, 0.8) + badge("arrow", BLUE),
    "create_point_objects": grid() + circle(12, 12, 3, RED, DARK, 1),
    "shape_geometry": (path("M2 13l1-10 10 1 1 9z", SKY, DARK, 1.2) + path("M9 1.5c-3 3-3 8 0 12", "none", RED, 1.6)),
    "snap_geometries": (path("M1.5 13l5-5 0-6", "none", DARK, 1.4) + path("M14.5 13l-5-5 0-6", "none", BLUE, 1.4)
                        + circle(8, 8, 2, ORANGE, DARK, 1)),
    "toggle_topology": (path("M1.5 3l6.5 5-6.5 5z", SKY, DARK, 1.1) + path("M14.5 3l-6.5 5 6.5 5z", GREEN, DARK, 1.1)
                        + circle(8, 8, 1.6, ORANGE, DARK, 1)),
    "generalize_geometries": (path("M1.5 12l2-4 2 3 2-6 2 4 2-5 3 7", "none", "#a0a0a0", 1)
                              + path("M1.5 12l4-5 3 1 6 4", "none", GREEN, 1.6)),
    "small_elements_remove": (rect(1.5, 3, 9, 9, SKY, DARK, 0, 1) + rect(11, 3, 3, 3, SKY, DARK, 0, 0.8)
                              + badge("cross", RED)),
    "nodes_in_intersection": (path("M1.5 2.5l13 11M1.5 13.5l13-11", "none", DARK, 1.3) + rect(6, 6, 4, 4, ORANGE, DARK, 0, 1)),
    "offset_object": (rect(1.5, 6.5, 7, 7, "none", "#a0a0a0", 0, 1) + rect(6, 2, 7, 7, SKY, DARK, 0, 1)
                      + path("M5 10l4-4", "none", RED, 1.4)),
    "rotate_object": (rect(4, 4, 8, 8, SKY, DARK, 0, 1) + path("M13.5 4.5a7 7 0 0 0-9-3", "none", RED, 1.4)
                      + path("M4.5 0.5l0 2 2 0", "none", RED, 1.2)),
    "split_target": (rect(1.5, 3, 13, 10, GREEN, DARK, 0, 1) + rect(6.5, 1.5, 3, 13, WHITE, RED, 0, 1)),
    "polyline_split_target": (rect(1.5, 3, 13, 10, GREEN, DARK, 0, 1) + path("M8 1.5l-2 6 3 1-1 6", "none", RED, 1.6)),
    "help": circle(8, 8, 6.5, BLUE, DARK, 1) + text(8, 12, "?", 10, WHITE),
    "open_wmts": globe() + badge("arrow", BLUE),
    # Report layout and legend window commands.
    "report_table": report() + rect(6, 7, 8, 7, WHITE, DARK, 0, 0.8) + path("M6 9.5h8M6 12h8M10 7v7", "none", DARK, 0.6),
    "add_scale_bar": report() + rect(5, 10, 4.5, 2.5, DARK) + rect(9.5, 10, 4.5, 2.5, WHITE, DARK, 0, 0.8),
    "report_properties": report() + badge("plus", BLUE),
    "report_element": rect(3, 3, 10, 10, SKY, BLUE, 0, 1.2) + path("M5 6h6M5 8.5h6M5 11h4", "none", DARK, 0.9),
    "show_element_size": rect(3, 5, 10, 8, "none", DARK, 0, 1) + path("M3 2.5h10M3 1.5v2M13 1.5v2", "none", BLUE, 0.9),
    "calc_element_size": (rect(2, 2, 12, 12, "none", DARK, 0, 0.8) + rect(4, 4, 6, 5, SKY, BLUE, 0, 1)
                          + path("M11 11l3 3M14 11v3h-3", "none", DARK, 1)),
    "draw_guideline": path("M8 1v14", "none", BLUE, 1.4) + path("M2 4h4M10 4h4", "none", "#a0a0a0", 1),
    "clear_guidelines": path("M5 1v14M11 1v14", "none", BLUE, 1.2) + badge("cross", RED),
    "show_mesh_align": path("M1 4h14M1 8h14M1 12h14M4 1v14M8 1v14M12 1v14", "none", "#8090c0", 0.7),
    "snap_to_mesh_align": (path("M1 4h14M1 8h14M1 12h14M4 1v14M8 1v14M12 1v14", "none", "#8090c0", 0.7)
                           + rect(4, 4, 4, 4, ORANGE, DARK, 0, 0.8)),
    "snap_to_guidelines": path("M6 1v14", "none", BLUE, 1.4) + rect(6, 5, 7, 6, ORANGE, DARK, 0, 0.8),
    "align_left_guideline": path("M2 1v14", "none", BLUE, 1.4) + rect(2, 3, 9, 4, SKY, DARK, 0, 0.8) + rect(2, 9, 12, 4, SKY, DARK, 0, 0.8),
    "align_right_guideline": path("M14 1v14", "none", BLUE, 1.4) + rect(5, 3, 9, 4, SKY, DARK, 0, 0.8) + rect(2, 9, 12, 4, SKY, DARK, 0, 0.8),
    "align_top_guideline": path("M1 2h14", "none", BLUE, 1.4) + rect(3, 2, 4, 9, SKY, DARK, 0, 0.8) + rect(9, 2, 4, 12, SKY, DARK, 0, 0.8),
    "align_bottom_guideline": path("M1 14h14", "none", BLUE, 1.4) + rect(3, 5, 4, 9, SKY, DARK, 0, 0.8) + rect(9, 2, 4, 12, SKY, DARK, 0, 0.8),
    "align_center_h_guideline": path("M8 1v14", "none", BLUE, 1.4) + rect(4, 3, 8, 4, SKY, DARK, 0, 0.8) + rect(2, 9, 12, 4, SKY, DARK, 0, 0.8),
    "align_center_v_guideline": path("M1 8h14", "none", BLUE, 1.4) + rect(3, 4, 4, 8, SKY, DARK, 0, 0.8) + rect(9, 2, 4, 12, SKY, DARK, 0, 0.8),
    "distribute_horizontally": rect(1, 4, 3, 8, SKY, DARK, 0, 0.8) + rect(6.5, 4, 3, 8, SKY, DARK, 0, 0.8) + rect(12, 4, 3, 8, SKY, DARK, 0, 0.8),
    "distribute_vertically": rect(4, 1, 8, 3, SKY, DARK, 0, 0.8) + rect(4, 6.5, 8, 3, SKY, DARK, 0, 0.8) + rect(4, 12, 8, 3, SKY, DARK, 0, 0.8),
    "bring_to_front_report": rect(1.5, 1.5, 8, 8, WHITE, DARK, 0, 0.8) + rect(6.5, 6.5, 8, 8, BLUE, DARK, 0, 0.8),
    "send_to_back_report": rect(6.5, 6.5, 8, 8, BLUE, DARK, 0, 0.8) + rect(1.5, 1.5, 8, 8, WHITE, DARK, 0, 0.8),
    "move_forward_report": rect(1.5, 1.5, 8, 8, WHITE, DARK, 0, 0.8) + rect(6.5, 6.5, 8, 8, SKY, DARK, 0, 0.8),
    "move_backward_report": rect(6.5, 6.5, 8, 8, SKY, DARK, 0, 0.8) + rect(1.5, 1.5, 8, 8, WHITE, DARK, 0, 0.8),
    "group_items": rect(1, 1, 14, 14, "none", BLUE, 1, 1) + rect(3, 3, 5, 5, SKY, DARK, 0, 0.8) + rect(8, 8, 5, 5, SKY, DARK, 0, 0.8),
    "ungroup_items": rect(2, 2, 5, 5, SKY, DARK, 0, 0.8) + rect(9, 9, 5, 5, SKY, DARK, 0, 0.8),
    "activate_element": report() + rect(6, 6, 8, 8, "#d9efd0", GREEN, 0, 1.2),
    "show_all_map_report_item": report() + rect(6, 6, 8, 8, "#d9efd0", DARK, 0, 0.8) + path("M7 7l6 6M13 7l-6 6", "none", BLUE, 0.8),
    "refresh_report": report() + badge("refresh", GREEN),
    "fit_report_pages": rect(1.5, 1.5, 6, 8, WHITE, DARK, 0, 1) + rect(8.5, 1.5, 6, 8, WHITE, DARK, 0, 1) + path("M3 13h10", "none", BLUE, 1.4),
    "fill_contents_on_report": page() + rect(4, 4, 8, 9, SKY, BLUE, 0, 1),
    "show_all_entity_report": rect(1.5, 3, 6, 8, WHITE, DARK, 0, 1) + rect(8.5, 3, 6, 8, WHITE, DARK, 0, 1) + badge("plus", GREEN),
    "legend_add_layers": legend() + badge("plus", GREEN),
    "legend_align": legend() + path("M2 15h12", "none", BLUE, 1.4),
    "legend_item_properties": legend() + badge("plus", BLUE),
    "legend_set_scale_100": legend() + text(4, 13, "1:1", 5.5, BLUE),
}


def svg(body):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">'
            f'{body}</svg>\n')


INDEX = """[Icon Theme]
Name=Norvia
Comment=Icons of Norvia.GIS
Inherits=hicolor
Directories=scalable/actions

[scalable/actions]
Size=16
MinSize=8
MaxSize=256
Type=Scalable
"""

# Pictures loaded by resource path: path below :/icons -> (icon name, size).
PICTURES = {
    "share/32px/logo.png": ("logo", 32),
    "share/16px/save_as.png": ("save_as", 16),
    "share/16px/character.png": ("character", 16),
    "share/16px/images.png": ("images", 16),
    "share/16px/folder_image.png": ("folder_image", 16),
}

LOGO = (circle(8, 8, 7, SKY, DARK, 0.8) + path("M1.5 8h13M8 1c-3.2 3.2-3.2 10.8 0 14M8 1c3.2 3.2 3.2 10.8 0 14",
                                                  "none", DARK, 0.6)
        + path("M8 2.5l2 5.5-2 5.5-2-5.5z", RED, DARK, 0.6) + circle(8, 8, 1, WHITE))


def main():
    actions = os.path.join(THEME, "scalable", "actions")
    os.makedirs(actions, exist_ok=True)
    with open(os.path.join(THEME, "index.theme"), "w") as f:
        f.write(INDEX)
    for name, body in sorted(ICONS.items()):
        with open(os.path.join(actions, name + ".svg"), "w") as f:
            f.write(svg(body))
    sources = dict(ICONS, logo=LOGO)
    for target, (name, size) in PICTURES.items():
        out = os.path.join(SRC, "icons", target)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-o", out], input=svg(sources[name]).encode(),
                       check=True)
    files = ["icons/norvia/index.theme"] + [f"icons/norvia/scalable/actions/{n}.svg" for n in sorted(ICONS)]
    files += [f"icons/{t}" for t in sorted(PICTURES)]
    with open(os.path.join(SRC, "IconTheme.qrc"), "w") as f:
        f.write("<!-- Written by framework/gui/application/make-icon-theme.py. -->\n<RCC>\n  <qresource prefix=\"/\">\n")
        for file in files:
            f.write(f"    <file>{file}</file>\n")
        f.write("  </qresource>\n</RCC>\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
