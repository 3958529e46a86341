#!/usr/bin/env python3
"""The request log's mask patterns against Python's re: for a table of patterns, replacements and
texts, mask_pattern_tool's result equals re.sub's on the same bytes; patterns outside the forms
the mask understands are refused (the log then writes no body), and so are searches that would
take too long.

Python's "$" also matches before a final line feed and its "." also matches CR, so the
reference uses "\\Z" for "$" and the texts keep CR away from "."; replacements use the "$"
forms ($&, $1, $$), turned into a function for re.sub.

mask_pattern_check.py <mask_pattern_tool> [wine-run.sh]"""
import re
import subprocess
import sys
import unittest

# (pattern, replacement, text)
SAME_AS_RE = [
    # the forms a mask is written in
    (rb"password=[^&]*", b"password=***", b"user=me&password=hunter2&x=1"),
    (rb"password=[^&]*", b"password=***", b"password=a&password=&password=bc"),
    (rb'"token"\s*:\s*"[^"]*"', b'"token":"***"', b'{"token" : "ab\\"c", "n": 1}'),
    (rb"(secret|key)=\w+", b"$1=***", b"secret=abc123&key=Q_9&other=secretly"),
    (rb"(?:pin|pwd)=\d{4,6}\b", b"$&!", b"pin=1234 pwd=1234567 pin=12345x pin=123456"),
    (rb"Bearer [A-Za-z0-9._~+/-]+=*", b"Bearer <hidden>", b"auth: Bearer abc.DEF-1/2+3==; next"),
    (rb"card=(\d{4})\d{8}(\d{4})", b"card=$1********$2", b"card=1234567812345678 card=12"),
    # quantifiers, greedy and lazy, counted
    (rb"a.*b", b"<$&>", b"xaabcabdb\nab"),
    (rb"a.*?b", b"<$&>", b"xaabcabdb\nab"),
    (rb"a+?", b"-", b"caaat"),
    (rb"x*", b"-", b"abxd"),
    (rb"x*?", b"-", b"axxb"),
    (rb"(ab)?c", b"[$1]", b"abc c ac"),
    (rb"a{2}", b"#", b"aaaaa"),
    (rb"a{2,}", b"#", b"a aa aaaaa"),
    (rb"a{1,3}?b", b"#", b"aaaab ab"),
    (rb"(a|ab)(c|bcd)(d*)", b"[$1|$2|$3]", b"abcd"),
    (rb"(a*)*b", b"<$&>", b"aaab b"),  # the group differs: Python keeps an empty last turn
    (rb"(a*)+", b"<$&>", b"aab"),
    # alternation order: the first way that matches wins
    (rb"foo|foobar", b"X", b"foobar"),
    (rb"foobar|foo", b"X", b"foobar foo"),
    (rb"|a", b"-", b"aa"),
    # classes and escapes
    (rb"[a-c\d_]+", b"#", b"abc_19-xyz"),
    (rb"[^\s,]+", b"<$&>", b"one, two\tthree\r\nfour"),
    (rb"[\]\\\-]", b"#", b"a]b\\c-d"),
    (rb"[-a]|[b-]", b"#", b"-ab-c"),
    (rb"\W+", b"_", b"a, b;;c\x80\xffd"),
    (rb"\S\s\D", b"#", b"1 a2 3b c"),
    (rb"\.\*\+\?\(\)\{\}\|\^\$\/", b"#", b"x.*+?(){}|^$/y"),
    (rb"\t|\n|\r|\f|\v", b"_", b"a\tb\nc\rd\fe\vf"),
    (b"[\x80-\xff]+", b"?", b"caf\xc3\xa9 na\xefve"),
    (rb".", b"#", b"a\x00\xff"),
    # anchors and word boundaries
    (rb"^a", b"#", b"aaa"),
    (rb"a$", b"#", b"aaa\n"),
    (rb"a$", b"#", b"aaa"),
    (rb"^$", b"#", b""),
    (rb"\bab", b"#", b"ab cab ab_ab"),
    (rb"\Bb\B", b"#", b"abc b bb"),
    (rb"\b", b"|", b"ab cd"),
    # replacement forms
    (rb"(\w+)@(\w+)", b"$2 at $1 ($$)", b"me@host you@there"),
    (rb"(a)(b)?", b"[$2]", b"ab a"),
    (rb"k", b"$", b"kk"),
    (rb"k", b"$x$", b"k"),
    (rb"(a)", b"$1$12", b"a"),
    # nothing to mask
    (rb"password=\w+", b"***", b""),
    (rb"password=\w+", b"***", b"user=me"),
]

# Patterns outside the understood forms: refused, never passed through.
REFUSED = [
    rb"(a)\1", rb"a(?=b)", rb"a(?!b)", rb"(?<n>a)", rb"(?<=a)b", rb"\p{L}", rb"\x41", rb"\u0041",
    rb"\cA", rb"\0", rb"a**", rb"a{2", rb"a{,2}", rb"a{3,2}", rb"(a", rb"a)", rb"[a", rb"[b-a]",
    rb"*a", rb"+", rb"?", rb"^*", rb"\b+", rb"a{1001}", b"a\\", rb"\q", rb"]", rb"}",
    b"(" * 300 + b")" * 300, rb"((a{1000}){1000}){1000}",
]


def reference_pattern(pattern):
    """Python's form of a mask pattern: "$" outside classes becomes "\\Z"."""
    out, in_class, i = b"", False, 0
    while i < len(pattern):
        c = pattern[i:i + 1]
        if c == b"\\":
            out += pattern[i:i + 2]
            i += 2
            continue
        if c == b"[" and not in_class:
            in_class = True
        elif c == b"]" and in_class:
            in_class = False
        elif c == b"$" and not in_class:
            c = rb"\Z"
        out += c
        i += 1
    return out


def reference_replacement(replacement):
    def expand(match):
        out, i = b"", 0
        while i < len(replacement):
            c = replacement[i:i + 1]
            following = replacement[i + 1:i + 2]
            if c == b"$" and following == b"$":
                out += b"$"
                i += 2
            elif c == b"$" and following == b"&":
                out += match.group(0)
                i += 2
            elif c == b"$" and following.isdigit():
                digits = replacement[i + 1:i + 3] if replacement[i + 2:i + 3].isdigit() else following
                number = int(digits)
                if number <= (match.re.groups or 0):
                    out += match.group(number) or b""
                i += 1 + len(digits)
            else:
                out += c
                i += 1
        return out
    return expand


def reference(pattern, replacement, text):
    return re.sub(reference_pattern(pattern), reference_replacement(replacement), text)


class MaskPatternTest(unittest.TestCase):
    runner = tool = None

    def run_tool(self, cases):
        lines = "".join("x%s x%s x%s\n" % (p.hex(), r.hex(), t.hex()) for p, r, t in cases)
        command = ([self.runner] if self.runner else []) + [self.tool]
        result = subprocess.run(command, input=lines.encode(), capture_output=True, check=True,
                                timeout=600)
        answers = result.stdout.decode().split()
        self.assertEqual(len(answers), len(cases), result.stderr.decode()[-2000:])
        return [bytes.fromhex(a[1:]) if a.startswith("=") else None for a in answers]

    def test_replacements_equal_pythons(self):
        for (pattern, replacement, text), got in zip(SAME_AS_RE, self.run_tool(SAME_AS_RE)):
            with self.subTest(pattern=pattern, text=text):
                self.assertEqual(got, reference(pattern, replacement, text))

    def test_unknown_forms_are_refused(self):
        cases = [(p, b"***", b"aaa secret (a) \\") for p in REFUSED]
        for (pattern, _r, _t), got in zip(cases, self.run_tool(cases)):
            with self.subTest(pattern=pattern[:40]):
                self.assertIsNone(got)

    def test_searches_are_bounded(self):
        # Each way of splitting the a's is tried before failing: far beyond the step budget.
        # A long text with a pattern that scans to the end from every byte stays within it.
        long_text = b"x=" + b"a" * 200000 + b"&"
        cases = [(rb"(a|a)*b", b"-", b"a" * 40),
                 (rb"(a*)*$b", b"-", b"a" * 5000),
                 (rb"x=[^&]*", b"x=***", long_text),
                 (rb"a*c", b"-", b"a" * 2000),
                 (rb"a*c", b"-", b"a" * 200000)]
        got = self.run_tool(cases)
        self.assertIsNone(got[0])
        self.assertIsNone(got[1])
        self.assertEqual(got[2], b"x=***&")
        self.assertEqual(got[3], reference(rb"a*c", b"-", b"a" * 2000))
        self.assertIsNone(got[4])


if __name__ == "__main__":
    MaskPatternTest.tool = sys.argv[1]
    MaskPatternTest.runner = sys.argv[2] if len(sys.argv) > 2 else None
    unittest.main(argv=sys.argv[:1], verbosity=2)
