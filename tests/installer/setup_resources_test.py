#!/usr/bin/env python3
"""The resources of the Windows programs, read from their PE files. The installer: the icon group
"SETUP-LOGO-ICO" with nine 32-bit images (16 to 256 pixels) and a manifest that asks for asInvoker
and lists Windows Vista, 7, 8, 8.1 and 10, per-monitor DPI awareness and the common controls 6.
Both the installer and the game: a version resource whose numbers and strings are the project's
version, with the product name and each program's description, and a manifest of that version.
usage: setup_resources_test.py <qirn-setup.exe> <qirn-<version>.exe> <version>"""
import struct, sys
from xml.etree import ElementTree


def read_resources(path):
    """{(type, name): bytes} of the first language of every resource."""
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    nsec = struct.unpack_from("<H", data, pe + 6)[0]
    optsize = struct.unpack_from("<H", data, pe + 20)[0]
    opt = pe + 24
    magic = struct.unpack_from("<H", data, opt)[0]
    dd = opt + (112 if magic == 0x20b else 96)
    res_rva, res_size = struct.unpack_from("<II", data, dd + 2 * 8)
    secs = opt + optsize
    def rva2off(rva):
        for i in range(nsec):
            s = secs + 40 * i
            vsize, va, rsize, roff = struct.unpack_from("<IIII", data, s + 8)
            if va <= rva < va + max(vsize, rsize):
                return roff + rva - va
    base = rva2off(res_rva)
    def name(off):
        n = struct.unpack_from("<H", data, base + off)[0]
        return data[base + off + 2: base + off + 2 + 2 * n].decode("utf-16-le")
    def entries(off):
        named, ids = struct.unpack_from("<HH", data, base + off + 12)
        for i in range(named + ids):
            n, target = struct.unpack_from("<II", data, base + off + 16 + 8 * i)
            key = name(n & 0x7fffffff) if n & 0x80000000 else n
            yield key, target
    def leaf(target):
        while target & 0x80000000:
            target = next(entries(target & 0x7fffffff))[1]
        rva, size = struct.unpack_from("<II", data, base + target)
        o = rva2off(rva)
        return data[o:o + size]
    out = {}
    for t, sub in entries(0):
        for n, lang in entries(sub & 0x7fffffff):
            out[(t, n)] = leaf(lang)
    return out


def version_node(blob, off=0):
    """One node of a version resource: (key, value bytes, value type, children)."""
    length, value_length, value_type = struct.unpack_from("<HHH", blob, off)
    end = off + length
    pos = off + 6
    key_end = pos
    while blob[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = blob[pos:key_end].decode("utf-16-le")
    pos = (key_end + 2 + 3) & ~3
    size = value_length * 2 if value_type == 1 else value_length
    value = blob[pos:pos + size]
    pos = (pos + size + 3) & ~3
    children = []
    while pos < end:
        child = version_node(blob, pos)
        children.append(child[:4])
        pos = (pos + child[4] + 3) & ~3
    return key, value, value_type, children, length


def utf16_string(value):
    return value.decode("utf-16-le").rstrip("\0")


def check_version(label, resources, version, description, failures):
    """The version resource and the manifest's version of one program."""
    numbers = [int(n) for n in version.split(".")] + [0] * (4 - len(version.split(".")))
    blobs = [d for (t, n), d in resources.items() if t == RT_VERSION]
    if len(blobs) != 1:
        failures.append("%s: %d version resources" % (label, len(blobs)))
        return
    key, fixed, _, children, _ = version_node(blobs[0])
    if key != "VS_VERSION_INFO" or len(fixed) != 52:
        failures.append("%s: version resource %r with %d bytes of fixed information" % (label, key, len(fixed)))
        return
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIIIII", fixed)
    if signature != 0xFEEF04BD:
        failures.append("%s: fixed version information has signature %#x" % (label, signature))
    expected = [(numbers[0] << 16) | numbers[1], (numbers[2] << 16) | numbers[3]]
    for what, got in (("file", [file_ms, file_ls]), ("product", [product_ms, product_ls])):
        if got != expected:
            failures.append("%s: numeric %s version %d.%d.%d.%d, expected %s" % (
                label, what, got[0] >> 16, got[0] & 0xffff, got[1] >> 16, got[1] & 0xffff, ".".join(map(str, numbers))))
    tables = [table for k, _, _, c in children if k == "StringFileInfo" for table in c]
    translations = [struct.unpack("<HH", v) for k, _, _, c in children if k == "VarFileInfo"
                    for ck, v, _, _ in c if ck == "Translation" and len(v) == 4]
    if len(tables) != 1:
        failures.append("%s: %d string tables" % (label, len(tables)))
        return
    table_key, _, _, strings = tables[0]
    values = {k: utf16_string(v) for k, v, _, _ in strings}
    # The shell looks the strings up under the language and code page that Translation names.
    if ["%04X%04X" % t for t in translations] != [table_key.upper()]:
        failures.append("%s: translations %r do not name the string table %s" % (label, translations, table_key))
    for name, want in (("FileVersion", version), ("ProductVersion", version), ("ProductName", "Qirn"),
                       ("FileDescription", description)):
        if values.get(name) != want:
            failures.append("%s: %s is %r, expected %r" % (label, name, values.get(name), want))
    manifests = [d for (t, n), d in resources.items() if t == RT_MANIFEST]
    if len(manifests) == 1:
        identity = ElementTree.fromstring(manifests[0]).find("{urn:schemas-microsoft-com:asm.v1}assemblyIdentity")
        got = identity.get("version") if identity is not None else None
        if got != ".".join(map(str, numbers)):
            failures.append("%s: manifest version %r, expected %s" % (label, got, ".".join(map(str, numbers))))


if len(sys.argv) != 4:
    sys.exit(__doc__)
setup_path, game_path, project_version = sys.argv[1:]
out = read_resources(setup_path)
game = read_resources(game_path)

RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 14, 16, 24
failures = []
group = out.get((RT_GROUP_ICON, "SETUP-LOGO-ICO"))
if group is None:
    failures.append("no icon group SETUP-LOGO-ICO: %r" % [k for k in out if k[0] == RT_GROUP_ICON])
else:
    count = struct.unpack_from("<H", group, 4)[0]
    images = []
    for i in range(count):
        w, h, _, _, _, bits, _, _ = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        images.append((w or 256, h or 256, bits))
    expected = [(s, s, 32) for s in (16, 24, 32, 48, 64, 72, 96, 128, 256)]
    if sorted(images) != expected:
        failures.append("icon images %r, expected %r" % (images, expected))
manifests = [d for (t, n), d in out.items() if t == RT_MANIFEST]
if len(manifests) != 1:
    failures.append("%d manifests" % len(manifests))
else:
    text = manifests[0].decode("utf-8")
    if 'level="asInvoker"' not in text:
        failures.append("manifest does not ask for asInvoker")
    for system, guid in (("Vista", "e2011457-1546-43c5-a5fe-008deee3d3f0"), ("7", "35138b9a-5d96-4fbd-8e2d-a2440225f93a"),
                         ("8", "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38"), ("8.1", "1f676c76-80e1-4239-95bb-83d0f6d0da78"),
                         ("10", "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a")):
        if guid not in text:
            failures.append("manifest does not list Windows " + system)
    # Per-monitor scaling (v2, older forms as fallback) in the application's settings, and the
    # common controls of version 6, each in the namespace the system reads it from.
    root = ElementTree.fromstring(manifests[0])
    asm1, asm3 = "{urn:schemas-microsoft-com:asm.v1}", "{urn:schemas-microsoft-com:asm.v3}"
    settings = root.find(asm3 + "application/" + asm3 + "windowsSettings")
    for tag, value in (("{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness", "PerMonitorV2, PerMonitor"),
                       ("{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware", "true/pm")):
        found = settings.find(tag) if settings is not None else None
        if found is None or (found.text or "").strip() != value:
            failures.append("manifest lacks %s = %s in the application settings" % (tag, value))
    controls = [a.attrib for a in root.iterfind(asm1 + "dependency/" + asm1 + "dependentAssembly/" + asm1 + "assemblyIdentity")
                if a.get("name") == "Microsoft.Windows.Common-Controls"]
    if not any(c.get("version") == "6.0.0.0" and c.get("publicKeyToken") == "6595b64144ccf1df" for c in controls):
        failures.append("manifest does not depend on the common controls 6: %r" % controls)
check_version("qirn-setup", out, project_version, "Qirn setup", failures)
check_version("game", game, project_version, "Qirn labyrinth game", failures)
for f in failures:
    print("FAIL:", f)
print("all passed" if not failures else "%d failure(s)" % len(failures))
sys.exit(1 if failures else 0)
