"""Renders in a loop keep resident memory flat."""

import resource

import midiwav
from conftest import midi


def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * resource.getpagesize()


def test_two_hundred_renders_keep_resident_memory_flat(renderer):
    source = midi("nyquist_test.mid")
    with open(source, "rb") as f:
        data = f.read()
    for _ in range(20):
        renderer.render(source).pcm()
    settled = resident_bytes()
    for i in range(200):
        out = renderer.render(data if i % 2 else source)
        out.pcm(24)
        out.stems
    grown = resident_bytes() - settled
    # Each render holds about a megabyte of samples: 200 of them kept would
    # be 200 MB.
    assert grown < 16 << 20, grown
