#!/usr/bin/env python3
"""Independent check of a ZIP archive written by the program.

Usage: check_zip.py ARCHIVE [NAME=PATH ...]

Checks with Python's zipfile that every member tests good (testzip) and that each NAME extracts
byte for byte equal to PATH. Then walks the archive's own structure: every local header matches
its central record, every deflated member is raw deflate data (no gzip or zlib framing) starting
right after the local header, name and extra field, inflating to exactly its size and CRC-32, and
the next local header (or the central directory) starts right where that data ends.
Prints OK and exits 0, or prints the first fault and exits 1.
"""
import struct
import sys
import zipfile
import zlib


def fail(msg):
    print("FAULT:", msg)
    sys.exit(1)


def same_content(zf, name, path):
    with zf.open(name) as a, open(path, "rb") as b:
        while True:
            x = a.read(1 << 20)
            y = b.read(1 << 20)
            if x != y:
                return False
            if not x:
                return True


def main():
    archive = sys.argv[1]
    with zipfile.ZipFile(archive) as zf:
        bad = zf.testzip()
        if bad is not None:
            fail("testzip: %s" % bad)
        names = zf.namelist()
        for pair in sys.argv[2:]:
            name, path = pair.split("=", 1)
            if name not in names:
                fail("missing member %r in %r" % (name, names))
            if not same_content(zf, name, path):
                fail("member %r differs from %s" % (name, path))

    with open(archive, "rb") as f:
        data = f.read()
    eocd = data.rfind(b"PK\x05\x06")
    if eocd < 0:
        fail("no end record")
    _, _, _, n_disk, n_total, cd_size, cd_off, c_len = struct.unpack_from("<IHHHHIIH", data, eocd)
    if eocd + 22 + c_len != len(data):
        fail("file does not end with the end record and its comment")
    if cd_off + cd_size != eocd or n_disk != n_total:
        fail("directory size/offset/counts disagree")
    members = []
    pos = cd_off
    for _ in range(n_total):
        (sig, ver_made, ver_need, flags, method, mtime, mdate, crc, csize, usize, nlen, xlen, clen,
         disk, iattr, eattr, loff) = struct.unpack_from("<IHHHHHHIIIHHHHHII", data, pos)
        if sig != 0x02014B50:
            fail("bad central signature at %d" % pos)
        name = data[pos + 46:pos + 46 + nlen]
        members.append((loff, name, method, crc, csize, usize, flags, xlen, data[pos + 46 + nlen:pos + 46 + nlen + xlen]))
        pos += 46 + nlen + xlen + clen
    if pos != eocd:
        fail("directory records do not fill the directory")
    members.sort()
    expected_start = 0
    for loff, name, method, crc, csize, usize, cflags, cxlen, cextra in members:
        if loff != expected_start:
            fail("member %r starts at %d, previous data ended at %d" % (name, loff, expected_start))
        (sig, ver, flags, lmethod, t, dte, lcrc, lcsize, lusize, nlen, xlen) = struct.unpack_from("<IHHHHHIIIHH", data, loff)
        if sig != 0x04034B50:
            fail("bad local signature for %r" % name)
        if (lmethod, lcrc, lcsize, lusize, flags) != (method, crc, csize, usize, cflags):
            fail("local header of %r disagrees with its central record" % name)
        if data[loff + 30:loff + 30 + nlen] != name or data[loff + 30 + nlen:loff + 30 + nlen + xlen] != cextra:
            fail("local name or extra of %r disagrees" % name)
        start = loff + 30 + nlen + xlen
        body = data[start:start + csize]
        if method == 8:
            if body[:2] == b"\x1f\x8b":
                fail("gzip header left in %r" % name)
            d = zlib.decompressobj(-15)
            out_len = 0
            out_crc = 0
            for i in range(0, len(body), 1 << 20):
                chunk = d.decompress(body[i:i + (1 << 20)])
                out_len += len(chunk)
                out_crc = zlib.crc32(chunk, out_crc)
            rest = d.flush()
            out_len += len(rest)
            out_crc = zlib.crc32(rest, out_crc)
            if not d.eof or d.unused_data:
                fail("deflate data of %r does not end exactly at its compressed size" % name)
            if out_len != usize or out_crc != crc:
                fail("deflate data of %r inflates to the wrong size or CRC" % name)
        elif method == 0:
            if csize != usize or zlib.crc32(body) != crc:
                fail("stored member %r has wrong size or CRC" % name)
        else:
            fail("unexpected method %d" % method)
        expected_start = start + csize
    if expected_start != cd_off:
        fail("directory starts at %d, last data ended at %d" % (cd_off, expected_start))
    print("OK")


main()
