"""Rendering runs without the GIL, on threads that Ctrl-C stops."""

import os
import signal
import threading
import time

import pytest

import midiwav
from conftest import midi

LONG = midi("concerto_for_orchestra_1.mid")  # about 9 minutes


def threads():
    return len(os.listdir("/proc/self/task"))


def test_another_python_thread_runs_while_a_file_renders(renderer):
    ticks = 0
    rendering = threading.Event()
    done = threading.Event()

    def count():
        nonlocal ticks
        rendering.wait()
        while not done.is_set():
            ticks += 1

    counter = threading.Thread(target=count)
    counter.start()
    rendering.set()
    started = time.monotonic()
    out = renderer.render(LONG)
    elapsed = time.monotonic() - started
    done.set()
    counter.join()
    assert out.info["seconds"] > 500
    # Pure Python counting, unhindered: millions of ticks a second when the
    # GIL is free, a few hundred when the render held it.
    assert ticks > 100_000 * elapsed


def interrupt_after(seconds):
    timer = threading.Timer(seconds, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    return timer


@pytest.mark.parametrize("call", ["render", "render_many"])
def test_ctrl_c_stops_the_render_and_leaves_no_thread(renderer, call):
    before = threads()
    timer = interrupt_after(0.3)
    started = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        if call == "render":
            renderer.render(LONG)
        else:
            for _ in renderer.render_many([LONG] * 8, jobs=4):
                pass
    stopped = time.monotonic() - started
    timer.join()
    # Rendering the whole file takes seconds; the signal is heeded within
    # a few blocks.
    assert stopped < 1.5
    assert threads() == before
    # The renderer is whole after it.
    assert renderer.render(midi("fanfare.midi")).audio.any()
