#!/usr/bin/env python3
"""The release's files, made the same way every time (standard library only):

  release_pack.py readme <template> <out> --name N --version V --exe E [--signer S]
      the player's guide from its template: UTF-8 with a byte-order mark and
      CR LF, so Notepad shows it right
  release_pack.py sums <folder>
      <folder>/SHA256SUMS.txt in sha256sum's format, for every file but itself
  release_pack.py zip <folder> <zip> --epoch SECONDS
      the folder's files as a zip: entries sorted, one time for all, no owner
      or permission extras, names in UTF-8 with the UTF-8 flag set
  release_pack.py list <folder> <zip>
      what was made, with sizes and SHA-256
"""
import argparse
import hashlib
import os
import re
import sys
import time
import zipfile

SUMS = "SHA256SUMS.txt"
UTF8_NAMES = 0x800  # general purpose flag bit 11: names are UTF-8
DOS_EPOCH = 315532800  # 1980-01-01, the earliest time a zip entry can hold
# Made on Windows NTFS with only the archive attribute: no Unix owner or mode
# bits. Not MS-DOS: Info-ZIP's unzip reads the names of an MS-DOS entry as its
# old code page even when the UTF-8 flag is set.
MADE_ON_NTFS = 11
ARCHIVE_ATTRIBUTE = 0x20


class _Entry(zipfile.ZipInfo):
    """A zip entry whose name is UTF-8 with the UTF-8 flag always set, ASCII
    names too (zipfile sets it only for names beyond ASCII, and clears the
    flags an entry is given as it writes it)."""

    def _encodeFilenameFlags(self):
        return self.filename.encode("utf-8"), self.flag_bits | UTF8_NAMES


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def release_files(folder):
    """Every file under folder as a slash-separated relative path, sorted by
    its UTF-8 bytes (the order is the same on every machine and locale)."""
    found = []
    for here, dirs, files in os.walk(folder):
        for name in files + [d for d in dirs if os.path.islink(os.path.join(here, d))]:
            path = os.path.join(here, name)
            rel = os.path.relpath(path, folder).replace(os.sep, "/")
            if os.path.islink(path) or not os.path.isfile(path):
                sys.exit(f"release: {rel} is no plain file (a link or a device); a release holds files only")
            found.append(rel)
    return sorted(found, key=lambda r: r.encode("utf-8"))


def render_readme(template, values, signed):
    """Fills @NAME@ from values and keeps the lines of the '@@if signed' or
    '@@if unsigned' blocks that apply."""
    out = []
    keep = True
    for number, line in enumerate(template.splitlines(), 1):
        block = re.fullmatch(r"@@if (signed|unsigned)", line)
        if block:
            keep = (block.group(1) == "signed") == signed
            continue
        if line == "@@end":
            keep = True
            continue
        if not keep:
            continue

        def fill(m):
            if m.group(1) not in values:
                sys.exit(f"release: line {number} of the guide's template names @{m.group(1)}@, which is not known")
            return values[m.group(1)]

        out.append(re.sub(r"@([A-Z_]+)@", fill, line))
    return "\ufeff" + "".join(line + "\r\n" for line in out)


def cmd_readme(a):
    with open(a.template, encoding="utf-8") as f:
        template = f.read()
    values = {"APP_NAME": a.name, "APP_VERSION": a.version, "EXE": a.exe, "SIGNER": a.signer or ""}
    text = render_readme(template, values, signed=a.signer is not None)
    with open(a.out, "wb") as f:
        f.write(text.encode("utf-8"))


def cmd_sums(a):
    lines = [f"{sha256(os.path.join(a.folder, rel))}  {rel}\n" for rel in release_files(a.folder) if rel != SUMS]
    with open(os.path.join(a.folder, SUMS), "wb") as f:
        f.write("".join(lines).encode("utf-8"))


def cmd_zip(a):
    # The commit's time in UTC, in the two-second steps a zip entry holds.
    t = time.gmtime(max(a.epoch, DOS_EPOCH))
    stamp = (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec - t.tm_sec % 2)
    with zipfile.ZipFile(a.zip, "w") as z:
        for rel in release_files(a.folder):
            info = _Entry(rel, stamp)
            info.create_system = MADE_ON_NTFS
            info.external_attr = ARCHIVE_ATTRIBUTE
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(a.folder, rel), "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)


def cmd_list(a):
    rows = [(a.zip, os.path.basename(a.zip))]
    rows += [(os.path.join(a.folder, rel), "  " + rel) for rel in release_files(a.folder)]
    for path, shown in rows:
        print(f"{os.path.getsize(path):>10}  {sha256(path)}  {shown}")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="command", required=True)
    r = sub.add_parser("readme")
    r.add_argument("template")
    r.add_argument("out")
    r.add_argument("--name", required=True)
    r.add_argument("--version", required=True)
    r.add_argument("--exe", required=True)
    r.add_argument("--signer")
    r.set_defaults(run=cmd_readme)
    s = sub.add_parser("sums")
    s.add_argument("folder")
    s.set_defaults(run=cmd_sums)
    z = sub.add_parser("zip")
    z.add_argument("folder")
    z.add_argument("zip")
    z.add_argument("--epoch", type=int, required=True)
    z.set_defaults(run=cmd_zip)
    listing = sub.add_parser("list")
    listing.add_argument("folder")
    listing.add_argument("zip")
    listing.set_defaults(run=cmd_list)
    a = p.parse_args()
    a.run(a)


if __name__ == "__main__":
    main()
