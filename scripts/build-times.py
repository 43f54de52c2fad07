#!/usr/bin/env python3
"""Where a build's time goes: per target and per translation unit, with the
critical path and a two-CPU schedule of the build graph.

Reads a finished Ninja build folder:
  .ninja_log          wall time of every edge of the last build;
  compile-times.log   CPU time (user + system) of every compile and link,
                      written by scripts/time-launcher.sh when the folder
                      was configured with it as compiler and linker launcher
                      (optional: without it the CPU columns are empty);
  ninja -t targets    the rule, and so the target, of every output;
  ninja -t graph      the build graph (inputs, order-only ones included).

A fresh two-CPU measurement, no ccache (see docs/developers.md, "Build speed"):
  CCACHE_DISABLE=1 cmake -S . -B build-times -G Ninja -DCMAKE_BUILD_TYPE=Release \\
    -DCMAKE_CXX_COMPILER_LAUNCHER=$PWD/scripts/time-launcher.sh \\
    -DCMAKE_C_COMPILER_LAUNCHER=$PWD/scripts/time-launcher.sh \\
    -DCMAKE_CXX_LINKER_LAUNCHER=$PWD/scripts/time-launcher.sh
  CCACHE_DISABLE=1 taskset -c 0,1 cmake --build build-times -j2
  scripts/build-times.py build-times

The critical path is the longest chain of edges through the graph, each
taking its measured time; the schedule runs the graph on --jobs workers,
starting the ready edge with the longest remaining path first (list
scheduling), which is what an ideal ninja -jN would reach. Both are given
for the wall times of .ninja_log and, where the CPU log is there, for the
CPU times, which a machine shared with other builds disturbs far less.
"""

import argparse
import collections
import heapq
import os
import re
import subprocess
import sys


def read_ninja_log(build):
    """output -> wall seconds of its edge in the last build."""
    times = {}
    with open(os.path.join(build, ".ninja_log")) as log:
        for line in log:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 5:
                continue
            start, end, _mtime, output = int(fields[0]), int(fields[1]), fields[2], fields[3]
            times[output] = (end - start) / 1000.0
    return times


def read_cpu_log(build):
    """output -> CPU seconds (user + system) from scripts/time-launcher.sh."""
    path = os.path.join(build, "compile-times.log")
    times = {}
    if not os.path.exists(path):
        return times
    prefix = os.path.abspath(build) + os.sep
    with open(path) as log:
        for line in log:
            fields = line.split(None, 3)
            if len(fields) < 4:
                continue
            try:
                user, system = float(fields[1]), float(fields[2])
            except ValueError:
                continue
            output = fields[3].strip()
            if output.startswith(prefix):
                output = output[len(prefix):]
            times[output] = user + system
    return times


def ninja(build, *args):
    return subprocess.run(["ninja", "-C", build, *args], check=True, capture_output=True,
                          text=True).stdout


RULE_TARGET = re.compile(r"^[A-Z_]+?__(.+?)(_unscanned)?_[A-Za-z]+$")
DIR_TARGET = re.compile(r"(?:^|/)CMakeFiles/([^/]+)\.dir/")
AUTOGEN_TARGET = re.compile(r"(?:^|/)([^/]+)_autogen(?:/|$|\.)")


def target_of(output, rule):
    match = RULE_TARGET.match(rule)
    if match and rule != "CUSTOM_COMMAND":
        return match.group(1)
    for pattern in (DIR_TARGET, AUTOGEN_TARGET):
        match = pattern.search(output)
        if match:
            return match.group(1)
    return "(other)"


def read_graph(build):
    """Edges of the graph: list of (outputs, inputs) over file paths."""
    labels = {}
    edge_nodes = set()
    into = collections.defaultdict(list)  # edge node -> input file nodes
    out_of = collections.defaultdict(list)  # edge node -> output file nodes
    direct = []  # (input, output, rule) of one-input one-output edges
    node_re = re.compile(r'^"(0x[0-9a-f]+)" \[label="([^"]*)"(, shape=ellipse)?\]')
    arrow_re = re.compile(r'^"(0x[0-9a-f]+)" -> "(0x[0-9a-f]+)"( \[(.*)\])?')
    for line in ninja(build, "-t", "graph", "all").splitlines():
        match = node_re.match(line)
        if match:
            labels[match.group(1)] = match.group(2)
            if match.group(3):
                edge_nodes.add(match.group(1))
            continue
        match = arrow_re.match(line)
        if not match:
            continue
        source, sink, attributes = match.group(1), match.group(2), match.group(4) or ""
        if "arrowhead=none" in attributes:
            into[sink].append(source)
        elif source in edge_nodes:
            out_of[source].append(sink)
        else:
            rule = re.search(r'label="([^"]*)"', attributes)
            direct.append((source, sink, rule.group(1).strip() if rule else ""))
    edges = []
    for edge in edge_nodes:
        # Outputs that nothing needs are printed without a label.
        edges.append(([labels[o] for o in out_of[edge] if o in labels],
                      [labels[i] for i in into[edge] if i in labels], labels[edge]))
    for source, sink, rule in direct:
        edges.append(([labels[sink]], [labels[source]], rule))
    return edges


def schedule(edges, duration, jobs):
    """Longest path and a list schedule on <jobs> workers of the edges, each
    taking duration(outputs) seconds. Returns (critical path seconds, the
    path's outputs, makespan)."""
    producer = {}
    for index, (outputs, _inputs, _rule) in enumerate(edges):
        for output in outputs:
            producer[output] = index
    cost = [duration(outputs) for outputs, _inputs, _rule in edges]
    needs = [set() for _ in edges]
    users = [[] for _ in edges]
    for index, (_outputs, inputs, _rule) in enumerate(edges):
        for item in inputs:
            other = producer.get(item)
            if other is not None and other != index and other not in needs[index]:
                needs[index].add(other)
                users[other].append(index)
    # Longest path from each edge to the end (its own time included).
    order = []
    pending = [len(n) for n in needs]
    ready = [i for i, n in enumerate(pending) if n == 0]
    while ready:
        index = ready.pop()
        order.append(index)
        for user in users[index]:
            pending[user] -= 1
            if pending[user] == 0:
                ready.append(user)
    tail = [0.0] * len(edges)
    after = [None] * len(edges)
    for index in reversed(order):
        best, best_user = 0.0, None
        for user in users[index]:
            if tail[user] > best:
                best, best_user = tail[user], user
        tail[index] = cost[index] + best
        after[index] = best_user
    start = max(range(len(edges)), key=lambda i: tail[i]) if edges else None
    path = []
    while start is not None:
        if cost[start] > 0:
            path.append((edges[start][0][0], cost[start]))
        start = after[start]
    critical = tail[max(range(len(edges)), key=lambda i: tail[i])] if edges else 0.0
    # List scheduling, longest remaining path first.
    pending = [len(n) for n in needs]
    ready = [(-tail[i], i) for i, n in enumerate(pending) if n == 0]
    heapq.heapify(ready)
    running = []  # (finish time, edge)
    now = 0.0
    while ready or running:
        while ready and len(running) < jobs:
            _priority, index = heapq.heappop(ready)
            if cost[index] == 0:
                # Phony and unlogged edges take no worker.
                for user in users[index]:
                    pending[user] -= 1
                    if pending[user] == 0:
                        heapq.heappush(ready, (-tail[user], user))
                continue
            heapq.heappush(running, (now + cost[index], index))
        if not running:
            continue
        now, index = heapq.heappop(running)
        for user in users[index]:
            pending[user] -= 1
            if pending[user] == 0:
                heapq.heappush(ready, (-tail[user], user))
    return critical, path, now


def category(target, benchmark_targets, product_targets):
    if target in benchmark_targets:
        return "benchmarks"
    if re.search(r"[Ff]uzz|Corpus", target):
        return "fuzz corpus"
    if target in product_targets:
        return "product"
    return "tests and rest"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", help="the Ninja build folder of a finished build")
    parser.add_argument("--jobs", type=int, default=2, help="workers of the simulated schedule (2)")
    parser.add_argument("--top", type=int, default=25, help="rows of the target and unit tables (25)")
    arguments = parser.parse_args()
    build = arguments.build

    wall = read_ninja_log(build)
    cpu = read_cpu_log(build)
    rules = {}
    for line in ninja(build, "-t", "targets", "all").splitlines():
        output, _, rule = line.rpartition(": ")
        rules[output] = rule
    edges = read_graph(build)

    benchmark_targets = set()
    for output, rule in rules.items():
        if output.startswith("benchmarks/") and "LINKER" in rule:
            benchmark_targets.add(target_of(output, rule))
    product_targets = set()
    try:
        for item in ninja(build, "-t", "inputs", "product").split():
            if item in rules:
                product_targets.add(target_of(item, rules[item]))
    except subprocess.CalledProcessError:
        pass

    per_target = collections.defaultdict(lambda: [0.0, 0.0, 0])
    units = []
    for output, seconds in wall.items():
        rule = rules.get(output, "")
        if not rule or rule == "phony":
            continue
        target = target_of(output, rule)
        row = per_target[target]
        row[0] += seconds
        row[1] += cpu.get(output, 0.0)
        if "COMPILER" in rule:
            row[2] += 1
            units.append((cpu.get(output, seconds), seconds, output))

    def table_of_targets():
        print(f"{'target':58} {'wall s':>8} {'CPU s':>8} {'units':>5}  kind")
        rows = sorted(per_target.items(), key=lambda item: -(item[1][1] or item[1][0]))
        for target, (seconds, cpu_seconds, count) in rows[:arguments.top]:
            kind = category(target, benchmark_targets, product_targets)
            print(f"{target[:58]:58} {seconds:8.1f} {cpu_seconds:8.1f} {count:5d}  {kind}")

    print(f"Build folder {os.path.abspath(build)}: {len(wall)} edges logged, "
          f"{len(cpu)} with CPU times.")
    print()
    print("Targets (wall: sum of the edge times of .ninja_log; CPU: user + system of the compiles and links)")
    table_of_targets()
    print()
    print("Translation units and precompiled headers")
    print(f"{'CPU s':>8} {'wall s':>8}  output")
    for cpu_seconds, seconds, output in sorted(units, reverse=True)[:arguments.top]:
        print(f"{cpu_seconds:8.1f} {seconds:8.1f}  {output}")
    print()
    sums = collections.defaultdict(lambda: [0.0, 0.0])
    for target, (seconds, cpu_seconds, _count) in per_target.items():
        kind = category(target, benchmark_targets, product_targets)
        sums[kind][0] += seconds
        sums[kind][1] += cpu_seconds
    total_wall = sum(v[0] for v in sums.values())
    total_cpu = sum(v[1] for v in sums.values())
    print(f"{'kind':20} {'wall s':>8} {'CPU s':>8} {'share':>6}")
    for kind, (seconds, cpu_seconds) in sorted(sums.items(), key=lambda item: -item[1][0]):
        share = 100.0 * (cpu_seconds / total_cpu if total_cpu else seconds / total_wall)
        print(f"{kind:20} {seconds:8.1f} {cpu_seconds:8.1f} {share:5.1f}%")
    print(f"{'total':20} {total_wall:8.1f} {total_cpu:8.1f}")
    print()
    logged = [(s, e) for s, e in (map(int, line.split("\t")[:2]) for line in
              open(os.path.join(build, ".ninja_log")) if not line.startswith("#")
              and line.count("\t") >= 4)]
    if logged:
        print(f"Measured build: {(max(e for _, e in logged) - min(s for s, _ in logged)) / 1000.0:.0f} s wall "
              "(first edge start to last edge end)")
    for name, times in (("wall", wall), ("CPU", cpu)):
        if not times:
            continue
        critical, path, makespan = schedule(
            edges, lambda outputs, times=times: max(times.get(o, 0.0) for o in outputs) if outputs else 0.0,
            arguments.jobs)
        print(f"{name} times: critical path {critical:.0f} s, simulated -j{arguments.jobs} build "
              f"{makespan:.0f} s (sum / {arguments.jobs}: "
              f"{(total_wall if name == 'wall' else total_cpu) / arguments.jobs:.0f} s)")
        print("  critical path: " + " -> ".join(
            f"{os.path.basename(o) if '/CMakeFiles/' not in o else o.split('/CMakeFiles/')[1]} "
            f"{s:.0f}" for o, s in path))
    return 0


if __name__ == "__main__":
    sys.exit(main())
