#!/usr/bin/env python3
"""Evaluates DRAW script expressions (one per line of the file named by argv[1]) with
Python's own arithmetic: IEEE division, math.fmod for %, halves away from zero for ROUND,
float.fromhex for the 0x form. Prints repr of each value, or NULL."""
import math
import re
import sys

NULL = None


def div(a, b):
    if b == 0:
        if a == 0 or math.isnan(a):
            return NULL
        return math.copysign(math.inf, a) * math.copysign(1.0, b)
    return a / b


def round_away(x):
    a = abs(x)
    f = math.floor(a)
    r = f + 1 if a - f >= 0.5 else f
    return math.copysign(r, x)


def finite_only(f):
    return lambda x: x if not math.isfinite(x) else float(f(x))


FUNCS1 = {
    "ABS": abs, "INT": finite_only(math.floor), "FLOOR": finite_only(math.floor),
    "CEIL": finite_only(math.ceil), "ROUND": finite_only(round_away), "SGN": lambda x: 1.0 if x > 0 else -1.0 if x < 0 else 0.0,
}


class Parser:
    def __init__(self, text):
        self.t = text
        self.i = 0

    def blanks(self):
        while self.i < len(self.t) and self.t[self.i] in " \t":
            self.i += 1

    def peek(self):
        self.blanks()
        return self.t[self.i] if self.i < len(self.t) else ""

    def expr(self):
        v = self.term()
        while self.peek() in ("+", "-") and self.peek():
            op = self.t[self.i]
            self.i += 1
            r = self.term()
            v = NULL if v is NULL or r is NULL else (v + r if op == "+" else v - r)
            if v is not NULL and math.isnan(v):
                v = NULL
        return v

    def term(self):
        v = self.unary()
        while self.peek() in ("*", "/", "%") and self.peek():
            op = self.t[self.i]
            self.i += 1
            r = self.unary()
            if v is NULL or r is NULL:
                v = NULL
            elif op == "*":
                v = v * r
            elif op == "/":
                v = div(v, r)
            else:
                v = NULL if r == 0 or not math.isfinite(v) else math.fmod(v, r)
            if v is not NULL and math.isnan(v):
                v = NULL
        return v

    def unary(self):
        c = self.peek()
        if c == "+":
            self.i += 1
            return self.unary()
        if c == "-":
            self.i += 1
            v = self.unary()
            return NULL if v is NULL else -v
        return self.primary()

    def primary(self):
        c = self.peek()
        if c == "(":
            self.i += 1
            v = self.expr()
            assert self.peek() == ")"
            self.i += 1
            return v
        m = re.compile(r"0[xX][0-9A-Fa-f]+|[0-9]*\.?[0-9]+").match(self.t, self.i)
        if m and c in "0123456789.":
            self.i = m.end()
            s = m.group(0)
            return float.fromhex(s) if s[:2].lower() == "0x" else float(s)
        m = re.compile(r"[A-Za-z_]+").match(self.t, self.i)
        name = m.group(0).upper()
        self.i = m.end()
        assert self.peek() == "("
        self.i += 1
        args = [self.expr()]
        while self.peek() == ",":
            self.i += 1
            args.append(self.expr())
        assert self.peek() == ")"
        self.i += 1
        if any(a is NULL for a in args):
            return NULL
        if len(args) == 1:
            return float(FUNCS1[name](args[0]))
        x, y = args
        if name == "MIN":
            return x if x < y else y
        return x if x > y else y


def main():
    with open(sys.argv[1]) as f:
        for line in f:
            v = Parser(line.rstrip("\n")).expr()
            print("NULL" if v is NULL or math.isnan(v) else repr(v))


main()
