#!/usr/bin/env python3
"""The installer's resources, read from its PE file: the icon group "SETUP-LOGO-ICO" with nine
32-bit images (16 to 256 pixels) and a manifest that asks for asInvoker and lists Windows Vista,
7, 8, 8.1 and 10, per-monitor DPI awareness and the common controls 6. usage: setup_resources_test.py <qirn-setup.exe>"""
import struct, sys
from xml.etree import ElementTree
data = open(sys.argv[1], "rb").read()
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

RT_GROUP_ICON, RT_MANIFEST = 14, 24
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
for f in failures:
    print("FAIL:", f)
print("all passed" if not failures else "%d failure(s)" % len(failures))
sys.exit(1 if failures else 0)
