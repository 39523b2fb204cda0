"""The payload policy's table of names (tests/data/payload_names.txt), read
for the end-to-end tests: (verdict, name as bytes) per row."""
import re

REPEAT = re.compile(rb"\[((?:[^\]\\]|\\.)*)\]\*(\d+)")


def unescape(text):
    """Undoes \\xNN and \\\\ in `text` (bytes)."""
    out, i = bytearray(), 0
    while i < len(text):
        if text[i:i + 2] == b"\\\\":
            out += b"\\"
            i += 2
        elif text[i:i + 2] == b"\\x":
            out.append(int(text[i + 2:i + 4], 16))
            i += 4
        else:
            out.append(text[i])
            i += 1
    return bytes(out)


def expand(field):
    parts, at = [], 0
    for match in REPEAT.finditer(field):
        parts.append(unescape(field[at:match.start()]))
        parts.append(unescape(match.group(1)) * int(match.group(2)))
        at = match.end()
    parts.append(unescape(field[at:]))
    return b"".join(parts)


def read_cases(path):
    cases = []
    with open(path, "rb") as f:
        for line in f.read().split(b"\n"):
            if not line or line.startswith(b"#") or b"\t" not in line:
                continue
            verdict, field = line.split(b"\t", 1)
            cases.append((verdict.decode(), expand(field)))
    return cases


def linux_can_hold(name):
    """Whether a file of this name can lie in a Linux folder's root."""
    return name not in (b"", b".", b"..") and b"/" not in name and b"\0" not in name and len(name) <= 255
