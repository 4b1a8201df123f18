"""Rendering runs without the GIL, on threads that Ctrl-C stops."""

import os
import signal
import threading
import time

import numpy as np
import pytest

import midiwav
from conftest import midi

LONG = midi("concerto_for_orchestra_1.mid")  # about 9 minutes


def thread_names():
    """The names of this process's threads; one that ends meanwhile is left out."""
    names = []
    for task in os.listdir("/proc/self/task"):
        try:
            with open(f"/proc/self/task/{task}/comm") as f:
                names.append(f.read().strip())
        except FileNotFoundError:
            pass
    return names


def settled(condition, seconds=3):
    """Whether `condition()` holds within `seconds`: the threads FluidSynth's
    OpenMP starts from a render thread end after it, on their own."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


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


@pytest.mark.parametrize("call", ["render", "render_many"])
def test_ctrl_c_stops_the_render_and_leaves_no_thread(renderer, call):
    before = len(thread_names())
    rendering = []

    def interrupt():
        rendering.append(thread_names().count("midiwav-render"))
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(0.3, interrupt)
    timer.start()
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
    assert rendering[0] >= (1 if call == "render" else 4)
    assert settled(lambda: "midiwav-render" not in thread_names())
    assert settled(lambda: len(thread_names()) <= before)
    # The renderer is whole after it.
    assert renderer.render(midi("fanfare.midi")).audio.any()


def test_python_threads_share_one_renderer(renderer):
    names = ["twinkle-kar.kar", "mma_tempo.mid", "test-karaoke-kar.mid", "nyquist_test.mid"]
    alone = {name: renderer.render(midi(name)).audio for name in names}
    together = {}

    def render(name):
        together[name] = renderer.render(midi(name)).audio

    workers = [threading.Thread(target=render, args=(name,)) for name in names]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    for name in names:
        assert np.array_equal(together[name], alone[name]), name
