#!/usr/bin/env python3
"""Independent reader and writer for the property-list tests (Python's plistlib).

dump PATH          print {"format": "xml"|"binary", "root": TREE} for the file at PATH
write PATH FORMAT [DECLARED CODEC]
                   read {"root": TREE} from stdin and write it to PATH as xml or binary; an xml
                   file may be given another encoding: DECLARED is the name its declaration
                   carries, CODEC the Python codec its bytes are made with (characters it cannot
                   hold become character references; "+bom" after the codec puts a U+FEFF first)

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
        raw = plistlib.dumps(denorm(request["root"]), fmt=fmt, sort_keys=False)
        if len(sys.argv) > 5:
            declared, codec = sys.argv[4], sys.argv[5]
            text = raw.decode("utf-8").replace('encoding="UTF-8"', 'encoding="%s"' % declared, 1)
            if codec.endswith("+bom"):
                codec = codec[:-4]
                text = "\ufeff" + text
            raw = text.encode(codec, "xmlcharrefreplace")
        with open(sys.argv[2], "wb") as f:
            f.write(raw)
    else:
        sys.exit(2)


if __name__ == "__main__":
    main()
