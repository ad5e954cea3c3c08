"""Norvia.GIS scripting: qel_core_dp (data objects, tables, features,
queries), qel_core_core (Core, ShadowIO), qel_gui (ShadowGui)."""


def core():
    """The running application's Core."""
    from . import qel_core_core
    return qel_core_core._running_core()
