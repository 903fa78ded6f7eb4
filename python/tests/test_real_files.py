"""The public real files read from Python as a right reading gives them (expected.tsv: points,
first and last 2-theta, first and last three counts), from their paths and their bytes; their
look-alikes refused with kavit-convert's message. Skipped where the files are not at hand."""

import subprocess
from pathlib import Path

import numpy as np
import pytest

import kavit
from conftest import real_files_dir

FOLDER = real_files_dir()
WRITTEN_FORMATS = [f.id for f in kavit.formats() if f.can_write]


def rows():
    if FOLDER is None:
        return []
    found = []
    for folder in (FOLDER, FOLDER / "modern"):
        table = folder / "expected.tsv"
        if not table.is_file():
            continue
        lines = table.read_text(encoding="utf-8").splitlines()
        head = lines[0].split("\t")
        for line in lines[1:]:
            row = dict(zip(head, line.split("\t")))
            if row["expect"] in ("read", "refuse"):
                found.append(pytest.param(folder / row["file"], row, id=row["file"]))
    return found


def answers_of(options):
    """kavit-convert's options of a row as read()'s arguments: "--header-lines 1" is
    header_lines="1", "--scan 2" is scan=2."""
    words, answers = options.split(), {}
    while words:
        name = words.pop(0)[2:].replace("-", "_")
        answers[name] = int(words.pop(0)) if name == "scan" else words.pop(0)
    return answers


def close(value, want, tolerance):
    return abs(value - want) <= tolerance


@pytest.mark.skipif(FOLDER is None, reason="no real files at hand (KAVIT_REAL_FILES)")
@pytest.mark.parametrize("path, row", rows())
def test_real_file(path: Path, row, kavit_convert, tmp_path):
    format_id = None if row["from"] == "-" else row["from"]
    answers = answers_of(row["options"])
    if row["expect"] == "refuse":
        with pytest.raises(kavit.Error) as refused:
            kavit.read(path, format_id, **answers)
        run = subprocess.run([kavit_convert, "--quiet", *(["--from", format_id] if format_id else []),
                              *row["options"].split(), str(path), str(tmp_path / "out.gsa")],
                             capture_output=True, text=True, errors="replace")
        assert run.returncode == 1
        assert run.stderr.strip().splitlines()[-1].endswith(": " + refused.value.message)
        return
    scan = kavit.read(path, format_id, **answers)
    assert kavit.read(path.read_bytes(), format_id, name=path.name, **answers) == scan
    points = int(row["points"])
    assert len(scan) == points
    first, last = float(row["first_2theta"]), float(row["last_2theta"])
    step = (last - first) / (points - 1) if points > 1 else 0
    assert close(scan.two_theta[0], first, 0.0011)
    assert close(scan.two_theta[-1], last, max(0.0015, abs(step) / 10))
    for got, want in [(scan.intensity[:3], row["first_counts"]),
                      (scan.intensity[-3:], row["last_counts"])]:
        for value, expected in zip(got, (float(v) for v in want.split(","))):
            assert close(float(value), expected, 0.0015 + 1e-6 * abs(expected))


@pytest.mark.skipif(FOLDER is None, reason="no real files at hand (KAVIT_REAL_FILES)")
@pytest.mark.parametrize("path, row", [r for r in rows() if r.values[1]["expect"] == "read"])
def test_real_file_written_in_every_format(path: Path, row, tmp_path):
    """Every written format keeps the points, but for what its writing says it loses: 2-theta
    positions its fields cannot hold (the file then describes another range), counts rounded to
    whole numbers. A scan a format cannot hold at all is refused whole."""
    format_id = None if row["from"] == "-" else row["from"]
    scan = kavit.read(path, format_id, **answers_of(row["options"]))
    for written in WRITTEN_FORMATS:
        target = tmp_path / f"scan.{written}"
        try:
            said = " ".join(kavit.write(scan, target, written))
        except (kavit.WriteError, kavit.TooManyPoints):
            assert not target.exists()
            continue
        if "2-theta" in said:
            continue
        # An x-y file's title line is a header line to its reader.
        back = kavit.read(target, written, header_lines=1 if written == "ascii-xy" else 0)
        assert len(back) == len(scan), written
        assert back.start == pytest.approx(scan.start, abs=1e-3), written
        assert back.step == pytest.approx(scan.step, rel=1e-4), written
        if "intensities" not in said:
            np.testing.assert_allclose(back.intensity, scan.intensity, rtol=1e-5, atol=1e-3,
                                       err_msg=written)
