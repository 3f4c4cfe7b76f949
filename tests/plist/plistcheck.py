#!/usr/bin/env python3
"""Independent reader and writer for the property-list tests (Python's plistlib).

dump PATH          print {"format": "xml"|"binary", "root": TREE} for the file at PATH
write PATH FORMAT  read {"root": TREE} from stdin and write it to PATH as xml or binary

TREE is [type, value]: ["string", text], ["integer", digits], ["real", number],
["boolean", "true"|"false"], ["date", "YYYY-MM-DDTHH:MM:SSZ"], ["data", base64],
["dict", {key: TREE}], ["array", [TREE, ...]].
"""
import base64
import datetime
import json
import plistlib
import sys


def norm(v):
    if isinstance(v, bool):
        return ["boolean", "true" if v else "false"]
    if isinstance(v, int):
        return ["integer", str(v)]
    if isinstance(v, float):
        return ["real", v]
    if isinstance(v, str):
        return ["string", v]
    if isinstance(v, bytes):
        return ["data", base64.b64encode(v).decode()]
    if isinstance(v, datetime.datetime):
        return ["date", v.strftime("%Y-%m-%dT%H:%M:%SZ")]
    if isinstance(v, dict):
        return ["dict", {k: norm(x) for k, x in v.items()}]
    if isinstance(v, list):
        return ["array", [norm(x) for x in v]]
    raise TypeError(type(v))


def denorm(t):
    kind, v = t
    if kind == "boolean":
        return v == "true"
    if kind == "integer":
        return int(v)
    if kind == "real":
        return float(v)
    if kind == "string":
        return v
    if kind == "data":
        return base64.b64decode(v)
    if kind == "date":
        return datetime.datetime.strptime(v, "%Y-%m-%dT%H:%M:%SZ")
    if kind == "dict":
        return {k: denorm(x) for k, x in v.items()}
    if kind == "array":
        return [denorm(x) for x in v]
    raise ValueError(kind)


def main():
    if sys.argv[1] == "dump":
        with open(sys.argv[2], "rb") as f:
            raw = f.read()
        value = plistlib.loads(raw)
        fmt = "binary" if raw.startswith(b"bplist") else "xml"
        json.dump({"format": fmt, "root": norm(value)}, sys.stdout)
    elif sys.argv[1] == "write":
        request = json.load(sys.stdin)
        fmt = plistlib.FMT_BINARY if sys.argv[3] == "binary" else plistlib.FMT_XML
        with open(sys.argv[2], "wb") as f:
            plistlib.dump(denorm(request["root"]), f, fmt=fmt, sort_keys=False)
    else:
        sys.exit(2)


if __name__ == "__main__":
    main()
