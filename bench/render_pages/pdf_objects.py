# Writes a PDF file of numbered objects (1 0 obj, 2 0 obj, ...; object 1 the
# catalog) with its cross-reference table: shared by the fixture makers here.
def write_pdf(path, objs):
    out = b"%PDF-1.4\n"
    offs = []
    for i, o in enumerate(objs):
        offs.append(len(out))
        out += str(i + 1).encode() + b" 0 obj\n" + o + b"\nendobj\n"
    x = len(out)
    n = len(objs) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % n + b"".join(b"%010d 00000 n \n" % o for o in offs)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n" % n + str(x).encode() + b"\n%%EOF\n"
    with open(path, "wb") as f:
        f.write(out)

def type1_program(path):
    # A .t1 file: clear text to "eexec", the binary encrypted part, then 512
    # zeros and cleartomark (Length1, Length2, Length3).
    data = open(path, "rb").read()
    e = data.index(b"eexec") + 5
    while data[e] in b"\r\n":
        e += 1
    z = data.rindex(b"0" * 64)
    while data[z - 1:z] in (b"0", b"\r", b"\n"):
        z -= 1
    return data, e, z - e, len(data) - z
