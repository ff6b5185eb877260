#!/usr/bin/env python3
"""Writes the 3D model widget's models (res/models, served under "/models/"): three JSON models made of boxes (an aircraft, a helicopter
and a bird whose wings flap through morph targets) and one OBJ/MTL box per inertial device family."""
import json
import math
import os
import sys

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..', 'res', 'models')


def box(center, size, angle=0.0):
    """The eight corners of a box, turned by angle about the vertical axis, and its twelve triangles."""
    cx, cy, cz = center
    sx, sy, sz = (s / 2 for s in size)
    corners = []
    for dx in (-sx, sx):
        for dy in (-sy, sy):
            for dz in (-sz, sz):
                x = dx * math.cos(angle) - dz * math.sin(angle)
                z = dx * math.sin(angle) + dz * math.cos(angle)
                corners.append((round(cx + x, 3), round(cy + dy, 3), round(cz + z, 3)))
    quads = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
    triangles = []
    for a, b, c, d in quads:
        triangles += [(a, b, c), (a, c, d)]
    return corners, triangles


def json_model(parts, materials, morphs=None):
    """parts: (corners, triangles, material); morphs: name -> list of parts' corners in the same order."""
    vertices, faces = [], []
    for corners, triangles, material in parts:
        base = len(vertices) // 3
        for corner in corners:
            vertices += corner
        for a, b, c in triangles:
            faces += [2, base + a, base + b, base + c, material]
    model = {'metadata': {'formatVersion': 3, 'generatedBy': 'tools/models/make-models.py'},
             'scale': 1.0, 'materials': [{'DbgName': name, 'colorDiffuse': color, 'shading': 'phong',
                                          'specularCoef': 20} for name, color in materials],
             'vertices': vertices, 'faces': faces, 'morphTargets': []}
    for name, corner_sets in (morphs or {}).items():
        flat = []
        for corners in corner_sets:
            for corner in corners:
                flat += corner
        model['morphTargets'].append({'name': name, 'vertices': flat})
    return model


def write(name, text):
    with open(os.path.join(OUT, name), 'w') as out:
        out.write(text)


def aircraft():
    body, wing, tail = 0, 1, 2
    parts = [box((0, 0, 0), (6, 6, 50)) + (body,), box((0, 0, 3), (44, 1, 8)) + (wing,),
             box((0, 0, -21), (16, 1, 5)) + (wing,), box((0, 5, -21), (1, 9, 5)) + (tail,),
             box((0, 0, 26), (4, 4, 3)) + (tail,)]
    return json_model(parts, [('body', [0.85, 0.86, 0.88]), ('wing', [0.55, 0.58, 0.62]), ('tail', [0.0, 0.46, 0.78])])


def helicopter():
    parts = [box((0, 0, 0), (8, 8, 16)) + (0,), box((0, 1, -14), (2, 2, 18)) + (0,),
             box((0, 7, 0), (2, 6, 2)) + (1,), box((0, 10, 0), (40, 0.6, 2.5)) + (1,),
             box((0, 10, 0), (2.5, 0.6, 40)) + (1,), box((1.5, 2, -22), (0.6, 8, 1.5)) + (1,),
             box((0, -6, 0), (10, 0.8, 1)) + (2,)]
    return json_model(parts, [('body', [0.2, 0.35, 0.2]), ('rotor', [0.15, 0.15, 0.15]), ('skid', [0.4, 0.4, 0.4])])


def bird():
    """Wings up, level and down: three morph targets of one sequence, played as a one-second loop."""
    def parts(lift):
        wing = 14
        return [box((0, 0, 0), (4, 4, 14)) + (0,), box((0, 1, 9), (3, 3, 4)) + (0,),
                box((0, 1, 12), (1, 1, 3)) + (1,), box((-wing / 2 - 2, lift / 2, 0), (wing, 0.8, 6)) + (0,),
                box((wing / 2 + 2, lift / 2, 0), (wing, 0.8, 6)) + (0,), box((0, 0, -9), (8, 0.6, 4)) + (0,)]
    rest = parts(0)
    morphs = {}
    for i, lift in enumerate([8, 0, -8, 0]):
        morphs['flap_%03d' % i] = [p[0] for p in parts(lift)]
    return json_model(rest, [('feathers', [0.93, 0.45, 0.55]), ('beak', [0.1, 0.1, 0.1])], morphs)


def device(name, size, color, connector):
    corners, triangles = box((0, 0, 0), size)
    plug, plug_triangles = box((0, 0, size[2] / 2 + 1.5), connector)
    lines = ['# A box model of an inertial device family, made by tools/models/make-models.py',
             'mtllib %s.mtl' % name, 'o %s' % name]
    for x, y, z in corners + plug:
        lines.append('v %s %s %s' % (x, y, z))
    lines.append('usemtl body')
    lines += ['f %d %d %d' % (a + 1, b + 1, c + 1) for a, b, c in triangles]
    lines.append('usemtl connector')
    lines += ['f %d %d %d' % (a + 9, b + 9, c + 9) for a, b, c in plug_triangles]
    write('%s.obj' % name, '\n'.join(lines) + '\n')
    write('%s.mtl' % name, 'newmtl body\nKd %s %s %s\nKs 0.3 0.3 0.3\nNs 30\n\nnewmtl connector\nKd 0.7 0.6 0.3\n'
          % tuple(color))


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, model in (('aircraft', aircraft()), ('helicopter', helicopter()), ('bird', bird())):
        write('%s.json' % name, json.dumps(model, separators=(',', ':')) + '\n')
    device('ZO3', (30, 10, 40), (0.2, 0.2, 0.22), (6, 6, 3))
    device('UB1', (24, 12, 24), (0.1, 0.3, 0.6), (5, 5, 3))
    device('KT5-35', (36, 14, 44), (0.75, 0.75, 0.78), (8, 8, 3))
    device('KT5-15', (30, 12, 36), (0.6, 0.62, 0.66), (7, 7, 3))
    device('PW5', (40, 16, 40), (0.15, 0.15, 0.15), (8, 8, 3))


main()
