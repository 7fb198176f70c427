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


def luma(data):
    """(width, height, values): the picture's brightness, row after row."""
    width, height, rows = decode(data)
    return width, height, [(2 * r[3 * x] + 5 * r[3 * x + 1] + r[3 * x + 2]) / 8
                           for r in rows for x in range(width)]


def upscaled(width, height, values, factor):
    """The picture enlarged `factor` times with bilinear filtering, as a browser enlarges a
    canvas drawn at fewer pixels than it shows."""
    w, h = int(width * factor), int(height * factor)
    out = []
    for y in range(h):
        sy = min(max((y + 0.5) / factor - 0.5, 0), height - 1)
        y0 = int(sy)
        y1, fy = min(y0 + 1, height - 1), sy - y0
        for x in range(w):
            sx = min(max((x + 0.5) / factor - 0.5, 0), width - 1)
            x0 = int(sx)
            x1, fx = min(x0 + 1, width - 1), sx - x0
            top = values[y0 * width + x0] * (1 - fx) + values[y0 * width + x1] * fx
            bottom = values[y1 * width + x0] * (1 - fx) + values[y1 * width + x1] * fx
            out.append(top * (1 - fy) + bottom * fy)
    return w, h, out


def sharpness(width, height, values):
    """How much of the picture's edges change from one pixel to the next rather than across
    three: near 1/3 for edges a pixel wide, less the wider a blur spreads them."""
    def energy(step):
        total = 0.0
        for y in range(height - step):
            for x in range(width - step):
                v = values[y * width + x]
                right, below = values[y * width + x + step], values[(y + step) * width + x]
                total += (right - v) ** 2 + (below - v) ** 2
        return total
    return energy(1) / max(energy(3), 1e-9)
