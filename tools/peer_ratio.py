#!/usr/bin/env python3
"""Frames per second of the headless program against the peer benchmark, end to end.

For each draw model and its nearest peer mode, on the peer's UV sphere of about 4 000
and 64 000 faces, at each Viewport size: the headless program runs a script ("speed"
"full", two zoom-outs, the draw model by Space presses, WARMUP frames, then FRAMES timed
frame passes: render, present, name strip) and reports its rate with --timing; the peer
(../shared/peer-bench/glpeer.c, Mesa llvmpipe through OSMesa) draws the same number of
frames at the same Viewport size and thread count (LP_NUM_THREADS). The two run one
after the other, case by case, PASSES times over the whole matrix; each side keeps its
best pass, and the table shows our rate over the peer's.

The rows run first at the specified thread counts (two row bands, four quadrants or
the main thread), then with --threads N against LP_NUM_THREADS=N, N = the processors
of this machine.

Usage: python3 tools/peer_ratio.py       (from the repository root)
Knobs (environment): PASSES=3 FRAMES=100 WARMUP=10 SIZES="1520x980 964x668"
  FACES="4000 64000" MODELS="0 1 2 3 4 5 6 7 8 10 14 15 16 17" CORES=<processors> (0: no
  rows at N threads) BIN=<facetlume-headless> (default: build the release preset)
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PEER_SOURCE = os.path.join(ROOT, "..", "shared", "peer-bench", "glpeer.c")

# draw model: (name, threads as specified, nearest peer mode)
ROWS = {
    0: ("shadow + spot light", 2, "texture"),
    1: ("flat", 2, "flat"),
    2: ("Gouraud", 2, "gouraud"),
    3: ("environment", 2, "envmap"),
    4: ("bump", 2, "bilinear"),
    5: ("texture", 2, "texture"),
    6: ("Gouraud + texture", 2, "texture"),
    7: ("double texture", 2, "envmap"),
    8: ("bump + texture", 2, "bilinear"),
    10: ("flat, float depth", 1, "flat"),
    14: ("nodes", 1, "points"),
    15: ("Phong", 4, "phong"),
    16: ("bilinear + Phong", 4, "bilinear"),
    17: ("glass", 4, "phong"),
}
START_MODEL = 14  # the draw model the program starts in; Space steps to the next


def env_list(name, default):
    return os.environ.get(name, default).split()


def run(command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs)


def build_headless():
    if os.environ.get("BIN"):
        return os.path.abspath(os.environ["BIN"])
    run(["cmake", "--preset", "release"], cwd=ROOT)
    run(["cmake", "--build", "--preset", "release", "-j", "8", "--target", "facetlume-headless"],
        cwd=ROOT)
    return os.path.join(ROOT, "build", "release", "facetlume-headless")


def build_peer(work):
    status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "libosmesa6-dev"],
                            capture_output=True, text=True)
    if "install ok installed" not in status.stdout:
        run(["bash", os.path.join(ROOT, "tools", "install_deps.sh"), "libosmesa6-dev"])
    peer = os.path.join(work, "glpeer")
    run(["cc", "-O2", "-o", peer, PEER_SOURCE, "-lOSMesa", "-lm"])
    return peer


def our_fps(binary, work, sphere, size, model, threads, warmup, frames):
    width, height = (int(v) for v in size.split("x"))
    presses = (model - START_MODEL) % 18
    lines = ["open " + sphere, "key S", "key F4", "key F4"] + ["key SPACE"] * presses
    lines += ["frames %d" % warmup, "frames %d" % frames]
    script = os.path.join(work, "run.script")
    with open(script, "w") as out:
        out.write("\n".join(lines) + "\n")
    command = [binary, "--timing", "--screen", "%dx%d" % (width + 400, height + 100)]
    if threads:
        command += ["--threads", str(threads)]
    result = run(command + [script], cwd=work)
    reports = re.findall(r"frames \d+: [0-9.]+ ms, ([0-9.]+) frames per second", result.stderr)
    return float(reports[-1])


def peer_fps(peer, mode, faces, size, threads, warmup, frames):
    environment = dict(os.environ, LP_NUM_THREADS=str(threads))
    result = run([peer, "--quiet", "--mode", mode, "--faces", str(faces), "--size", size,
                  "--frames", str(frames), "--warmup", str(warmup)], env=environment)
    return float(re.search(r" fps=([0-9.]+)", result.stdout).group(1))


def main():
    passes = int(os.environ.get("PASSES", "3"))
    frames = int(os.environ.get("FRAMES", "100"))
    warmup = int(os.environ.get("WARMUP", "10"))
    sizes = env_list("SIZES", "1520x980 964x668")
    faces_wanted = [int(f) for f in env_list("FACES", "4000 64000")]
    models = [int(m) for m in env_list("MODELS", "0 1 2 3 4 5 6 7 8 10 14 15 16 17")]
    cores = int(os.environ.get("CORES", str(os.cpu_count())))

    work = tempfile.mkdtemp(prefix="facetlume-peer-")
    try:
        binary = build_headless()
        peer = build_peer(work)
        spheres = {}
        for faces in faces_wanted:
            spheres[faces] = os.path.join(work, "sphere-%d.3ds" % faces)
            run([sys.executable, os.path.join(ROOT, "tools", "make_sphere.py"), str(faces),
                 spheres[faces]])
        # A case: (size, model, our --threads or 0, peer threads, faces)
        cases = []
        for size in sizes:
            for model in models:
                for faces in faces_wanted:
                    cases.append((size, model, 0, ROWS[model][1], faces))
            if cores > 0:
                for model in models:
                    for faces in faces_wanted:
                        cases.append((size, model, cores, cores, faces))
        best = {}
        for number in range(passes):
            print("pass %d of %d: %d cases" % (number + 1, passes, len(cases)), file=sys.stderr)
            for case in cases:
                size, model, threads, peer_threads, faces = case
                ours = our_fps(binary, work, spheres[faces], size, model, threads, warmup, frames)
                theirs = peer_fps(peer, ROWS[model][2], faces, size, peer_threads, warmup, frames)
                old = best.get(case, (0.0, 0.0))
                best[case] = (max(old[0], ours), max(old[1], theirs))
        print_tables(sizes, models, faces_wanted, cores, best, passes)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def face_label(faces):
    # The peer's sphere: stacks = round(0.5 + sqrt(N / 4)), slices = round(N / 2(stacks - 1)).
    stacks = max(3, round(0.5 + (faces / 4.0) ** 0.5))
    slices = max(3, round(faces / (2.0 * (stacks - 1))))
    return "{:,}".format(2 * slices * (stacks - 1)).replace(",", " ") + " faces"


def print_tables(sizes, models, faces_wanted, cores, best, passes):
    for size in sizes:
        print("\nViewport %s, best of %d interleaved passes: our frames per second / the "
              "peer's (ratio)\n" % (size, passes))
        print("| draw model (threads) vs peer mode (threads) | " +
              " | ".join(face_label(f) for f in faces_wanted) + " |")
        print("|---|" + "---|" * len(faces_wanted))
        for threads_asked in ([0, cores] if cores > 0 else [0]):
            for model in models:
                name, specified, mode = ROWS[model]
                ours = specified if threads_asked == 0 else threads_asked
                if threads_asked and model == START_MODEL:
                    ours = 1  # the nodes are drawn on the main thread whatever --threads says
                peer_threads = specified if threads_asked == 0 else threads_asked
                cells = []
                for faces in faces_wanted:
                    a, b = best[(size, model, threads_asked, peer_threads, faces)]
                    cells.append("%.2fx (%.0f / %.0f)" % (a / b, a, b))
                print("| %d %s (%d) vs %s (%d) | %s |" % (model, name, ours, mode, peer_threads,
                                                          " | ".join(cells)))


if __name__ == "__main__":
    main()
