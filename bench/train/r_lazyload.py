"""Reads one data frame out of an R package's lazy-load data base (Rdata.rdx and
Rdata.rdb) without R: the bench's way to a data set that ships only with an R
package. Knows the object kinds a data frame of numbers, texts and factors holds."""
import bz2
import gzip
import lzma
import struct
import zlib


class Unserializer:
    def __init__(self, data):
        self.data, self.at, self.refs = data, 0, []

    def int(self):
        (v,) = struct.unpack_from(">i", self.data, self.at)
        self.at += 4
        return v

    def bytes(self, n):
        b = self.data[self.at:self.at + n]
        self.at += n
        return b

    def length(self):
        n = self.int()
        if n == -1:
            hi, lo = self.int(), self.int()
            n = (hi << 32) + lo
        return n

    def start(self):
        if self.bytes(2) != b"X\n":
            raise ValueError("not an XDR serialization")
        version = self.int()
        self.int(), self.int()
        if version == 3:
            self.bytes(self.int())
        return self.item()

    def item(self):
        flags = self.int()
        kind, has_attr, has_tag = flags & 0xFF, bool(flags & 512), bool(flags & 1024)
        if kind == 254 or kind in (253, 242, 241, 251, 250, 252):
            return None
        if kind == 255:
            index = flags >> 8
            return self.refs[(index or self.int()) - 1]
        if kind == 1:  # symbol
            name = self.item()
            self.refs.append(name)
            return name
        if kind in (2, 6, 3, 5, 17, 239, 240):  # pairlists
            attrs = self.item() if has_attr else None
            tag = self.item() if has_tag else None
            head = self.item()
            rest = self.item()
            pairs = [(tag, head)] + (rest if isinstance(rest, list) else [])
            return pairs
        if kind == 4:  # environment
            env = {}
            self.refs.append(env)
            self.int()
            self.item(), self.item(), self.item(), self.item()
            return env
        if kind == 238:  # alternative representation
            info, state, attrs = self.item(), self.item(), self.item()
            return state
        if kind == 9:  # one string
            n = self.int()
            return None if n == -1 else self.bytes(n).decode("utf-8", "replace")
        if kind in (10, 13):
            n = self.length()
            value = list(struct.unpack_from(f">{n}i", self.data, self.at))
            self.at += 4 * n
        elif kind == 14:
            n = self.length()
            value = list(struct.unpack_from(f">{n}d", self.data, self.at))
            self.at += 8 * n
        elif kind in (16, 19, 20):
            value = [self.item() for _ in range(self.length())]
        else:
            raise ValueError(f"unsupported R object type {kind}")
        attrs = named(self.item()) if has_attr else {}
        return RObject(value, attrs) if attrs else value


class RObject(list):
    def __init__(self, value, attrs):
        super().__init__(value)
        self.attrs = attrs


def named(obj):
    """A named R list (a vector with names, or a pairlist) as a dict."""
    if isinstance(obj, RObject) and "names" in obj.attrs:
        return dict(zip(obj.attrs["names"], obj))
    return dict(obj)


def inflate(chunk, compressed):
    if compressed in (2, 3):
        kind, body = chunk[4:5], chunk[5:]
        return {b"2": bz2.decompress, b"Z": lzma.decompress, b"0": lambda b: b}.get(kind, zlib.decompress)(body)
    return zlib.decompress(chunk[4:])


def read_frame(rdx_path, name):
    """name's columns as {column: list}; factors as their level texts."""
    with open(rdx_path, "rb") as f:
        index = named(Unserializer(gzip.decompress(f.read())).start())
    compressed = index.get("compressed", [1])[0]
    offset, size = named(index["variables"])[name]
    with open(rdx_path[:-1] + "b", "rb") as f:
        f.seek(offset)
        frame = Unserializer(inflate(f.read(size), compressed)).start()
    columns = {}
    for column, values in zip(frame.attrs["names"], frame):
        levels = getattr(values, "attrs", {}).get("levels")
        columns[column] = [levels[v - 1] for v in values] if levels else list(values)
    return columns
