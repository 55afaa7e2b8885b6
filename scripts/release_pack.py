#!/usr/bin/env python3
"""The release's files, made the same way every time (standard library only):

  release_pack.py source <source folder> <folder>...
      refuses, one "release:" line each, what the named folders of the source
      hold that a release cannot carry to Windows: a name Windows cannot hold
      (or cannot tell from another but by letter case), a link, a device
  release_pack.py out <folder>
      refuses an output folder on whose path Windows cannot run the executable
  release_pack.py readme <template> <out> --name N --version V --exe E
                  --folder F [--signer S [--untrusted]]
      the player's guide from its template: UTF-8 with a byte-order mark and
      CR LF, so Notepad shows it right
  release_pack.py sums <folder>
      <folder>/SHA256SUMS.txt in sha256sum's format, for every file but itself
  release_pack.py zip <folder> <zip> --epoch SECONDS
      the folder's files as a zip, each under the folder's own name (so that
      "extract here" makes that one folder): entries sorted, one time for all,
      no owner or permission extras, names in UTF-8 with the UTF-8 flag set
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


# What Windows keeps out of a name, and the device names it takes a name for
# whatever extension follows them ("con.json" opens the console).
FORBIDDEN = set('<>:"/\\|?*') | {chr(c) for c in range(32)}
DEVICES = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"} | {
    f"{kind}{n}" for kind in ("COM", "LPT") for n in list("123456789") + ["\u00b9", "\u00b2", "\u00b3"]}


def shown(text):
    """A name in double quotes, every character that could hide or break a
    line escaped (controls, quotes, backslashes, bytes that are no UTF-8)."""
    out = []
    for ch in text:
        code = ord(ch)
        if ch in '"\\':
            out.append("\\" + ch)
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif ch == "\r":
            out.append("\\r")
        elif 0xDC80 <= code <= 0xDCFF:  # a byte os.fsdecode could not read as UTF-8
            out.append(f"\\x{code - 0xDC00:02x}")
        elif code < 32 or 0x7F <= code < 0xA0:
            out.append(f"\\u{code:04x}")
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def name_fault(name):
    """Why Windows cannot hold a file or folder of this name, or None."""
    bad = sorted({ch for ch in name if ch in FORBIDDEN})
    if bad:
        return "it holds " + ", ".join(shown(ch) for ch in bad) + ", which Windows keeps out of names"
    if any(0xDC80 <= ord(ch) <= 0xDCFF for ch in name):
        return "it is no UTF-8, which the zip's names are"
    if name.endswith((".", " ")):
        return "it ends in a dot or a space, which Windows drops"
    if name.split(".")[0].rstrip(" ").upper() in DEVICES:
        return "Windows takes it for a device"
    return None


def cmd_source(a):
    faults = []
    for top in a.folders:
        start = os.path.join(a.source, top)
        if not os.path.lexists(start):
            continue
        for here, dirs, files in os.walk(start):
            seen = {}
            for name in sorted(dirs + files):
                path = os.path.join(here, name)
                rel = os.path.relpath(path, a.source).replace(os.sep, "/")
                why = name_fault(name)
                if why:
                    faults.append(f"{shown(rel)}: a name Windows cannot hold: {why}")
                elif os.path.islink(path):
                    faults.append(f"{shown(rel)}: a link, which a release cannot carry")
                elif not (os.path.isfile(path) or os.path.isdir(path)):
                    faults.append(f"{shown(rel)}: neither a file nor a folder, which a release cannot carry")
                folded = name.casefold()
                if folded in seen:
                    faults.append(f"{shown(rel)} and {shown(seen[folded])}: one name to Windows, which ignores letter case")
                else:
                    seen[folded] = rel
            # A link to a folder is reported above, never followed.
            dirs[:] = [d for d in dirs if not os.path.islink(os.path.join(here, d))]
    for f in faults:
        print(f"release: {f}", file=sys.stderr)
    if faults:
        sys.exit(f"release: the source holds {len(faults)} name(s) a release for Windows cannot carry: no zip made")


def cmd_out(a):
    for element in a.folder.split("/"):
        if element in ("", ".", ".."):
            continue
        why = name_fault(element)
        if why:
            sys.exit(f"release: --out {shown(a.folder)} cannot hold the release: its folder {shown(element)} is a name "
                     f"Windows cannot hold ({why}), and the release runs its executable there under Wine")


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


def render_readme(template, values, kinds):
    """Fills @NAME@ from values and keeps the lines of the '@@if <kind>'
    blocks whose kind applies (signed or unsigned; trusted or untrusted, for
    a signature whose certificate does or does not reach a trusted root)."""
    out = []
    keep = True
    for number, line in enumerate(template.splitlines(), 1):
        block = re.fullmatch(r"@@if (signed|unsigned|trusted|untrusted)", line)
        if block:
            keep = block.group(1) in kinds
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
    values = {"APP_NAME": a.name, "APP_VERSION": a.version, "EXE": a.exe, "FOLDER": a.folder,
              "SIGNER": a.signer or ""}
    if a.signer is None:
        kinds = {"unsigned"}
    else:
        kinds = {"signed", "untrusted" if a.untrusted else "trusted"}
    text = render_readme(template, values, kinds)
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
    top = os.path.basename(os.path.normpath(a.folder))
    with zipfile.ZipFile(a.zip, "w") as z:
        for rel in release_files(a.folder):
            info = _Entry(f"{top}/{rel}", stamp)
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
    src = sub.add_parser("source")
    src.add_argument("source")
    src.add_argument("folders", nargs="+")
    src.set_defaults(run=cmd_source)
    o = sub.add_parser("out")
    o.add_argument("folder")
    o.set_defaults(run=cmd_out)
    r = sub.add_parser("readme")
    r.add_argument("template")
    r.add_argument("out")
    r.add_argument("--name", required=True)
    r.add_argument("--version", required=True)
    r.add_argument("--exe", required=True)
    r.add_argument("--folder", required=True)
    r.add_argument("--signer")
    r.add_argument("--untrusted", action="store_true")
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
