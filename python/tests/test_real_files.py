"""The public real files read from Python as a right reading gives them (expected.tsv: points,
first and last 2-theta, first and last three counts), from their paths and their bytes; their
look-alikes refused with kavit-convert's message. Skipped where the files are not at hand."""

import subprocess
from pathlib import Path

import pytest

import kavit
from conftest import real_files_dir

FOLDER = real_files_dir()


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
