#!/usr/bin/env python3
"""Checks of a made release, for scripts/release-test.sh (standard library
only). Each command prints what is wrong and exits 1, or exits 0.

  release_checks.py zip-form <zip> <epoch> <folder>
      every entry inside the one top folder <folder>/, sorted, at the commit's
      time, with the UTF-8 flag, made on NTFS with no permission bits and no
      extra fields (central directory and local headers both)
  release_checks.py version <contract.h> <zip> <guide> <exe>
      kAppVersion is the zip's version, the guide's and the executable's
      version resource's
  release_checks.py guide <guide> <window_layout.cpp> <exe> <usage> <folder>
                    (signed|untrusted|unsigned) [signer]
      the guide's form (byte-order mark, CR LF, at most two screens), every
      [button] it names is a label of the window and in the executable, every
      command it names is in the executable's usage, the zip's top folder,
      and what it says about signing (untrusted: signed, but the chain reaches
      no trusted root) and checking the download
  release_checks.py first-difference <exe> <other exe>
      where two executables first differ: the byte offset and the section
      (from objdump -h) or the PE headers it lies in
  release_checks.py seams (none|some) <exe>
      whether the executable's bytes hold the prefix of a test seam's
      variable, "D2R_TEST_", in UTF-8 or in UTF-16LE: none for a release,
      some for the build the tests use (which shows the search finds them)
"""
import os
import re
import struct
import subprocess
import sys
import time
import zipfile

faults = []


def fault(text):
    faults.append(text)


def contract(header, name):
    with open(header, encoding="utf-8") as f:
        m = re.search(name + r' = "([^"]*)"', f.read())
    if not m:
        sys.exit(f"{header} names no {name}")
    return m.group(1)


def zip_form(path, epoch, top):
    t = time.gmtime(epoch)
    stamp = (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec - t.tm_sec % 2)
    with open(path, "rb") as f:
        raw = f.read()
    with zipfile.ZipFile(path) as z:
        entries = z.infolist()
    names = [e.filename for e in entries]
    for n in names:
        # "Extract here" must make the one folder and nothing beside it.
        if not n.startswith(top + "/") or "/../" in "/" + n or "\\" in n:
            fault(f"{n}: not inside the top folder {top}/")
    if names != sorted(names, key=lambda n: n.encode("utf-8")):
        fault("entries are not sorted")
    for e in entries:
        if e.is_dir():
            fault(f"{e.filename}: a folder entry")
        if not e.flag_bits & 0x800:
            fault(f"{e.filename}: no UTF-8 flag")
        if e.date_time != stamp:
            fault(f"{e.filename}: time {e.date_time}, not the commit's {stamp}")
        if e.create_system != 11 or e.external_attr != 0x20:
            fault(f"{e.filename}: made on {e.create_system} with attributes {e.external_attr:#x}")
        if e.extra:
            fault(f"{e.filename}: extra field in the central directory")
        # The local header, which some readers trust instead.
        sig, _, flags, _, mtime, mdate, _, _, _, name_len, extra_len = struct.unpack(
            "<IHHHHHIIIHH", raw[e.header_offset:e.header_offset + 30])
        local_name = raw[e.header_offset + 30:e.header_offset + 30 + name_len]
        if sig != 0x04034B50 or local_name != e.filename.encode("utf-8"):
            fault(f"{e.filename}: local header does not match")
        if extra_len or not flags & 0x800:
            fault(f"{e.filename}: local header with extra field or without the UTF-8 flag")
    if not entries:
        fault("the zip is empty")


def version_resource(exe, key):
    """A text of the executable's version information, found by its UTF-16
    key after the resource's VS_VERSION_INFO key (the value follows the key's
    terminator and padding)."""
    with open(exe, "rb") as f:
        data = f.read()
    # Searched only inside the version resource: the program's own code may
    # spell the same key (it reads other programs' versions).
    start = data.find("VS_VERSION_INFO\0".encode("utf-16-le"))
    if start < 0:
        return None
    at = data.find((key + "\0").encode("utf-16-le"), start)
    if at < 0:
        return None
    at += len(key + "\0") * 2
    while data[at:at + 2] == b"\0\0":
        at += 2
    end = at
    while end < len(data) and data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le")


def version(header, zip_path, guide, exe):
    app_version = contract(header, "kAppVersion")
    app_name = contract(header, "kAppName")
    if not zip_path.endswith(f"-{app_version}.zip"):
        fault(f"zip {zip_path} does not carry version {app_version}")
    with open(guide, encoding="utf-8-sig") as f:
        title = f.readline().rstrip("\r\n")
    if title != f"{app_name} {app_version}":
        fault(f"the guide's title is '{title}', not '{app_name} {app_version}'")
    for key in ("ProductVersion", "FileVersion"):
        found = version_resource(exe, key)
        if found != app_version:
            fault(f"the executable's {key} is {found!r}, not {app_version}")


# What the guide must tell a player, by the names the window gives them.
REQUIRED_BUTTONS = ["검사", "대상 폴더", "설치", "실행 인수 복사", "바로가기 만들기", "설치 상태", "제거",
                    "선택 백업 복구", "이전 설치기 기록 가져오기", "진단 정보"]
MAX_LINES = 80  # two screens of Notepad


def guide(path, layout_source, exe, usage_path, folder, kind, signer):
    with open(path, "rb") as f:
        raw = f.read()
    if not raw.startswith(b"\xef\xbb\xbf"):
        fault("the guide has no byte-order mark")
    if re.search(rb"(?<!\r)\n", raw) or re.search(rb"\r(?!\n)", raw):
        fault("the guide has a line end other than CR LF")
    text = raw.decode("utf-8-sig")
    lines = text.split("\r\n")
    if len(lines) > MAX_LINES:
        fault(f"the guide is {len(lines)} lines long, more than two screens ({MAX_LINES})")
    if re.search(r"@[A-Z_]+@|^@@", text, re.M):
        fault("the guide holds a placeholder that was not filled in")

    with open(layout_source, encoding="utf-8") as f:
        labels = set(re.findall(r'\{L"(?:BUTTON|STATIC)", "([^"]*)"', f.read()))
    # A label the window changes while it runs stands as a named constant in
    # the layout's header.
    header = os.path.splitext(layout_source)[0] + ".h"
    if os.path.exists(header):
        with open(header, encoding="utf-8") as f:
            labels |= set(re.findall(r'constexpr const char\* k\w*Label = "([^"]*)"', f.read()))
    with open(exe, "rb") as f:
        binary = f.read()
    named = re.findall(r"\[([^\]]+)\]", text)
    for name in named:
        if name not in labels:
            fault(f"the guide names [{name}], which is no label of the window")
        elif name.encode("utf-8") + b"\0" not in binary:
            fault(f"the guide names [{name}], which the executable does not hold")
    for name in REQUIRED_BUTTONS:
        if name not in named:
            fault(f"the guide does not name [{name}]")

    with open(usage_path, encoding="utf-8") as f:
        usage = f.read()
    for command in re.findall(r"VelmoraInstaller\.exe (-{0,2}[a-z][a-z-]*)", text):
        if f"VelmoraInstaller.exe {command}" not in usage:
            fault(f"the guide names the command '{command}', which the executable's usage does not")

    for needed in ("certutil -hashfile VelmoraInstaller.exe SHA256", "Get-FileHash VelmoraInstaller.exe",
                   "SHA256SUMS.txt", "-mod ", " -txt"):
        if needed not in text:
            fault(f"the guide does not say '{needed}'")
    if folder not in text:
        fault(f"the guide does not name the zip's top folder {folder}")
    if kind != "unsigned":
        if f'"{signer}"의 디지털 서명' not in text:
            fault(f"the signed release's guide does not name the signer {signer}")
        if "디지털 서명이 없습니다" in text:
            fault("the signed release's guide says it is unsigned")
        if (kind == "untrusted") != ("알 수 없는 게시자" in text):
            fault(f"the {kind} signature's guide " + ("does not say" if kind == "untrusted" else "says") +
                  " that Windows shows an unknown publisher")
    elif "디지털 서명이 없습니다" not in text or "Windows의 PC 보호" not in text:
        fault("the unsigned release's guide does not say it is unsigned and what Windows shows")


def first_difference(a, b):
    with open(a, "rb") as f:
        one = f.read()
    with open(b, "rb") as f:
        two = f.read()
    at = next((i for i, (x, y) in enumerate(zip(one, two)) if x != y), min(len(one), len(two)))
    if one == two:
        return
    sections = subprocess.run(["x86_64-w64-mingw32-objdump", "-h", a], capture_output=True, text=True).stdout
    where, first = None, None
    for m in re.finditer(r"^\s*\d+\s+(\S+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+[0-9a-f]+\s+([0-9a-f]+)", sections, re.M):
        name, size, offset = m.group(1), int(m.group(2), 16), int(m.group(3), 16)
        if offset and (first is None or offset < first):
            first = offset
        if offset and offset <= at < offset + size:
            where = f"section {name} (file offset {offset:#x}, {at - offset:#x} into it)"
    if where is None and first is not None and at < first:
        pe = struct.unpack_from("<I", one, 0x3C)[0]
        field = {pe + 8: " (the time stamp)", pe + 24 + 64: " (the checksum)"}.get(at - at % 4, "")
        where = "the PE headers" + field
    if where is None:
        where = "no section (padding or a signature)"
    differing = sum(x != y for x, y in zip(one, two)) + abs(len(one) - len(two))
    fault(f"first difference at byte offset {at:#x}, in {where}; {differing} bytes differ"
          f" ({len(one)} and {len(two)} bytes long)")


SEAM_PREFIX = "D2R_TEST_"


def seams(want, exe):
    with open(exe, "rb") as f:
        binary = f.read()
    found = [form for form, needle in (("UTF-8", SEAM_PREFIX.encode("utf-8")),
                                         ("UTF-16LE", SEAM_PREFIX.encode("utf-16-le")))
             if needle in binary]
    if want == "none" and found:
        fault(f"{exe} holds {SEAM_PREFIX!r} in {' and '.join(found)}: a test seam in a release")
    elif want == "some" and not found:
        fault(f"{exe} holds no {SEAM_PREFIX!r} in either form: the test build has lost its seams,"
              " or the search finds nothing")


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == "zip-form":
        zip_form(args[0], int(args[1]), args[2])
    elif command == "version":
        version(*args)
    elif command == "first-difference":
        first_difference(*args)
    elif command == "seams":
        seams(args[0], args[1])
    elif command == "guide":
        guide(args[0], args[1], args[2], args[3], args[4], args[5], args[6] if len(args) > 6 else "")
    else:
        sys.exit(f"unknown check {command}")
    for f in faults:
        print(f)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
