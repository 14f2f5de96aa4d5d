#!/usr/bin/env python3
"""Writes the typed Python classes of the type library, and their stub.

    generate_api.py --type-library-program PROGRAM --api _api.py \\
        --stub-template __init__.pyi.in --stub __init__.pyi

PROGRAM prints the type library as `trevanqo typeinfo` does (one line per
entry and per member); `--type-library FILE` reads that text from a file
instead. From it come the classes, their properties and methods in the
library's order, the parameters with their types and optional defaults,
the events and the enumerations (as enum.IntEnum); from api_docs.py come
the words of each docstring. _api.py is the runtime module; the stub is
the template with the same classes as declarations in place of the line
"# @GENERATED@".
"""

import argparse
import keyword
import re
import subprocess
import sys
import textwrap
from dataclasses import dataclass, field
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import api_docs  # noqa: E402


# ---------------------------------------------------------------- reading

@dataclass
class Param:
    name: str
    type: str
    optional: bool = False
    default: int = 0
    flags: frozenset = frozenset()  # byref, and out where the library marks an output


@dataclass
class Member:
    id: int
    kind: str  # propget, propput or method
    name: str
    params: list
    result: str


@dataclass
class Interface:
    name: str
    dispatch_only: bool
    members: list = field(default_factory=list)


@dataclass
class Coclass:
    name: str
    default: str
    source: str


@dataclass
class Enum:
    name: str
    members: list = field(default_factory=list)  # (name, value)


@dataclass
class Library:
    name: str = ""
    interfaces: dict = field(default_factory=dict)
    coclasses: list = field(default_factory=list)
    enums: list = field(default_factory=list)


MEMBER_LINE = re.compile(r"\s+(0x[0-9A-Fa-f]{8}) (propget|propput|method) (\w+)\((.*)\)(?: -> (\w+))?$")
PARAM = re.compile(r"(\w+): (\w+)((?: \w+)*)(?: optional = (-?\d+))?$")
ENUM_MEMBER = re.compile(r"\s+(\w+) = (-?\d+)$")


def parse_param(text):
    match = PARAM.match(text.strip())
    if not match:
        raise ValueError(f"cannot read the parameter {text!r}")
    name, type_name, flags, default = match.groups()
    return Param(name, type_name, default is not None, int(default or 0), frozenset(flags.split()))


def parse_library(text):
    library = Library()
    current = None
    for line in text.splitlines():
        if not line.strip():
            continue
        words = line.split()
        if line.startswith("library "):
            library.name = words[1]
        elif line.startswith(("interface ", "dispinterface ")):
            current = Interface(words[1], words[0] == "dispinterface")
            library.interfaces[current.name] = current
        elif line.startswith("coclass "):
            attributes = dict(w.split("=", 1) for w in words if "=" in w)
            library.coclasses.append(Coclass(words[1], attributes.get("default", ""), attributes.get("source", "")))
            current = None
        elif line.startswith("enum "):
            current = Enum(words[1])
            library.enums.append(current)
        elif isinstance(current, Interface) and (m := MEMBER_LINE.match(line)):
            ident, kind, name, params, result = m.groups()
            current.members.append(Member(int(ident, 16), kind, name,
                                          [parse_param(p) for p in params.split(",") if p.strip()], result or ""))
        elif isinstance(current, Enum) and (m := ENUM_MEMBER.match(line)):
            current.members.append((m.group(1), int(m.group(2))))
        else:
            raise ValueError(f"cannot read the type library line {line!r}")
    return library


# ---------------------------------------------------------------- types

AUTOMATION_TYPES = {
    "Single": ("float", "Single, a 32-bit float"),
    "Double": ("float", "Double"),
    "Date": ("float", "Date, a float day count since 1899-12-30 00:00 UTC"),
    "Integer": ("int", "Integer, 16-bit signed"),
    "Long": ("int", "Long, 32-bit signed"),
    "String": ("str", "String"),
    "Boolean": ("bool", "Boolean"),
}


class Types:
    def __init__(self, library):
        self.enums = {e.name: e for e in library.enums}
        self.classes = {c.default: c.name for c in library.coclasses}  # interface -> class

    def python(self, type_name, param=None, as_parameter=False):
        """The annotation of a value of `type_name`. An enumeration is its
        IntEnum as a parameter and int as a value (a property may hold
        any 16- or 32-bit value, members or not)."""
        if type_name in AUTOMATION_TYPES:
            return AUTOMATION_TYPES[type_name][0]
        if type_name == "Variant":
            return api_docs.VARIANT_PARAMETERS.get(param, "object")
        if type_name in self.enums:
            return type_name if as_parameter else "int"
        if type_name in self.classes.values():
            return type_name
        if "_" + type_name in self.classes:
            return self.classes["_" + type_name]
        raise ValueError(f"no Python type for {type_name}")

    def words(self, type_name, param=None):
        """`param` is (method name, parameter name) for a Variant."""
        if type_name in AUTOMATION_TYPES:
            return AUTOMATION_TYPES[type_name][1]
        if type_name == "Variant":
            return api_docs.VARIANT_WORDS[api_docs.VARIANT_PARAMETERS.get(param, "object")]
        if type_name in self.enums:
            return type_name
        return f"a {self.python(type_name)}"

    def default(self, param):
        if param.type in self.enums:
            for name, value in self.enums[param.type].members:
                if value == param.default:
                    return f"{param.type}.{name}"
        return repr(param.default)


# ---------------------------------------------------------------- model

@dataclass
class Property:
    name: str
    get: Member = None
    put: Member = None


@dataclass
class Method:
    member: Member
    inputs: list
    outputs: list


def class_items(cls, interface):
    """The class's properties and methods in the library's order, each
    name once."""
    items, seen = [], {}
    outputs_of = api_docs.OUTPUTS
    for m in interface.members:
        if m.kind == "method":
            # The library's own marks where it has them, else the table.
            outs = tuple(p.name for p in m.params if "out" in p.flags) or outputs_of.get((cls.name, m.name), ())
            missing = set(outs) - {p.name for p in m.params}
            if missing:
                raise ValueError(f"{cls.name}.{m.name} has no parameter {sorted(missing)}")
            items.append(Method(m, [p for p in m.params if p.name not in outs],
                                [p for p in m.params if p.name in outs]))
            continue
        if m.name not in seen:
            seen[m.name] = Property(m.name)
            items.append(seen[m.name])
        setattr(seen[m.name], "get" if m.kind == "propget" else "put", m)
    return items


def check_words(library):
    """Every member has its words, and every word its member."""
    problems = []
    for cls in library.coclasses:
        names = {m.name for m in library.interfaces[cls.default].members}
        words = api_docs.MEMBERS.get(cls.name, {})
        problems += [f"{cls.name}.{n} has no words in api_docs.py" for n in sorted(names - set(words))]
        problems += [f"api_docs.py describes {cls.name}.{n}, which the library lacks"
                     for n in sorted(set(words) - names)]
        if cls.name not in api_docs.CLASSES:
            problems.append(f"{cls.name} has no class words in api_docs.py")
        if cls.source:
            events = {m.name for m in library.interfaces[cls.source].members}
            problems += [f"event {n} has no words" for n in sorted(events - set(api_docs.EVENTS))]
    for e in library.enums:
        if e.name not in api_docs.ENUMS:
            problems.append(f"enumeration {e.name} has no words")
        problems += [f"{n} has no words" for n, _ in e.members if n not in api_docs.ENUM_MEMBERS]
    if problems:
        raise SystemExit("generate_api.py: the type library and api_docs.py differ:\n  " + "\n  ".join(problems))


# ---------------------------------------------------------------- writing

def docstring(text, indent):
    body = textwrap.indent(text.strip(), " " * indent).lstrip()
    return " " * indent + '"""' + body.replace('"""', r"\"\"\"") + ("\n" + " " * indent if "\n" in body else "") + '"""\n'


def wrap(text, width=72):
    return "\n".join(textwrap.fill(p, width) for p in text.split("\n"))


class Writer:
    def __init__(self, library):
        self.library = library
        self.types = Types(library)

    def signature(self, method, stub):
        params = ["self"]
        for p in method.inputs:
            name = p.name + "_" if keyword.iskeyword(p.name) else p.name
            annotation = self.types.python(p.type, (method.member.name, p.name), as_parameter=True)
            params.append(f"{name}: {annotation}" + (f" = {self.types.default(p)}" if p.optional else ""))
        return ", ".join(params)

    def result(self, method):
        m = method.member
        values = [self.types.python(m.result)] if m.result else []
        values += [self.types.python(p.type) for p in method.outputs]
        if not values:
            return "None"
        return values[0] if len(values) == 1 else "tuple[" + ", ".join(values) + "]"

    def method_doc(self, cls, method):
        m = method.member
        lines = [wrap(api_docs.MEMBERS[cls.name][m.name]), ""]
        for p in method.inputs:
            text = f"{p.name}: {self.types.words(p.type, (m.name, p.name))}"
            if p.optional:
                text += f"; optional, default {self.types.default(p)} ({p.default})"
            lines.append(text)
        if m.result or method.outputs:
            parts = ([self.types.words(m.result)] if m.result else []) + [
                f"{p.name} ({self.types.words(p.type)})" for p in method.outputs]
            lines.append("Returns: " + (parts[0] if len(parts) == 1 else "(" + ", ".join(parts) + ")"))
        lines.append(f"Dispatch identifier 0x{m.id:08X}.")
        return "\n".join(lines)

    def property_doc(self, cls, prop):
        typed = prop.get or prop.put
        type_name = prop.get.result if prop.get else prop.put.params[-1].type
        access = "read and write" if prop.get and prop.put else "read-only" if prop.get else "write-only"
        return (wrap(api_docs.MEMBERS[cls.name][prop.name]) + "\n\n" +
                f"{self.types.words(type_name)}; {access}. Dispatch identifier 0x{typed.id:08X}.")

    def bases(self, cls):
        names = {m.name for m in self.library.interfaces[cls.default].members}
        bases = []
        if cls.source:
            bases.append("_EventSource")
        if {"Latitude", "Longitude", "Speed", "Direction", "GMT", "Locked"} <= names:
            bases.append("_ReadingForms")
        return bases or ["_Typed"]

    def enum(self, e, stub):
        out = [f"class {e.name}(enum.IntEnum):\n", docstring(
            api_docs.ENUMS[e.name] + "\n\n" + "\n".join(f"{n} = {v}: {api_docs.ENUM_MEMBERS[n]}"
                                                      for n, v in e.members), 4)]
        out += [f"    {n} = {v}\n" for n, v in e.members]
        return "".join(out) + "\n\n"

    def event(self, member, stub):
        fields = [(p.name, self.types.python(p.type)) for p in member.params]
        out = ["@dataclasses.dataclass(frozen=True)\n" if not stub else "",
               f"class {member.name}(Event):\n",
               docstring(api_docs.EVENTS[member.name] +
                         ("\n\nFrom events(), `Position` is a snapshot taken when the event was raised."
                          if fields else ""), 4)]
        out += [f"    {n}: {t}\n" for n, t in fields]
        if stub:
            out.append(f"    def __init__(self{''.join(f', {n}: {t}' for n, t in fields)}) -> None: ...\n")
        return "".join(out) + "\n\n"

    def coclass(self, cls, stub):
        interface = self.library.interfaces[cls.default]
        progid = f"{self.library.name}.{cls.name}"
        out = [f"class {cls.name}({', '.join(self.bases(cls))}):\n", docstring(api_docs.CLASSES[cls.name], 4)]
        if stub:
            out.append("    def __init__(self) -> None: ...\n")
        else:
            out.append("    __slots__ = ()\n")
            out.append(f"    _progid = {progid!r}\n")
            if cls.source:
                events = [m.name for m in self.library.interfaces[cls.source].members]
                out.append(f"    _event_types = ({', '.join(events)},)\n")
            out.append("\n    def __init__(self) -> None:\n")
            out.append(f'        """Creates {progid} through the registration store."""\n')
            out.append(f"        Object.__init__(self, {progid!r})\n")
        for item in class_items(cls, interface):
            out.append("\n")
            out.append(self.property(cls, item, stub) if isinstance(item, Property) else self.method(cls, item, stub))
        return "".join(out) + "\n\n"

    def property(self, cls, prop, stub):
        type_name = prop.get.result if prop.get else prop.put.params[-1].type
        annotation = self.types.python(type_name)
        if not stub and prop.get and type_name not in self.types.enums:
            # Got and put in C++ (_trevanqo._property), with no Python frame.
            doc = self.property_doc(cls, prop)
            return (f"    {prop.name} = _property({prop.name!r}, {bool(prop.put)}, " +
                    docstring(doc, 8).strip() + ")\n")
        out = ["    @property\n", f"    def {prop.name}(self) -> {annotation}:\n"]
        doc = docstring(self.property_doc(cls, prop), 8)
        if stub:
            out[-1] = out[-1].rstrip("\n") + " ...\n"
        else:
            out.append(doc)
            if prop.get:
                value = f'self._get("{prop.name}")'
                if type_name in self.types.enums:
                    value = f"_enum_or_int({type_name}, {value})"
                out.append(f"        return {value}\n")
            else:
                out.append(f'        raise AttributeError("{prop.name} is write-only")\n')
        if prop.put:
            value_name = prop.put.params[-1].name
            out.append(f"\n    @{prop.name}.setter\n")
            out.append(f"    def {prop.name}(self, {value_name}: {annotation}) -> None:")
            out.append(" ...\n" if stub else f'\n        self._set("{prop.name}", {value_name})\n')
        return "".join(out)

    def method(self, cls, method, stub):
        m = method.member
        out = [f"    def {m.name}({self.signature(method, stub)}) -> {self.result(method)}:"]
        if stub:
            out.append(" ...\n")
            return "".join(out)
        out.append("\n" + docstring(self.method_doc(cls, method), 8))
        args = "".join(", " + (p.name + "_" if keyword.iskeyword(p.name) else p.name) for p in method.inputs)
        call = f'self._call("{m.name}"{args})'
        out.append(f"        return {call}\n" if self.result(method) != "None" else f"        {call}\n")
        return "".join(out)

    def body(self, stub):
        out = [self.enum(e, stub) for e in self.library.enums]
        classes = [c.name for c in self.library.coclasses]
        # A class names its events' types, and an event the classes of its
        # fields only in annotations (strings, under `from __future__
        # import annotations`): the events come first.
        events = []
        for cls in self.library.coclasses:
            if cls.source:
                for m in self.library.interfaces[cls.source].members:
                    out.append(self.event(m, stub))
                    events.append(m.name)
        for cls in self.library.coclasses:
            out.append(self.coclass(cls, stub))
        if not stub:
            for cls in self.library.coclasses:
                out.append(f"_bind_class({cls.default!r}, {cls.name})\n")
        names = [e.name for e in self.library.enums] + classes + events
        members = [n for e in self.library.enums for n, _ in e.members]
        return "".join(out), names, members

    def api_module(self):
        body, names, members = self.body(stub=False)
        head = (f'"""The typed classes of the type library {self.library.name}, written by\n'
                'generate_api.py from what `trevanqo typeinfo` prints and the words of\n'
                'api_docs.py. Do not edit: change those and build again."""\n\n'
                "from __future__ import annotations\n\n"
                "import dataclasses\nimport enum\n\n"
                "from ._trevanqo import Object, _bind_class, _property\n"
                "from ._typed import Typed as _Typed  # noqa: F401  (the base of a class with no other)\n"
                "from ._forms import ReadingForms as _ReadingForms, ReadingLike, MovingReadingLike, "
                "WholeReadingLike\n"
                "from ._streams import Event, EventSource as _EventSource\n\n"
                "__all__ = " + repr(names + members + ["ReadingLike", "MovingReadingLike", "WholeReadingLike", "Event"]) + "\n\n\n"
                "def _enum_or_int(kind: type[enum.IntEnum], value: int) -> int:\n"
                "    try:\n        return kind(value)\n    except ValueError:\n        return value\n\n\n")
        tail = "".join(f"{n} = {e.name}.{n}\n" for e in self.library.enums for n, _ in e.members)
        tail += ("\n# Shown as trevanqo's own names in help() and tracebacks.\n"
                 f"for _named in ({', '.join(names)}):\n    _named.__module__ = \"trevanqo\"\n")
        return head + body + "\n# The enumerations' members as module names too, as hosts spell them.\n" + tail

    def stub(self, template):
        body, _names, _members = self.body(stub=True)
        body += "".join(f"{n}: {e.name}\n" for e in self.library.enums for n, _ in e.members)
        if "# @GENERATED@\n" not in template:
            raise SystemExit("generate_api.py: the stub template has no line # @GENERATED@")
        return template.replace("# @GENERATED@\n", body)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--type-library-program")
    source.add_argument("--type-library")
    parser.add_argument("--api", required=True)
    parser.add_argument("--stub-template", required=True)
    parser.add_argument("--stub", required=True)
    options = parser.parse_args()
    if options.type_library_program:
        text = subprocess.run([options.type_library_program], check=True, capture_output=True, text=True).stdout
    else:
        text = Path(options.type_library).read_text(encoding="utf-8")
    library = parse_library(text)
    check_words(library)
    writer = Writer(library)
    Path(options.api).write_text(writer.api_module(), encoding="utf-8")
    Path(options.stub).write_text(writer.stub(Path(options.stub_template).read_text(encoding="utf-8")),
                                  encoding="utf-8")


if __name__ == "__main__":
    main()
