#!/usr/bin/env python3
"""Writes assets/sample.asc, the bundled sample object: an icosahedron subdivided twice
(162 vertices, 320 faces) in the .asc text the program reads.

Usage: python3 tools/make_sample.py > assets/sample.asc
"""
import math

t = (1 + 5 ** 0.5) / 2
verts = [(-1, t, 0), (1, t, 0), (-1, -t, 0), (1, -t, 0), (0, -1, t), (0, 1, t),
         (0, -1, -t), (0, 1, -t), (t, 0, -1), (t, 0, 1), (-t, 0, -1), (-t, 0, 1)]
faces = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4),
         (11, 10, 2), (10, 7, 6), (7, 1, 8), (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8),
         (3, 8, 9), (4, 9, 5), (2, 4, 11), (6, 2, 10), (8, 6, 7), (9, 8, 1)]
verts = [tuple(c / math.sqrt(sum(x * x for x in v)) for c in v) for v in verts]

for _ in range(2):
    midpoint = {}

    def mid(a, b):
        key = (min(a, b), max(a, b))
        if key not in midpoint:
            m = [(p + q) / 2 for p, q in zip(verts[a], verts[b])]
            n = math.sqrt(sum(x * x for x in m))
            verts.append(tuple(x / n for x in m))
            midpoint[key] = len(verts) - 1
        return midpoint[key]

    new = []
    for a, b, c in faces:
        ab, bc, ca = mid(a, b), mid(b, c), mid(c, a)
        new += [(a, ab, ca), (b, bc, ab), (c, ca, bc), (ab, bc, ca)]
    faces = new

print("Ambient light color: Red=0.3 Green=0.3 Blue=0.3")
print()
print('Named object: "Icosphere"')
print("Tri-mesh, Vertices: %d     Faces: %d" % (len(verts), len(faces)))
print("Vertex list:")
for i, (x, y, z) in enumerate(verts):
    print("Vertex %d:  X:%.6f     Y:%.6f     Z:%.6f" % (i, x, y, z))
print("Face list:")
for i, (a, b, c) in enumerate(faces):
    print("Face %d:    A:%d B:%d C:%d AB:1 BC:1 CA:1" % (i, a, b, c))
