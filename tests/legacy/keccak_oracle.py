#!/usr/bin/env python3
"""Independent Keccak-256 oracle for the routes digest tests.

The sponge below is plain Python. It is first checked against hashlib's
SHA3-256 (same permutation and rate, domain suffix 0x06); the same code with
the original submission's suffix 0x01 then gives Keccak-256. Prints the
vectors the C++ test holds.
"""
import hashlib

RC = [0x0000000000000001, 0x0000000000008082, 0x800000000000808A, 0x8000000080008000,
      0x000000000000808B, 0x0000000080000001, 0x8000000080008081, 0x8000000000008009,
      0x000000000000008A, 0x0000000000000088, 0x0000000080008009, 0x000000008000000A,
      0x000000008000808B, 0x800000000000008B, 0x8000000000008089, 0x8000000000008003,
      0x8000000000008002, 0x8000000000000080, 0x000000000000800A, 0x800000008000000A,
      0x8000000080008081, 0x8000000000008080, 0x0000000080000001, 0x8000000080008008]
ROT = [[0, 36, 3, 41, 18], [1, 44, 10, 45, 2], [62, 6, 43, 15, 61],
       [28, 55, 25, 21, 56], [27, 20, 39, 8, 14]]
M64 = (1 << 64) - 1


def rol(v, n):
    return ((v << n) | (v >> (64 - n))) & M64 if n else v


def keccak_f(a):
    for rc in RC:
        c = [a[x][0] ^ a[x][1] ^ a[x][2] ^ a[x][3] ^ a[x][4] for x in range(5)]
        d = [c[(x - 1) % 5] ^ rol(c[(x + 1) % 5], 1) for x in range(5)]
        a = [[a[x][y] ^ d[x] for y in range(5)] for x in range(5)]
        b = [[0] * 5 for _ in range(5)]
        for x in range(5):
            for y in range(5):
                b[y][(2 * x + 3 * y) % 5] = rol(a[x][y], ROT[x][y])
        a = [[b[x][y] ^ (~b[(x + 1) % 5][y] & b[(x + 2) % 5][y]) for y in range(5)]
             for x in range(5)]
        a[0][0] ^= rc
    return a


def sponge(msg, suffix, rate=136, out=32):
    p = bytearray(msg) + bytes([suffix])
    p += bytes((-len(p)) % rate)
    p[-1] |= 0x80
    a = [[0] * 5 for _ in range(5)]
    for off in range(0, len(p), rate):
        blk = p[off:off + rate]
        for i in range(rate // 8):
            a[i % 5][i // 5] ^= int.from_bytes(blk[8 * i:8 * i + 8], "little")
        a = keccak_f(a)
    res = b"".join(a[i % 5][i // 5].to_bytes(8, "little") for i in range(rate // 8))
    return res[:out]


def message(n):
    return bytes((i * 7 + 3) & 0xFF for i in range(n))


if __name__ == "__main__":
    cases = [b"", b"abc", message(135), message(136), message(137), b"a\x00b"]
    for m in cases:
        assert sponge(m, 0x06) == hashlib.sha3_256(m).digest(), len(m)
    for m in cases:
        print(len(m), sponge(m, 0x01).hex())
