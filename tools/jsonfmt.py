"""The content's JSON layout (the same bytes as the game's `busway fmt`): two-space
indent, one object field per line, arrays of numbers and booleans on one line,
every other array one element per line."""
import json


def _scalar(v):
    return json.dumps(v, ensure_ascii=False)


def _write(v, indent, out):
    pad = " " * (indent + 2)
    if isinstance(v, dict):
        if not v:
            out.append("{}")
            return
        out.append("{\n")
        items = list(v.items())
        for k, (key, val) in enumerate(items):
            out.append(pad + _scalar(key) + ": ")
            _write(val, indent + 2, out)
            out.append(",\n" if k + 1 < len(items) else "\n")
        out.append(" " * indent + "}")
    elif isinstance(v, (list, tuple)):
        if not v:
            out.append("[]")
            return
        if all(isinstance(e, (int, float)) for e in v):
            out.append("[" + ", ".join(_scalar(e) for e in v) + "]")
            return
        out.append("[\n")
        for k, e in enumerate(v):
            out.append(pad)
            _write(e, indent + 2, out)
            out.append(",\n" if k + 1 < len(v) else "\n")
        out.append(" " * indent + "]")
    else:
        out.append(_scalar(v))


def dumps(value):
    out = []
    _write(value, 0, out)
    return "".join(out) + "\n"


def write(path, value):
    with open(path, "w", encoding="utf-8") as f:
        f.write(dumps(value))
