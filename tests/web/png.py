"""Just enough PNG reading to compare screenshots: 8-bit RGB and RGBA, non-interlaced."""
import struct
import zlib


def decode(data):
    """Returns (width, height, rows) with rows a list of bytearrays of RGB triples."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, width = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or color not in (2, 6) or interlace:
                raise ValueError("unsupported PNG: depth %d colour %d" % (depth, color))
            channels = 3 if color == 2 else 4
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xff
            elif kind == 2:
                line[i] = (line[i] + b) & 0xff
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xff
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xff
        prev = line
        if channels == 4:
            line = bytearray(v for i, v in enumerate(line) if i % 4 != 3)
        rows.append(line)
    return width, height, rows


def thumbnail(data, cols=96, lines=54):
    """The picture as the mean colour of cols x lines cells: cheap to compare, blind to noise."""
    width, height, rows = decode(data)
    cells = []
    for cy in range(lines):
        y0, y1 = cy * height // lines, max(cy * height // lines + 1, (cy + 1) * height // lines)
        for cx in range(cols):
            x0, x1 = cx * width // cols, max(cx * width // cols + 1, (cx + 1) * width // cols)
            total, n = [0, 0, 0], 0
            for y in range(y0, y1, 2):
                row = rows[y]
                for x in range(x0, x1, 2):
                    total[0] += row[3 * x]
                    total[1] += row[3 * x + 1]
                    total[2] += row[3 * x + 2]
                    n += 1
            cells.append(tuple(t / n for t in total))
    return cells


def distance(a, b):
    """Mean absolute difference per channel, 0 (same) to 255."""
    return sum(abs(p - q) for ca, cb in zip(a, b) for p, q in zip(ca, cb)) / (3 * len(a))
