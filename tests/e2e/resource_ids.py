"""The installer's resource identifiers and the banner's colour key, read
from resources/resource_ids.h, their one home, so the Python checks never
repeat them."""
import os
import re

HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "resource_ids.h")


def _read():
    text = open(HEADER, encoding="ascii").read()
    ids = {name: int(value) for name, value in re.findall(r"#define CRATELOAD_(\w+)_ID (\d+)", text)}
    key = int(re.search(r"kBannerColourKey = (0x[0-9A-Fa-f]+)", text).group(1), 16)
    return ids, key


_ids, _key = _read()
PAYLOAD_ID = _ids["PAYLOAD"]
BANNER_ID = _ids["BANNER"]
ICON_ID = _ids["ICON"]
MANIFEST_ID = _ids["MANIFEST"]
# A COLORREF holds red in its low byte.
BANNER_KEY = (_key & 0xFF, (_key >> 8) & 0xFF, (_key >> 16) & 0xFF)
