#!/usr/bin/env python3
"""Golden visiting orders of the annealing, written apart from the C++ optimiser.

Each case is a cost table filled from the generator with a seed of its own (cell =
value % 1000, row = origin), the order 0 .. n-1 and a fix flag; the annealing's
order is printed as "n fix_flag seed: order...". The output is committed as
route_order_golden.txt and read by analyses/route_optimizer_test.cpp:

    python3 testing/route_order_golden.py > testing/route_order_golden.txt
"""
import math

FIX_START, FIX_END = 0x100, 0x1
CASES = [(12, 0x101, 7), (40, 0, 11)]


class Generator:
    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 214013 + 2531011) & 0xFFFFFFFF
        return (self.state >> 16) & 0x7FFF


def path_cost(seq, table, n, fix):
    cost = 0.0
    for k in range(1, len(seq)):
        cost += table[seq[k - 1] * n + seq[k]]
    if fix & FIX_START:
        cost += table[0 * n + seq[0]]
    if fix & FIX_END:
        cost += table[seq[-1] * n + n - 1]
    return cost


def schedule(m):
    if m < 20:
        return 50000, 2500, 0.9
    if m < 30:
        return 500000, 25000, 0.9
    if m < 40:
        return 1000000, 35000, 0.9
    return 1500000, 40000, 0.911


def draw(gen, m):
    a = int((gen.next() * m) / 32767.0)
    return m - 1 if a == m else a


def anneal(seq, table, n, fix):
    m = len(seq)
    iterations, period, factor = schedule(m)
    current = list(seq)
    best_seq = list(seq)
    best = cur_cost = path_cost(current, table, n, fix)
    t = best / 50.0
    gen = Generator(1)
    step = 1
    for _ in range(iterations):
        a = draw(gen, m)
        b = draw(gen, m)
        while b == a:
            b = draw(gen, m)
        lo, hi = min(a, b), max(a, b)
        cand = current[:lo] + current[lo:hi + 1][::-1] + current[hi + 1:]
        c = path_cost(cand, table, n, fix)
        x = -((c - cur_cost) / t)
        if x > 708.0:
            accepted = True
        else:
            accepted = math.exp(x) > gen.next() / 32767.0
        if accepted:
            current, cur_cost = cand, c
        if cur_cost < best:
            best, best_seq = cur_cost, list(current)
        step += 1
        if step > period:
            step = 1
            t *= factor
    return best_seq


def main():
    for n, fix, seed in CASES:
        gen = Generator(seed)
        table = [gen.next() % 1000 for _ in range(n * n)]
        first = 1 if fix & FIX_START else 0
        last = n - 1 if fix & FIX_END else n
        free = anneal(list(range(first, last)), table, n, fix)
        order = ([0] if fix & FIX_START else []) + free + ([n - 1] if fix & FIX_END else [])
        print(f"{n} {fix:#x} {seed}: " + " ".join(str(p) for p in order))


if __name__ == "__main__":
    main()
