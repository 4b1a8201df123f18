"""MIDI files rendered into NumPy arrays, sample for sample as midiwav --convert writes them."""

import os
from typing import Any, Iterable, Iterator, Literal, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str
fluidsynth_version: str

StrPath = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
Source = Union[StrPath, bytes, bytearray, memoryview]

class Refused(ValueError):
    """A source that midiwav --convert would refuse, and why."""

    text: str
    reason: str
    source: Any
    def __init__(self, text: str, reason: str, source: Any = ...) -> None: ...

class Rendered:
    """One MIDI file rendered."""

    @property
    def audio(self) -> npt.NDArray[np.float32]: ...
    @property
    def rate(self) -> int: ...
    @property
    def channels(self) -> int: ...
    @property
    def stems(self) -> dict[str, npt.NDArray[np.float32]]: ...
    @property
    def info(self) -> dict[str, Any]: ...
    @property
    def notes(self) -> Optional[np.ndarray]: ...
    @property
    def beats(self) -> Optional[np.ndarray]: ...
    def pcm(
        self, bits: Optional[Literal[8, 16, 24, 32]] = None
    ) -> npt.NDArray[Union[np.uint8, np.int16, np.int32]]: ...

class RenderMany(Iterator[Tuple[Any, Union[Rendered, Refused, OSError]]]):
    def __iter__(self) -> RenderMany: ...
    def __next__(self) -> Tuple[Any, Union[Rendered, Refused, OSError]]: ...

class Renderer:
    """Renders MIDI files as midiwav --convert does, into NumPy arrays."""

    def __init__(
        self,
        soundfonts: Union[None, StrPath, Sequence[StrPath]] = None,
        rate: int = 44100,
        channels: int = 2,
        tail: Union[float, Literal["auto"]] = 0.5,
        normalize: Optional[str] = None,
        stems: Optional[Literal["channel", "track"]] = None,
        bits: Literal[8, 16, 24, 32] = 16,
        notes: bool = False,
        beats: bool = False,
        transpose: Optional[int] = None,
        tempo: Optional[float] = None,
        reverb: Union[None, float, Literal["off"]] = None,
        chorus: Union[None, float, Literal["off"]] = None,
        random: Optional[str] = None,
        seed: Optional[int] = None,
        stem_loudness: Optional[float] = None,
    ) -> None: ...
    def render(self, source: Source) -> Rendered: ...
    def render_many(self, sources: Iterable[Source], jobs: Optional[int] = None) -> RenderMany: ...

def render(
    source: Source,
    *,
    soundfonts: Union[None, StrPath, Sequence[StrPath]] = ...,
    rate: int = ...,
    channels: int = ...,
    tail: Union[float, Literal["auto"]] = ...,
    normalize: Optional[str] = ...,
    stems: Optional[Literal["channel", "track"]] = ...,
    bits: Literal[8, 16, 24, 32] = ...,
    notes: bool = ...,
    beats: bool = ...,
    transpose: Optional[int] = ...,
    tempo: Optional[float] = ...,
    reverb: Union[None, float, Literal["off"]] = ...,
    chorus: Union[None, float, Literal["off"]] = ...,
    random: Optional[str] = ...,
    seed: Optional[int] = ...,
    stem_loudness: Optional[float] = ...,
) -> Rendered: ...
