"""Norvia.GIS scripting: qel_core_dp (data objects, tables, features, edits,
queries, the converter), qel_core_core (Core, ShadowIO, settings),
qel_core_geometry (geometries and styles), qel_gui (ShadowGui, views, the
window list, the selection, workspaces), qel_app (the application object
and main window), qel_cs (coordinate systems)."""


def core():
    """The running application's Core."""
    from . import qel_core_core
    return qel_core_core._running_core()


def orvex_factory():
    """The default coordinate-system factory."""
    from . import qel_cs
    return qel_cs._default_factory()
