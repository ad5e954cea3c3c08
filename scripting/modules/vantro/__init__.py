"""Norvia.GIS scripting: qel_core_dp (data objects, tables, features,
queries), qel_core_core (Core, ShadowIO), qel_gui (ShadowGui), qel_cs
(coordinate systems)."""


def core():
    """The running application's Core."""
    from . import qel_core_core
    return qel_core_core._running_core()


def orvex_factory():
    """The default coordinate-system factory."""
    from . import qel_cs
    return qel_cs._default_factory()
