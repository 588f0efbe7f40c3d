#!/usr/bin/env python3
"""Writes the UV sphere of the peer benchmark (../shared/peer-bench) as a .3ds object:
`stacks` latitude bands and `slices` longitude segments chosen from the wanted face
count as the peer chooses them, a fan of triangles at each pole, two triangles per cell
between, wound so that the normals point outwards: 2 * slices * (stacks - 1) faces
(4000 -> 4030, 64000 -> 64008). The poles are single vertices and the seam is shared,
since the program makes its own texture coordinates.

Usage: python3 tools/make_sphere.py FACES OUT.3ds
"""
import math
import struct
import sys


def sphere(faces_wanted):
    stacks = max(3, round(0.5 + math.sqrt(faces_wanted / 4.0)))
    slices = max(3, round(faces_wanted / (2.0 * (stacks - 1))))
    vertices = [(0.0, -1.0, 0.0)]
    for ring in range(1, stacks):
        latitude = math.pi * ring / stacks - math.pi / 2
        for s in range(slices):
            longitude = 2 * math.pi * s / slices
            vertices.append((math.cos(latitude) * math.cos(longitude), math.sin(latitude),
                             math.cos(latitude) * math.sin(longitude)))
    vertices.append((0.0, 1.0, 0.0))
    top = len(vertices) - 1

    def ring_vertex(ring, s):
        return 1 + (ring - 1) * slices + s % slices

    faces = []
    for s in range(slices):
        faces.append((0, ring_vertex(1, s), ring_vertex(1, s + 1)))
        faces.append((top, ring_vertex(stacks - 1, s + 1), ring_vertex(stacks - 1, s)))
        for ring in range(1, stacks - 1):
            a, b = ring_vertex(ring, s), ring_vertex(ring, s + 1)
            c, d = ring_vertex(ring + 1, s), ring_vertex(ring + 1, s + 1)
            faces.append((a, d, b))
            faces.append((a, c, d))
    return vertices, faces


def chunk(chunk_id, payload):
    return struct.pack("<HI", chunk_id, 6 + len(payload)) + payload


def sphere_3ds(vertices, faces):
    vertex_list = struct.pack("<H", len(vertices)) + b"".join(
        struct.pack("<3f", *v) for v in vertices)
    face_list = struct.pack("<H", len(faces)) + b"".join(
        struct.pack("<4H", a, b, c, 7) for a, b, c in faces)
    mesh = chunk(0x4100, chunk(0x4110, vertex_list) + chunk(0x4120, face_list))
    return chunk(0x4D4D, chunk(0x3D3D, chunk(0x4000, b"Sphere\0" + mesh)))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_sphere.py FACES OUT.3ds")
    vertices, faces = sphere(int(sys.argv[1]))
    if len(vertices) > 65534 or len(faces) > 65534:
        sys.exit("make_sphere.py: more than 65534 vertices or faces")
    with open(sys.argv[2], "wb") as out:
        out.write(sphere_3ds(vertices, faces))


if __name__ == "__main__":
    main()
