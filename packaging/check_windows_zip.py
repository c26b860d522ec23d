"""Checks the Windows zip: exactly the program and LISEZMOI.txt in one folder named like the
archive; the program a 64-bit GUI one carrying its identity (version resource with this version
and product name, icon, manifest) and, as a resource, the very WebView2 loader of the SDK it was
built with (nothing ships beside it); the notice readable by Notepad, and telling what to check
before the first run: the publisher the program is signed by, or that it is unsigned.

usage: check_windows_zip.py ZIP VERSION PRODUCT_NAME LOADER_DLL PUBLISHER
PUBLISHER is the signing certificate's common name, or "" for an unsigned program."""

import struct
import sys
import zipfile
from pathlib import PurePosixPath

MACHINE_AMD64 = 0x8664
SUBSYSTEM_WINDOWS_GUI = 2
RT_RCDATA, RT_ICON_GROUP, RT_VERSION, RT_MANIFEST = 10, 14, 16, 24


class PE:
    """Just enough of the PE format to read the header and the resource tree."""

    def __init__(self, data):
        if data[:2] != b"MZ":
            raise ValueError("not an MZ executable")
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        self.machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data,
                                                                               pe + 4)
        optional = pe + 24
        if struct.unpack_from("<H", data, optional)[0] != 0x20B:
            raise ValueError("not a PE32+ image")
        self.subsystem = struct.unpack_from("<H", data, optional + 68)[0]
        self.rsrc_rva, self.rsrc_size = struct.unpack_from("<II", data, optional + 112 + 2 * 8)
        # The certificate table's entry holds a file offset, not an RVA.
        _, self.certificates_size = struct.unpack_from("<II", data, optional + 112 + 4 * 8)
        self.sections = []
        for i in range(sections):
            _, vsize, rva, raw_size, raw = struct.unpack_from("<8sIIII", data,
                                                              optional + optional_size + 40 * i)
            self.sections.append((rva, max(vsize, raw_size), raw))

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f"RVA {rva:#x} is in no section")

    def _entries(self, table):
        base = self.offset(self.rsrc_rva)
        named, numbered = struct.unpack_from("<HH", self.data, base + table + 12)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", self.data, base + table + 16 + 8 * i)
            yield name, target

    def resources(self):
        """{type id: [data bytes, ...]} for every resource (any name, any language)."""
        found = {}
        if not self.rsrc_rva:
            return found
        base = self.offset(self.rsrc_rva)

        def leaves(target):
            if target & 0x80000000:
                for _, child in self._entries(target & 0x7FFFFFFF):
                    yield from leaves(child)
            else:
                rva, size = struct.unpack_from("<II", self.data, base + target)
                yield self.data[self.offset(rva):self.offset(rva) + size]

        for kind, target in self._entries(0):
            found[kind] = list(leaves(target))
        return found


def version_info(block):
    """(fixed file version, fixed product version, {string name: value}) of a VS_VERSIONINFO."""
    strings = {}
    fixed = None

    def walk(off):
        nonlocal fixed
        length, value_length, kind = struct.unpack_from("<HHH", block, off)
        end = off + 6
        while block[end:end + 2] != b"\0\0":
            end += 2
        key = block[off + 6:end].decode("utf-16-le")
        pos = (end + 2 + 3) & ~3
        size = value_length * 2 if kind == 1 else value_length
        value = block[pos:pos + size]
        if key == "VS_VERSION_INFO" and value_length:
            signature, _, fms, fls, pms, pls = struct.unpack_from("<6I", value)
            assert signature == 0xFEEF04BD, "bad VS_FIXEDFILEINFO signature"
            fixed = ((fms >> 16, fms & 0xFFFF, fls >> 16, fls & 0xFFFF),
                     (pms >> 16, pms & 0xFFFF, pls >> 16, pls & 0xFFFF))
        elif kind == 1 and value_length:
            strings[key] = value.decode("utf-16-le").rstrip("\0")
        child = (pos + size + 3) & ~3
        while child < off + length:
            child = (walk(child) + 3) & ~3
        return off + length

    walk(0)
    return fixed[0], fixed[1], strings


def main(path, version, product, loader_path, publisher):
    problems = []
    top = PurePosixPath(PurePosixPath(path).name.removesuffix(".zip"))
    with zipfile.ZipFile(path) as z:
        names = sorted(n for n in z.namelist() if not n.endswith("/"))
        expected = sorted(str(top / n) for n in ("corvane-installer.exe", "LISEZMOI.txt"))
        if names != expected:
            return [f"the zip holds {names}, expected {expected}"]
        exe = PE(z.read(str(top / "corvane-installer.exe")))
        notice = z.read(str(top / "LISEZMOI.txt"))
    with open(loader_path, "rb") as f:
        loader = f.read()

    if exe.machine != MACHINE_AMD64:
        problems.append(f"corvane-installer.exe is for machine {exe.machine:#x}, not x64")
    if exe.subsystem != SUBSYSTEM_WINDOWS_GUI:
        problems.append(f"corvane-installer.exe has subsystem {exe.subsystem}, not Windows GUI")
    resources = exe.resources()
    for kind, what in ((RT_ICON_GROUP, "icon"), (RT_MANIFEST, "manifest"),
                       (RT_VERSION, "version resource")):
        if not resources.get(kind):
            problems.append(f"corvane-installer.exe carries no {what}")
    if loader not in resources.get(RT_RCDATA, []):
        problems.append(f"corvane-installer.exe does not carry {loader_path}")
    elif PE(loader).machine != MACHINE_AMD64:
        problems.append("the loader the program carries is not x64")
    if resources.get(RT_VERSION):
        file_version, product_version, strings = version_info(resources[RT_VERSION][0])
        numbers = tuple(int(n) for n in (version + ".0.0.0").split(".")[:4])
        expected_strings = {"FileVersion": version, "ProductVersion": version,
                            "ProductName": product, "FileDescription": product}
        if (file_version, product_version) != (numbers, numbers):
            problems.append(f"fixed versions {file_version}, {product_version}, expected {numbers}")
        for key, value in expected_strings.items():
            if strings.get(key) != value:
                problems.append(f"version resource {key} is {strings.get(key)!r}, "
                                f"expected {value!r}")
        print(f"corvane-installer.exe: x64 GUI, {strings}")
    if bool(exe.certificates_size) != bool(publisher):
        problems.append("corvane-installer.exe " + ("is not signed" if publisher else "is signed") +
                        ", unlike what the read-me is made for")

    # Notepad reads UTF-8 without a byte-order mark, and CRLF everywhere.
    try:
        text = notice.decode("utf-8")
    except UnicodeDecodeError:
        problems.append("LISEZMOI.txt is not UTF-8")
        text = ""
    if notice.count(b"\n") != notice.count(b"\r\n"):
        problems.append("LISEZMOI.txt has bare line feeds")
    if version not in text or "WebView2" not in text or "@" in text:
        problems.append("LISEZMOI.txt lacks the version or the WebView2 runtime, "
                        "or kept a template placeholder")
    # What the player checks before the first run: the sum always, and the publisher's name
    # where there is one; clicking past the system's warning only for an unsigned program.
    if publisher:
        expected = [f"signé par « {publisher} »", "Signatures numériques", "SHA256SUMS"]
        unexpected = ["n'est pas signé", "Exécuter quand même"]
    else:
        expected = ["n'est pas signée", "SHA256SUMS"]
        unexpected = ["signé par"]
    expected.append(f"corvane-installer-{version}-win64.exe")
    flowing = " ".join(text.split())  # words found across line breaks
    for words in expected:
        if words not in flowing:
            problems.append(f"LISEZMOI.txt does not say {words!r}")
    for words in unexpected:
        if words in flowing:
            problems.append(f"LISEZMOI.txt says {words!r}")
    return problems


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    found = main(*sys.argv[1:])
    for problem in found:
        print(f"FAIL: {problem}", file=sys.stderr)
    sys.exit(1 if found else 0)
