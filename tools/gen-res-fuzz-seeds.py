#!/usr/bin/env python3
"""Writes the seeds of the icon-file and resource-container fuzz targets into Fuzz/Corpus:
small ICO and CUR files (a DIB and a PNG entry) and a container holding them as an icon group.
"""
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'Fuzz', 'Corpus')


def png(w, h):
    raw = b''.join(b'\0' + b''.join(bytes((x * 60 % 256, y * 60 % 256, 200, 255)) for x in range(w))
                   for y in range(h))

    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def dib(w, h, bits):
    head = struct.pack('<IiiHHIIiiII', 40, w, h * 2, 1, bits, 0, 0, 0, 0, 0, 0)
    palette = b''.join(bytes((i * 16, i * 8, 255 - i * 16, 0)) for i in range(16)) if bits == 4 else b''
    stride = ((w * bits + 31) // 32) * 4
    pixels = bytes((i * 37) % 256 for i in range(stride * h))
    mask = bytes(((w + 31) // 32) * 4 * h)
    return head + palette + pixels + mask


def ico(kind, images):
    out = struct.pack('<HHH', 0, kind, len(images))
    offset = 6 + 16 * len(images)
    data = b''
    for w, h, w4, w6, blob in images:
        out += struct.pack('<BBBBHHII', w, h, 0, 0, w4, w6, len(blob), offset)
        offset += len(blob)
        data += blob
    return out + data


def container(group_images):
    body = b'QXRES0'
    index_groups = '[icogrp]\r\n'
    index_icons = '[icon]\r\n'
    grp = struct.pack('<HHH', 0, 1, len(group_images))
    icons = []
    for i, (w, h, w4, w6, blob) in enumerate(group_images):
        grp += struct.pack('<BBBBHHIH', w, h, 0, 0, w4, w6, len(blob), i + 1)
        icons.append(blob)
    index_groups += 'main=%d\r\n' % len(body)
    body += struct.pack('<I', len(grp)) + grp
    for i, blob in enumerate(icons):
        index_icons += '_%d=%d\r\n' % (i + 1, len(body))
        body += struct.pack('<I', len(blob)) + blob
    index = (index_groups + index_icons + '[DATA]\r\nblob=%d\r\n' % len(body)).encode()
    body += struct.pack('<I', 3) + b'abc'
    return body + index + struct.pack('<I', len(index))


def write(target, name, data):
    os.makedirs(os.path.join(ROOT, target), exist_ok=True)
    with open(os.path.join(ROOT, target, name), 'wb') as f:
        f.write(data)


images = [(4, 4, 1, 32, dib(4, 4, 32)), (3, 3, 1, 4, dib(3, 3, 4)), (5, 5, 1, 32, png(5, 5))]
write('IcoFileFuzz', 'mixed.ico', ico(1, images))
write('IcoFileFuzz', 'hotspot.cur', ico(2, [(4, 4, 2, 3, dib(4, 4, 32))]))
write('QxResFuzz', 'group.qxres', container(images))
