"""Read, write and convert powder diffraction scans in the file formats of diffractometers and
refinement programs.

    >>> import kavit
    >>> scan = kavit.read("quartz.xrdml")            # the format told by the content
    >>> scan.two_theta, scan.intensity               # numpy arrays
    >>> kavit.write(scan, "quartz.gsa")              # GSAS, told by the extension
    []

A scan is a constant-step 2-theta scan, its intensities and sigmas in single precision as the
file formats hold them. Answers to what a format does not hold (wavelengths, a title, the count
time of an x-y file, ...) are keyword arguments named after kavit-convert's options: a text is
read as kavit-convert reads it (``alpha1="1.5406"``), a number is taken as its value
(``alpha1=1.5406``), a switch is True or False (``read_sigma=True``).

What cannot be read or written raises a kavit.Error whose text is the message kavit-convert
prints. Nothing is printed. Files are read and written outside the interpreter's lock, so
threads convert files in parallel.
"""

from __future__ import annotations

import enum
import os
from typing import Any, List, NamedTuple, Optional, Sequence, Tuple, Union

import numpy as np

from . import _kavit

__version__: str = _kavit.__version__

__all__ = [
    "Scan", "read", "write", "convert", "detect", "formats", "answer_options",
    "Detection", "FormatInfo", "AnswerOption", "Status",
    "Error", "NotThisFormat", "ReadError", "UnexpectedEnd", "TooManyPoints", "WriteError",
    "MOST_POINTS", "__version__",
]

#: The most points a scan holds.
MOST_POINTS: int = _kavit.MOST_POINTS

Source = Union[str, "os.PathLike[str]", bytes, bytearray, memoryview]
PathArg = Union[str, "os.PathLike[str]"]


class Status(enum.IntEnum):
    """What happened, as the library's numbers give it."""

    SUCCESS = 0
    CONVERSION_ERROR = 2  # a record could not be read or written
    TOO_MANY_POINTS = 3
    UNEXPECTED_END = 4  # the file ended before its data did
    NOT_AVAILABLE = 5  # the format cannot be read or written
    NOT_THIS_FORMAT = 6  # the file is of another format than the one chosen
    INPUT_TOO_LARGE = 7
    CANNOT_OPEN_INPUT = 10
    CANNOT_OPEN_OUTPUT = 11
    OUTPUT_IS_INPUT = 12
    NO_FORMAT = 13  # no format named, and none told by the name or the content
    INVALID_SCAN = 14


class Error(Exception):
    """A scan that could not be read, written or converted.

    ``str(error)`` and ``error.message`` are the message kavit-convert prints; ``error.status``
    is a Status.
    """

    def __init__(self, message: str, status: Status) -> None:
        super().__init__(message)
        self.message = message
        self.status = status


class NotThisFormat(Error):
    """The file is of another format than the one chosen; ``reason`` says why, when the reader
    could tell ("" otherwise)."""

    def __init__(self, message: str, status: Status, reason: str = "") -> None:
        super().__init__(message, status)
        self.reason = reason


class ReadError(Error):
    """A file that could not be read: it could not be opened, no format reads it, or a record of
    it is not what its format holds. ``line`` is the number of lines read before the one at
    fault, for a record that could not be read; None otherwise."""

    def __init__(self, message: str, status: Status, line: Optional[int] = None) -> None:
        super().__init__(message, status)
        self.line = line


class UnexpectedEnd(Error):
    """The file ended before its data did (a cut file)."""


class TooManyPoints(Error):
    """The scan holds more than MOST_POINTS points."""


class WriteError(Error):
    """The output could not be written: no format for it, it could not be opened, it is the
    input itself, or a value does not fit the format. An older file of that name is left as it
    was."""


def _read_failure(status: int, message: str, line: int, reason: str) -> Error:
    code = Status(status)
    if code == Status.NOT_THIS_FORMAT:
        return NotThisFormat(message, code, reason)
    if code == Status.UNEXPECTED_END:
        return UnexpectedEnd(message, code)
    if code == Status.TOO_MANY_POINTS:
        return TooManyPoints(message, code)
    return ReadError(message, code, line if code == Status.CONVERSION_ERROR else None)


def _write_failure(status: int, message: str) -> Error:
    code = Status(status)
    if code == Status.TOO_MANY_POINTS:
        return TooManyPoints(message, code)
    return WriteError(message, code)


# What the dialog boxes hold as they open, and so what a reading of a format that holds no
# wavelengths or count time takes when it is given none.
_ALPHA1, _ALPHA2, _RATIO = 1.5405, 1.5443, 0.5


class Scan:
    """A constant-step 2-theta scan.

    ``two_theta``, ``intensity`` and ``sigma`` are numpy arrays (``sigma`` is None when the scan
    has none; a sigma below 0.001 means none is known for that point). ``start`` and ``step``
    are the first position and the step, ``end`` the last position as the file gives it.
    ``wavelengths`` are alpha1 and alpha2 in angstroms (alpha2 0 when there is none), ``ratio``
    the intensity ratio alpha2/alpha1, ``count_time`` the seconds per step. ``format`` is the id
    of the format it was read with (None for a scan made here), ``notes`` what the reading had
    to assume, ``source`` the file it came from.

    A scan is made from arrays with ``Scan(two_theta, intensity, sigma=None, title=...,
    wavelengths=(alpha1, alpha2), ratio=..., count_time=...)``: the positions must be evenly
    stepped, as the readers of listed positions take them, or a ValueError says by how much they
    are not. Without wavelengths it takes 1.5405 and 1.5443 with a ratio of 0.5, and one second
    a step, as a reading of an x-y file does.
    """

    def __init__(
        self,
        two_theta: Any,
        intensity: Any,
        sigma: Any = None,
        *,
        title: str = "",
        wavelengths: Tuple[float, float] = (_ALPHA1, _ALPHA2),
        ratio: float = _RATIO,
        count_time: float = 1.0,
    ) -> None:
        positions = np.ascontiguousarray(two_theta, dtype=np.float64)
        counts = _single(intensity, "intensity")
        if positions.ndim != 1 or counts.shape != positions.shape:
            raise ValueError(
                f"two_theta and intensity are one value a point: {positions.shape} and "
                f"{counts.shape} values")
        if len(counts) > MOST_POINTS:
            raise TooManyPoints(f"NO. DATA EXCEEDED MAXIMUM OF {MOST_POINTS}",
                                Status.TOO_MANY_POINTS)
        step = _kavit.step_of_positions(positions)
        if step["status"] != Status.SUCCESS:
            message = step["message"]
            if len(positions) > 1:
                message += (f": a position lies {step['largest_deviation']:.6g} degrees off the "
                            f"line through the first and the last, {step['tolerance']:.6g} "
                            f"at most allowed")
            raise ValueError(message)
        self._fields = {
            "title": _title(title),
            "start": step["start"], "step": step["step"], "end": step["end"],
            "intensity": _frozen(counts),
            "sigma": None if sigma is None else _frozen(_sigma(sigma, counts)),
            "alpha1": float(np.float32(wavelengths[0])),
            "alpha2": float(np.float32(wavelengths[1])),
            "ratio": float(np.float32(ratio)),
            "count_time": float(np.float32(count_time)),
            "source": "",
        }
        self._format: Optional[str] = None
        self._notes: List[str] = list(step["notes"])

    @classmethod
    def _of(cls, fields: dict, format_id: str, notes: Sequence[str]) -> "Scan":
        scan = cls.__new__(cls)
        scan._fields = fields
        scan._format = format_id
        scan._notes = list(notes)
        return scan

    # Pickled as its fields: arrays, numbers and texts.
    def __getstate__(self) -> dict:
        return {"fields": self._fields, "format": self._format, "notes": self._notes}

    def __setstate__(self, state: dict) -> None:
        self._fields = dict(state["fields"])
        for name in ("intensity", "sigma"):
            if self._fields[name] is not None:
                self._fields[name] = _frozen(np.array(self._fields[name], dtype=np.float32))
        self._format = state["format"]
        self._notes = list(state["notes"])

    def __len__(self) -> int:
        return len(self._fields["intensity"])

    def __repr__(self) -> str:
        n = len(self)
        where = f"{self.start:g} to {self.end:g} by {self.step:g}" if n else "no points"
        alpha1, alpha2 = self.wavelengths
        waves = f"{alpha1:g}" + (f"/{alpha2:g}" if alpha2 else "")
        sigma = ", sigma" if self.sigma is not None else ""
        made = f" from {self._format}" if self._format else ""
        return (f"<kavit.Scan{made} {self.title!r}: {n} points, 2-theta {where}, "
                f"wavelengths {waves}{sigma}>")

    def __eq__(self, other: object) -> bool:
        """Scans are equal when they hold the same measurement, wherever they came from."""
        if not isinstance(other, Scan):
            return NotImplemented
        mine, theirs = self._fields, other._fields
        for name, value in mine.items():
            if name == "source":
                continue
            if name in ("intensity", "sigma"):
                if (value is None) != (theirs[name] is None):
                    return False
                if value is not None and not np.array_equal(value, theirs[name]):
                    return False
            elif value != theirs[name]:
                return False
        return True

    __hash__ = None  # type: ignore[assignment]

    @property
    def two_theta(self) -> np.ndarray:
        """The 2-theta position of every point in degrees: start + i * step, in double
        precision."""
        return (np.float64(self.start)
                + np.arange(len(self), dtype=np.float64) * np.float64(self.step))

    @property
    def intensity(self) -> np.ndarray:
        """The counts of the points (float32, read-only)."""
        return self._fields["intensity"]

    @property
    def sigma(self) -> Optional[np.ndarray]:
        """The sigma(I) of the points (float32, read-only), or None when the scan has none."""
        return self._fields["sigma"]

    @property
    def start(self) -> float:
        return self._fields["start"]

    @property
    def step(self) -> float:
        return self._fields["step"]

    @property
    def end(self) -> float:
        """The last point's position, as the file gives it."""
        return self._fields["end"]

    @property
    def title(self) -> str:
        return self._fields["title"]

    @property
    def wavelengths(self) -> Tuple[float, float]:
        """alpha1 and alpha2 in angstroms; alpha2 is 0 when there is none."""
        return (self._fields["alpha1"], self._fields["alpha2"])

    @property
    def ratio(self) -> float:
        """The intensity ratio alpha2/alpha1."""
        return self._fields["ratio"]

    @property
    def count_time(self) -> float:
        """Seconds per step."""
        return self._fields["count_time"]

    @property
    def format(self) -> Optional[str]:
        """The id of the format the scan was read with; None for a scan made from arrays."""
        return self._format

    @property
    def notes(self) -> List[str]:
        """What the reading had to assume, or how positions given were taken."""
        return list(self._notes)

    @property
    def source(self) -> str:
        """The file the scan was read from, or the name given with its bytes."""
        return self._fields["source"]


def _single(values: Any, what: str) -> np.ndarray:
    array = np.asarray(values)
    if array.dtype.kind not in "biuf":
        raise TypeError(f"{what} takes numbers, not {array.dtype}")
    single = np.ascontiguousarray(array, dtype=np.float32)
    if not np.all(np.isfinite(single)):
        raise ValueError(f"{what} holds a value that no single-precision number holds")
    return single


def _sigma(values: Any, counts: np.ndarray) -> np.ndarray:
    sigma = _single(values, "sigma")
    if sigma.shape != counts.shape:
        raise ValueError(f"sigma holds {sigma.size} values for {counts.size} points")
    return sigma


def _frozen(array: np.ndarray) -> np.ndarray:
    array.setflags(write=False)
    return array


def _title(title: str) -> str:
    if not isinstance(title, str):
        raise TypeError(f"title takes a text, not {type(title).__name__}")
    return title[:60].rstrip()


def _path(path: PathArg, what: str) -> str:
    if isinstance(path, (bytes, bytearray, memoryview)):
        raise TypeError(f"{what} takes a path")
    return os.fsdecode(os.fspath(path))


def _format_id(format_id: Optional[str]) -> str:
    if format_id is None:
        return ""
    if not isinstance(format_id, str):
        raise TypeError(f"a format is named by its id, such as 'gsas', not {format_id!r}")
    return format_id


def read(source: Source, format: Optional[str] = None, *, scan: int = 1,
         name: Optional[str] = None, **answers: Any) -> Scan:
    """Reads a scan from a file (a path) or from its bytes.

    ``format`` is a format id ("xrdml"; see formats()); without one the format is told by the
    file name and the content, as kavit-convert tells it. ``scan`` is which scan of a file that
    holds several, from 1. For bytes, ``name`` is the name of the file they came from: its
    extension helps to tell the format, and it is never opened.

    The answers (keyword arguments): ``alpha1``, ``alpha2``, ``ratio`` for formats that hold no
    wavelengths; ``title``, ``count_time``, ``header_lines``, ``read_sigma`` for x-y files.

    Raises NotThisFormat, ReadError, UnexpectedEnd or TooManyPoints with kavit-convert's message.
    """
    if isinstance(source, (bytes, bytearray, memoryview)):
        given, hint = bytes(source), name or ""
    else:
        given = _path(source, "read")
        hint = given
    result = _kavit.read(given, hint, _format_id(format), scan, answers)
    if result["status"] != Status.SUCCESS:
        raise _read_failure(result["status"], result["message"], result["line"],
                            result["reason"])
    return Scan._of(result["scan"], result["format"], result["notes"])


def write(scan: Scan, path: PathArg, format: Optional[str] = None, **answers: Any) -> List[str]:
    """Writes a scan into a file, whole or not at all: a failed write leaves an older file of
    that name as it was.

    ``format`` is a format id; without one it is told by the extension of ``path``. Returns the
    notes of what the format does not hold of the scan (its sigmas, say), [] when it holds all.

    The answers: ``no_title_line``, ``output_title``, ``write_sigma`` for x-y output,
    ``renormalise`` for GSAS output.

    Raises WriteError or TooManyPoints with kavit-convert's message.
    """
    if not isinstance(scan, Scan):
        raise TypeError(f"write takes a kavit.Scan, not {type(scan).__name__}")
    result = _kavit.write(scan._fields, _path(path, "write"), _format_id(format), answers)
    if result["status"] != Status.SUCCESS:
        raise _write_failure(result["status"], result["message"])
    return list(result["notes"])


def convert(source: PathArg, target: PathArg, *, from_format: Optional[str] = None,
            to_format: Optional[str] = None, scan: int = 1, **answers: Any) -> List[str]:
    """Converts a file as kavit-convert does: reads it, lifts the intensities above zero where
    any lies below 0.001 (by 0.001 each), writes the output. The input is never written over.

    Takes the answers of read() and of write(). Returns what the reading assumed, then what the
    output format does not hold. Raises the exceptions of read() and write().
    """
    result = _kavit.convert(_path(source, "convert"), _path(target, "convert"),
                            _format_id(from_format), _format_id(to_format), scan, answers)
    if result["status"] != Status.SUCCESS:
        if result["written"]["status"] != Status.SUCCESS:
            raise _write_failure(result["status"], result["message"])
        read_result = result["read"]
        raise _read_failure(result["status"], result["message"], read_result["line"],
                            read_result["reason"])
    return list(result["notes"])


class Detection(NamedTuple):
    """What a file's content looks like.

    ``format``: the format it would be read with ("" for none); ``certainty`` of the content's
    format: "none", "possible", "likely" or "certain"; ``looks_like``: a format read nowhere here
    that the content is ("" for none); ``by_extension`` and ``by_content``: the formats the name
    and the content tell; ``content_disagrees``: the content overrode the extension.
    """

    format: str
    certainty: str
    looks_like: str
    by_extension: str
    by_content: str
    content_disagrees: bool


def detect(source: Source, *, name: Optional[str] = None) -> Detection:
    """What a file's content looks like, from its first 64 KiB, and the format it would be read
    with when none is named. ``source`` is a path or bytes (with ``name``, the file's name)."""
    if isinstance(source, (bytes, bytearray, memoryview)):
        found = _kavit.detect(bytes(source), name or "")
    else:
        found = _kavit.detect(_path(source, "detect"), "")
    return Detection(**found)


class FormatInfo(NamedTuple):
    """A format: its id (as read(), write() and kavit-convert name it), its name, the file name
    extensions it goes by, and whether it can be read and written."""

    id: str
    name: str
    extensions: Tuple[str, ...]
    can_read: bool
    can_write: bool


def formats() -> List[FormatInfo]:
    """Every format, in the order of the programs' lists."""
    return [FormatInfo(id, name, (extension,) if extension else (), can_read, can_write)
            for id, name, extension, can_read, can_write in _kavit.formats()]


class AnswerOption(NamedTuple):
    """An answer a reading or a writing takes: its keyword, what it takes ("TEXT", or "" for a
    switch), its help, the layout its text is read with ("(F8.5)"), and whether it is an answer
    of writing."""

    keyword: str
    value: str
    help: str
    layout: str
    for_writing: bool


def answer_options() -> List[AnswerOption]:
    """The answers read(), write() and convert() take, as kavit-convert's options."""
    return [AnswerOption(name.replace("-", "_"), value, help, layout, for_writing)
            for name, value, help, layout, for_writing in _kavit.answer_options()]
