"""render_many gives every source's result in the order of the sources."""

import os

import numpy as np

import midiwav
from conftest import midi

SOURCES = ["fanfare.midi", "mma_tempo.mid", "nyquist_test.mid", "test-empty.mid", "ardour_click.mid",
           "test-2-tracks-type-2.mid"]


def test_results_come_in_order_with_a_refused_file_in_the_middle(tmp_path, renderer):
    missing = str(tmp_path / "missing.mid")
    with open(midi("ardour_click.mid"), "rb") as f:
        data = f.read()
    # The long file first: the short ones after it end first and wait.
    sources = [midi(name) for name in SOURCES] + [missing, data]
    results = list(renderer.render_many(sources, jobs=3))
    assert [source for source, _ in results] == sources
    by_name = dict(zip(SOURCES + ["missing", "bytes"], (result for _, result in results)))
    assert isinstance(by_name["test-empty.mid"], midiwav.Refused)
    assert by_name["test-empty.mid"].reason == "empty"
    assert isinstance(by_name["missing"], FileNotFoundError)
    for name in SOURCES:
        if name != "test-empty.mid":
            alone = renderer.render(midi(name))
            assert np.array_equal(by_name[name].audio, alone.audio), name
            assert by_name[name].info == alone.info
    assert np.array_equal(by_name["bytes"].audio, by_name["ardour_click.mid"].audio)


def test_nothing_to_render_and_a_loop_left_early(renderer):
    assert list(renderer.render_many([])) == []
    many = renderer.render_many([midi("fanfare.midi")] * 6, jobs=2)
    source, first = next(many)
    assert first.audio.any()
    del many  # the rest is cancelled; the renderer goes on
    assert renderer.render(midi("fanfare.midi")).audio.any()


def test_one_shot_render_takes_the_renderers_options(renderer):
    out = midiwav.render(midi("fanfare.midi"), soundfonts=os.path.join("/usr/share/sounds/sf2", "TimGM6mb.sf2"),
                         rate=22050, channels=1)
    assert out.rate == 22050 and out.audio.shape[1] == 1
