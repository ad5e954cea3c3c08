"""Every id of points.tab selected by a script and read back
(ShadowSelectionManager.set, then ids()), in a process of its own: the time
of each and the peak memory, beside the process's memory before. The same
replace through the C++ selection manager is build/bench/scripting_selection_bench.
Run by hand:

    NORVIA_BENCH_DATA=DIR PYTHONPATH=build/python QT_QPA_PLATFORM=offscreen \\
        /usr/bin/python3 bench/scripting/selection_set.py

DIR is what ../shared/bench/make-data.sh wrote."""

import os
import resource
import time

import vantro
from vantro import qel_core_core, qel_gui


def peak_mib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def main():
    gui = qel_gui.ShadowGui.create()
    gui.initialize()
    io = qel_core_core.ShadowIO(vantro.core())
    io.setDefaultCatalog(gui.catalog())
    table = io.openfile(os.path.join(os.environ.get("NORVIA_BENCH_DATA", "/tmp/bench-data"), "points.tab"))
    ids = [feature.id() for feature in table.items()]
    before = peak_mib()
    selection = qel_gui.ShadowSelectionManager(gui)
    start = time.perf_counter()
    selection.set(table, ids)
    set_time = time.perf_counter() - start
    start = time.perf_counter()
    back = selection.ids()
    ids_time = time.perf_counter() - start
    assert len(back) == len(set(ids))
    print("ids %d: set %.1f ms (%.2f us per id), ids() %.1f ms (%.2f us per id); peak %.0f MiB (%.0f before)"
          % (len(ids), set_time * 1e3, set_time * 1e6 / len(ids), ids_time * 1e3, ids_time * 1e6 / len(ids),
             peak_mib(), before))


if __name__ == "__main__":
    main()
