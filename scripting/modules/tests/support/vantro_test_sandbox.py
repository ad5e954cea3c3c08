"""A test process's own home, settings, data, cache and runtime folders,
set before Qt or the application read them, and the offscreen platform
unless another is given. Import it before PySide2 and vantro."""

import os
import tempfile

sandbox = tempfile.TemporaryDirectory(prefix="vantro-tests-")
for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
    os.environ[name] = os.path.join(sandbox.name, name.lower())
    os.makedirs(os.environ[name], mode=0o700)
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
