"""Helpers the unzip tests use to build archives, including damaged and hostile ones."""
import struct
import zipfile

UNIX = 3


def entry(name, data=b"", mode=None, text=False, stored=False, when=(2021, 8, 31, 13, 45, 0),
          host=UNIX):
    info = zipfile.ZipInfo(name, date_time=when)
    info.create_system = host
    info.compress_type = zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED
    if mode is not None:
        info.external_attr = mode << 16
    if text:
        info.internal_attr = 1
    return info, data


def write(path, entries):
    with zipfile.ZipFile(path, "w") as z:
        for info, data in entries:
            z.writestr(info, data)


def central_records(blob):
    """Offsets of every central directory record with its name."""
    found = []
    at = blob.find(b"PK\x01\x02")
    while at >= 0:
        name_len, = struct.unpack_from("<H", blob, at + 28)
        found.append((at, blob[at + 46:at + 46 + name_len]))
        at = blob.find(b"PK\x01\x02", at + 4)
    return found


FIELDS = {"crc": (16, "<I"), "packed": (20, "<I"), "size": (24, "<I"), "offset": (42, "<I")}


def central_field(path, name, field):
    blob = open(path, "rb").read()
    where, fmt = FIELDS[field]
    for at, stored in central_records(blob):
        if stored == name.encode():
            return struct.unpack_from(fmt, blob, at + where)[0]
    raise KeyError(name)


def patch_central(path, name, field, value):
    blob = bytearray(open(path, "rb").read())
    where, fmt = FIELDS[field]
    for at, stored in central_records(blob):
        if stored == name.encode():
            struct.pack_into(fmt, blob, at + where, value)
    open(path, "wb").write(bytes(blob))
