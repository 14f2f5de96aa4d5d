"""The base of the typed classes: Python's own attribute lookup, so that a
property generated from the type library costs one call into the object
layer and no detour through the late-bound proxy's lookup. A member the
class does not describe (or a name in another case) is still reached by
name, as automation names are matched."""

from __future__ import annotations

from typing import Any

from ._trevanqo import Object


class Typed(Object):
    __slots__ = ()
    __getattribute__ = object.__getattribute__

    def __getattr__(self, name: str) -> Any:
        if name.startswith("_"):
            raise AttributeError(f"{type(self).__name__!r} object has no attribute {name!r}")
        return self._get(name)
