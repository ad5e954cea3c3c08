"""A script's report with a table item of 1000 rows of points.tab printed to
PDF through a QPrinter, beside `ogr2ogr -f PDF` of the same 1000 rows (the
first 1000 of points.tab, copied by ogr2ogr -limit). Run by hand:

    NORVIA_BENCH_DATA=DIR PYTHONPATH=build/python QT_QPA_PLATFORM=offscreen \\
        /usr/bin/python3 bench/scripting/report_pdf.py

DIR is what ../shared/bench/make-data.sh wrote. Prints the time of each
(the best of three, the first apart), the PDF's size and pages, and how
many of the rows' ids pdftotext finds in the report."""

import os
import re
import subprocess
import sys
import tempfile
import time

ROWS = 1000
PAGES_DOWN = 20  # A4 pages the table item runs over


def pages(pdf):
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    found = re.search(r"Pages:\s+(\d+)", info)
    return int(found.group(1)) if found else 0


def print_report(table, pdf):
    from PySide2.QtGui import QPageSize
    from PySide2.QtPrintSupport import QPrinter
    from vantro import qel_render as R
    printer = QPrinter(QPrinter.HighResolution)
    printer.setOutputFormat(QPrinter.PdfFormat)
    printer.setOutputFileName(pdf)
    printer.setPageSize(QPageSize(QPageSize.A4))
    report = R.ShadowReport(printer)
    report.set_vertical_pages(PAGES_DOWN)
    item = R.ShadowTableReportItem((10, 10, 190, PAGES_DOWN * 297 - 20), table)
    item.set_rowCount(ROWS)
    R.ShadowReport.get_items(report).add(item)
    report.draw(printer)


def best_of(run):
    times = []
    for _ in range(4):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return times[0], min(times[1:])


def main():
    data = os.environ.get("NORVIA_BENCH_DATA")
    if not data or not os.path.exists(os.path.join(data, "points.tab")):
        print("points.tab not found: set NORVIA_BENCH_DATA to the folder make-data.sh wrote", file=sys.stderr)
        return 2
    import vantro
    from PySide2.QtWidgets import QApplication
    from vantro import qel_core_core, qel_gui
    folder = tempfile.mkdtemp()
    rows = os.path.join(folder, "points-1000.tab")
    subprocess.run(["ogr2ogr", "-f", "MapInfo File", "-limit", str(ROWS), rows, os.path.join(data, "points.tab")],
                   check=True)
    app = QApplication.instance() or QApplication([])
    gui = qel_gui.ShadowGui.create()
    gui.initialize()
    io = qel_core_core.ShadowIO(vantro.core())
    io.setDefaultCatalog(gui.catalog())
    table = io.openfile(rows)

    report_pdf = os.path.join(folder, "report.pdf")
    first, best = best_of(lambda: print_report(table, report_pdf))
    text = subprocess.run(["pdftotext", report_pdf, "-"], capture_output=True, text=True).stdout
    words = set(text.split())
    ids = [f["id"] for f in table.items()]
    found = sum(1 for value in ids if str(value) in words)
    print("report table item  first %.3f s, repeated %.3f s; %d KiB, %d pages; %d of %d ids in pdftotext"
          % (first, best, os.path.getsize(report_pdf) // 1024, pages(report_pdf), found, len(ids)))

    ogr_pdf = os.path.join(folder, "ogr.pdf")

    def ogr_run():
        if os.path.exists(ogr_pdf):  # the PDF driver writes no file over another
            os.remove(ogr_pdf)
        subprocess.run(["ogr2ogr", "-f", "PDF", ogr_pdf, rows], check=True)
    first, best = best_of(ogr_run)
    print("ogr2ogr -f PDF     first %.3f s, repeated %.3f s; %d KiB, %d pages"
          % (first, best, os.path.getsize(ogr_pdf) // 1024, pages(ogr_pdf)))
    del app
    return 0


if __name__ == "__main__":
    sys.exit(main())
