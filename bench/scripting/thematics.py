"""A script's thematics over points.tab, each case in a process of its own:
attaching a 10-range thematic of `value` beside `ogrinfo -dialect SQLite
-sql "SELECT MIN(value), MAX(value) FROM points"`, and 1000 set_style calls
on thematics of 10, 100 and 1000 ranges beside one set_ranges, with the peak
memory of each. Run by hand:

    NORVIA_BENCH_DATA=DIR PYTHONPATH=build/python QT_QPA_PLATFORM=offscreen \\
        /usr/bin/python3 bench/scripting/thematics.py

DIR is what ../shared/bench/make-data.sh wrote."""

import os
import resource
import subprocess
import sys
import time

DATA = os.environ.get("NORVIA_BENCH_DATA", "/tmp/bench-data")
POINTS = os.path.join(DATA, "points.tab")


def peak_mib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def table_layer():
    # A home and settings of its own, as the tests have, then the application
    # as the program makes it, before the modules: its SQL engine evaluates
    # the expressions.
    sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripting", "modules", "tests", "support"))
    import vantro_test_sandbox  # noqa: F401
    from PySide2 import QtWidgets
    global APP, GUI, WINDOW, IO  # the application lives as long as the process
    APP = QtWidgets.QApplication(["thematics-bench"])
    import vantro
    from vantro import qel_app, qel_core_core, qel_gui, qel_render
    qel_app.ShadowApplication.initialize(APP)
    GUI = qel_gui.ShadowGui.create()
    GUI.initialize()
    WINDOW = qel_app.ShadowMainWindow.create(GUI)
    IO = qel_core_core.ShadowIO(vantro.core())
    IO.setDefaultCatalog(GUI.catalog())
    return qel_render.ShadowVectorLayer(IO.openfile(POINTS)), qel_render


def attach():
    layer, qel_render = table_layer()
    before = peak_mib()
    ranges = qel_render.ShadowThematicRange("value")
    ranges.set_ranges(10)
    start = time.perf_counter()
    layer.get_thematics().add(ranges)
    took = time.perf_counter() - start
    print("attach 10 ranges of value: %.0f ms, bounds %s .. %s; peak %.0f MiB (%.0f before)"
          % (took * 1e3, ranges.get_interval_values(0)[0], ranges.get_interval_values(9)[1], peak_mib(), before))


def styles(count):
    from vantro import qel_core_geometry
    layer, qel_render = table_layer()
    ranges = qel_render.ShadowThematicRange("value")
    ranges.set_ranges(count)
    layer.get_thematics().add(ranges)
    style = qel_core_geometry.ShadowStyle.from_torvel("Symbol (35,255,8)")
    before = peak_mib()
    start = time.perf_counter()
    for i in range(1000):
        ranges.set_style(i % count, style)
    each = (time.perf_counter() - start) / 1000
    start = time.perf_counter()
    ranges.set_ranges(count)
    once = time.perf_counter() - start
    print("%4d ranges: set_style %.3f ms each, set_ranges %.1f ms; peak %.0f MiB (%.0f before)"
          % (count, each * 1e3, once * 1e3, peak_mib(), before))


def main():
    if len(sys.argv) > 1:
        case = sys.argv[1]
        attach() if case == "attach" else styles(int(case))
        return
    for case in ("attach", "10", "100", "1000"):
        subprocess.run([sys.executable, __file__, case], check=True)
    start = time.perf_counter()
    subprocess.run(["ogrinfo", "-q", "-ro", "-dialect", "SQLite", "-sql", "SELECT MIN(value), MAX(value) FROM points",
                    POINTS], check=True, capture_output=True)
    print("ogrinfo MIN/MAX of value: %.0f ms (the process included)" % ((time.perf_counter() - start) * 1e3))


if __name__ == "__main__":
    main()
