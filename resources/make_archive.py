#!/usr/bin/env python3
"""Makes and checks converter archives.

  make_archive.py build OUTPUT NAME=PATH [NAME=PATH ...]
      Writes a ZIP archive: each PATH (a file, or a folder taken with
      everything below it) goes in under NAME. Symbolic links are stored as the
      files they point to, since a safe extractor refuses links that leave the
      archive. The archive is reproducible: entries sorted by name, one fixed
      time stamp, modes normalised to 0755 (folders, executables) or 0644.

  make_archive.py check ARCHIVE
      Fails with one clear line unless ARCHIVE is a ZIP archive holding an
      executable file "ebook-convert" at its top level.
"""

import os
import stat
import sys
import zipfile

FIXED_TIME = (2021, 8, 31, 0, 0, 0)
CONVERTER = "ebook-convert"
# Already compressed content gains nothing from deflate.
STORED_SUFFIXES = (".zip", ".png", ".jpg", ".jpeg", ".gif", ".woff", ".woff2", ".gz", ".bz2",
                   ".xz", ".rcc")


def collect(name, path, entries):
    """Adds (archive name, source path or None for a folder) pairs to entries."""
    if os.path.isdir(path):
        entries[name + "/"] = None
        for child in os.listdir(path):
            collect(name + "/" + child, os.path.join(path, child), entries)
    elif os.path.isfile(path):
        entries[name] = path
    else:
        raise SystemExit(f"make_archive: {path} is neither a file nor a folder (a broken link?)")


def make_info(name, path):
    info = zipfile.ZipInfo(name, FIXED_TIME)
    info.create_system = 3  # Unix, so that the mode bits below count
    if path is None:
        mode = stat.S_IFDIR | 0o755
        info.external_attr = (mode << 16) | 0x10
        info.compress_type = zipfile.ZIP_STORED
    else:
        executable = os.stat(path).st_mode & 0o111
        mode = stat.S_IFREG | (0o755 if executable else 0o644)
        info.external_attr = mode << 16
        stored = name.lower().endswith(STORED_SUFFIXES)
        info.compress_type = zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED
    return info


def build(output, specs):
    entries = {}
    for spec in specs:
        name, sep, path = spec.partition("=")
        if not sep or not name or name.startswith("/") or ".." in name.split("/"):
            raise SystemExit(f"make_archive: bad entry {spec!r}; expected NAME=PATH")
        collect(name.rstrip("/"), path, entries)
    partial = f"{output}.{os.getpid()}.partial"
    with zipfile.ZipFile(partial, "w", allowZip64=True) as archive:
        for name in sorted(entries):
            path = entries[name]
            info = make_info(name, path)
            if path is None:
                archive.writestr(info, b"")
            else:
                with open(path, "rb") as source, archive.open(info, "w", force_zip64=True) as sink:
                    while chunk := source.read(1 << 20):
                        sink.write(chunk)
    os.replace(partial, output)


def check(path):
    try:
        with zipfile.ZipFile(path) as archive:
            info = archive.getinfo(CONVERTER)
    except FileNotFoundError:
        return f"{path}: no such file"
    except zipfile.BadZipFile:
        return f"{path}: not a ZIP archive"
    except KeyError:
        return f"{path}: holds no \"{CONVERTER}\" at its top level"
    mode = info.external_attr >> 16
    if info.is_dir() or (mode and not stat.S_ISREG(mode)):
        return f"{path}: \"{CONVERTER}\" is not a plain file"
    if info.create_system != 3 or not mode & 0o111:
        return f"{path}: \"{CONVERTER}\" is not marked executable"
    return None


def main(argv):
    if len(argv) >= 3 and argv[1] == "build":
        build(argv[2], argv[3:])
        return 0
    if len(argv) == 3 and argv[1] == "check":
        problem = check(argv[2])
        if problem:
            print(f"converter archive {problem}", file=sys.stderr)
            return 1
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
