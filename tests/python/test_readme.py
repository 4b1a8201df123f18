"""The module's documentation: the README's example runs as written, the
stub names what the module has."""

import ast
import os
import re
import shutil
import subprocess
import sys

import numpy as np

import midiwav
from conftest import SMALL_SOUNDFONT, midi


def readme_example():
    with open(os.environ["MIDIWAV_README"], encoding="utf-8") as f:
        text = f.read()
    section = text[text.index("## Python: `import midiwav`") :]
    return re.search(r"```python\n(.*?)```", section, re.S).group(1)


def test_the_dataset_example_builds_its_dataset(tmp_path):
    (tmp_path / "midi").mkdir()
    for name in ("nyquist_test.mid", "test-empty.mid"):
        shutil.copy(midi(name), tmp_path / "midi" / name)
    script = tmp_path / "example.py"
    script.write_text(readme_example())
    env = dict(os.environ, MIDIWAV_SOUNDFONT=SMALL_SOUNDFONT)
    done = subprocess.run([sys.executable, str(script)], cwd=tmp_path, env=env, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert "test-empty.mid vide (moins d'une seconde)" in done.stdout
    assert sorted(os.listdir(tmp_path / "dataset")) == ["nyquist_test.npy", "nyquist_test.stems.npz"]
    expected = midiwav.render(midi("nyquist_test.mid"), soundfonts=SMALL_SOUNDFONT, rate=22050, channels=1,
                              tail="auto", stems="channel")
    assert np.array_equal(np.load(tmp_path / "dataset" / "nyquist_test.npy"), expected.pcm(16))
    stems = np.load(tmp_path / "dataset" / "nyquist_test.stems.npz")
    assert sorted(stems.files) == sorted(expected.stems) and len(stems.files) > 0


def test_the_stub_names_what_the_module_has():
    stub = os.path.join(os.path.dirname(midiwav.__file__), "midiwav.pyi")
    with open(stub, encoding="utf-8") as f:
        tree = ast.parse(f.read())
    declared = {node.targets[0].id if isinstance(node, ast.Assign) else getattr(node, "name", None)
                for node in tree.body}
    declared |= {node.target.id for node in tree.body if isinstance(node, ast.AnnAssign)}
    public = {name for name in dir(midiwav) if not name.startswith("_")} | {"__version__"}
    assert public <= declared, public - declared
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}
    for name, node in classes.items():
        members = {getattr(item, "name", None) for item in node.body}
        members |= {item.target.id for item in node.body if isinstance(item, ast.AnnAssign)}
        wanted = {m for m in dir(getattr(midiwav, name)) if not m.startswith("_")} - set(dir(ValueError))
        assert wanted <= members, (name, wanted - members)
    assert midiwav.Renderer.__doc__.startswith("Renderer(soundfonts=None, rate=44100")
    # The keywords the docstring's signature gives are the stub's, for Renderer and for render().
    signature = midiwav.Renderer.__doc__.split(")", 1)[0]
    keywords = re.findall(r"(\w+)=", signature)
    init = next(item for item in classes["Renderer"].body if getattr(item, "name", None) == "__init__")
    assert [arg.arg for arg in init.args.args[1:]] == keywords
    render = next(node for node in tree.body if getattr(node, "name", None) == "render")
    assert [arg.arg for arg in render.args.kwonlyargs] == keywords
    midiwav.Renderer(soundfonts=SMALL_SOUNDFONT, **dict.fromkeys(keywords[1:], None) | {
        "rate": 44100, "channels": 2, "tail": 0.5, "bits": 16, "notes": False, "beats": False})
