"""The plain text of the small rich-text files the program writes (score
file, lobby entry), read the way a word processor would show it."""

import re

_TOKEN = re.compile(rb"\\'([0-9a-fA-F]{2})|\\([a-z]+)(-?\d+)? ?|\\([^a-z])|([{}])|([^\\{}\r\n]+)|[\r\n]")
# Groups whose content is not text.
_DESTINATIONS = {b'fonttbl', b'colortbl', b'stylesheet', b'info', b'*'}


def rtf_text(data):
    out = bytearray()
    depth = 0
    skip_from = None       # depth of a group being skipped
    for m in _TOKEN.finditer(data):
        hex_byte, word, _arg, symbol, brace, text = m.groups()
        if brace == b'{':
            depth += 1
            continue
        if brace == b'}':
            if skip_from is not None and depth == skip_from:
                skip_from = None
            depth -= 1
            continue
        if skip_from is not None:
            continue
        if word is not None:
            if word in _DESTINATIONS:
                skip_from = depth
            elif word in (b'par', b'line'):
                out += b'\n'
            elif word == b'tab':
                out += b'\t'
        elif symbol is not None:
            if symbol == b'*':
                skip_from = depth
            elif symbol in (b'\\', b'{', b'}'):
                out += symbol
        elif hex_byte is not None:
            out.append(int(hex_byte, 16))
        elif text is not None:
            out += text
    return out.decode('cp1252', 'replace')
