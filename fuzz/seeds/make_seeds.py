#!/usr/bin/python3
# Makes the fuzz seeds: two GIF87a files written by Pillow and two animation
# data files whose payload is packed by the small LZW encoder below.
# Run from this directory: /usr/bin/python3 make_seeds.py
import struct
from PIL import Image

for name, size, colours, inter in [("plain8.gif", (12, 9), 256, 0), ("inter2.gif", (9, 12), 2, 1)]:
    im = Image.new('P', size)
    im.putdata([(x * 7 + y * 3) % colours for y in range(size[1]) for x in range(size[0])])
    im.putpalette([(i * 5) % 256 for i in range(768)])
    im.save("gif/" + name, 'GIF', interlace=inter, optimize=False)


def lzw(data, code_size=8):
    clear, end = 1 << code_size, (1 << code_size) + 1
    table, nxt, width = {}, end + 1, code_size + 1
    bits = nbits = 0
    out = bytearray()

    def emit(c):
        nonlocal bits, nbits, width
        bits |= c << nbits
        nbits += width
        while nbits >= 8:
            out.append(bits & 255)
            bits >>= 8
            nbits -= 8
        if nxt >= (1 << width) and width < 12:
            width += 1

    emit(clear)
    prefix = data[0]
    for b in data[1:]:
        k = (prefix, b)
        if k in table:
            prefix = table[k]
            continue
        emit(prefix)
        prefix = b
        if nxt < 4095:
            table[k] = nxt
            nxt += 1
    emit(prefix)
    emit(end)
    if nbits:
        out.append(bits & 255)
    blocks = bytearray()
    for i in range(0, len(out), 255):
        blocks.append(len(out[i:i + 255]))
        blocks += out[i:i + 255]
    blocks.append(0)
    return bytes([code_size]) + bytes(blocks)


for name, data in [("runs.aim", b"abababababcccccccccd" * 20), ("bytes.aim", bytes(range(256)))]:
    stream = lzw(data)
    header = b"AIM" + struct.pack("<HII", 100, len(data), len(stream) - 1)
    open("aim/" + name, "wb").write(header + stream)
