"""The module kavit against the batch converter: the same points, the same files written, the
same messages."""

import pickle
import subprocess
import threading

import numpy as np
import pytest

import kavit

WRITTEN_FORMATS = [f.id for f in kavit.formats() if f.can_write]


def converter_message(program, *arguments):
    """What kavit-convert says of a failed conversion: its message, without the file name."""
    run = subprocess.run([program, "--quiet", *arguments], capture_output=True, text=True)
    assert run.returncode == 1, run.stderr
    return run.stderr.strip().splitlines()[-1].split(": ", 2)[2]


def test_a_file_and_its_bytes_read_the_same(data):
    path = data / "al2o3001.gsa"
    scan = kavit.read(path)
    from_bytes = kavit.read(path.read_bytes(), name="al2o3001.gsa")
    assert scan == from_bytes
    assert scan.format == "gsas" and from_bytes.source == "al2o3001.gsa"
    assert scan.intensity.dtype == np.float32 and scan.two_theta.dtype == np.float64
    assert len(scan) == len(scan.intensity) == len(scan.two_theta)
    assert scan.two_theta[0] == scan.start
    assert scan.two_theta[-1] == pytest.approx(scan.end, abs=scan.step / 100)
    assert "points" in repr(scan) and "gsas" in repr(scan)
    with pytest.raises(ValueError):
        scan.intensity[0] = 1  # the arrays of a scan read are the reading's


def test_the_points_are_those_kavit_convert_writes(data, kavit_convert, tmp_path):
    # The x-y output of kavit-convert, read back as numbers, is the scan the module reads.
    for name in ["ALUMINA.cif", "Tutorial_04.xye", "datalab_TiOF.brml", "detection/PBSO4.XRA"]:
        scan = kavit.read(data / name)
        out = tmp_path / (name.replace("/", "_") + ".dat")
        subprocess.run([kavit_convert, "--quiet", "--to", "ascii-xy", "--no-title-line",
                        str(data / name), str(out)], check=True)
        written = np.array([[float(v) for v in line.replace(",", " ").split()[:2]]
                            for line in out.read_text().splitlines() if line.strip()])
        assert len(written) == len(scan), name
        floor = np.where(scan.intensity < 0.001, scan.intensity + 0.001, scan.intensity)
        np.testing.assert_allclose(written[:, 1], floor, rtol=1e-6, atol=0.0011, err_msg=name)
        np.testing.assert_allclose(written[:, 0], scan.two_theta, atol=0.0011, err_msg=name)


@pytest.mark.parametrize("answers, expected", [
    ({"alpha1": "1.5406"}, (np.float32(1.5406), np.float32(1.5443))),
    ({"alpha1": "154060"}, (np.float32(1.5406), np.float32(1.5443))),  # five implied decimals
    ({"alpha1": 1.5406}, (np.float32(1.5406), np.float32(1.5443))),  # a number is its value
    ({"alpha1": 1.5406, "alpha2": 0}, (np.float32(1.5406), 0.0)),  # shorter alpha2: none
])
def test_wavelength_answers_read_as_the_options_read_them(answers, expected):
    scan = kavit.read(b"10.00 5\n10.02 6\n10.04 7\n", "ascii-xy", **answers)
    assert scan.wavelengths == pytest.approx(expected, abs=0)
    if expected[1] == 0:
        assert scan.ratio == 0


def test_x_y_answers():
    text = b"my header\n10.00 5 1.5\n10.02 6 2.5\n10.04 7 3.5\n"
    scan = kavit.read(text, "ascii-xy", header_lines=1, read_sigma=True, title="Quartz",
                      count_time="2.5")
    assert scan.title == "Quartz" and scan.count_time == 2.5
    assert list(scan.intensity) == [5, 6, 7] and list(scan.sigma) == [1.5, 2.5, 3.5]
    assert kavit.read(text, "ascii-xy", header_lines="1").sigma is None


def test_the_columns_of_a_table():
    table = b"a b c d\n10.00 1 7 0\n10.02 2 8 0\n10.04 3 9 0\n"
    assert list(kavit.read(table, "column-table", columns="a,c").intensity) == [7, 8, 9]
    assert list(kavit.read(table, "column-table", columns="1,2,3").sigma) == [7, 8, 9]
    with pytest.raises(kavit.NotThisFormat) as refused:
        kavit.read(table, "column-table")
    assert refused.value.reason == "NO 2-THETA COLUMN AMONG a, b, c, d"
    with pytest.raises(ValueError, match="names no columns"):
        kavit.read(table, "column-table", columns="a")
    with pytest.raises(TypeError, match="a text"):
        kavit.read(table, "column-table", columns=1)


@pytest.mark.parametrize("answers, error, says", [
    ({"alpha_one": "1.5"}, TypeError, "unexpected keyword argument 'alpha_one'"),
    ({"write_sigma": True}, TypeError, "unexpected keyword argument 'write_sigma'"),
    ({"alpha1": "one"}, ValueError, "(F8.5)"),
    ({"header_lines": 2.5}, TypeError, "whole number"),
    ({"read_sigma": "yes"}, TypeError, "switch"),
    ({"title": 5}, TypeError, "a text"),
    ({"alpha1": float("nan")}, ValueError, "finite"),
    ({"scan": 0}, ValueError, "from 1"),
])
def test_answers_refused(answers, error, says):
    with pytest.raises(error, match=".*" + says.replace("(", r"\(").replace(")", r"\)")):
        kavit.read(b"10.00 5\n10.02 6\n", "ascii-xy", **answers)


def test_failed_readings_raise_the_programs_messages(data, kavit_convert, tmp_path):
    look_alike = data / "detection" / "Tutorial_06.raw"
    with pytest.raises(kavit.NotThisFormat) as refused:
        kavit.read(look_alike, "stoe-raw")
    assert refused.value.message == converter_message(
        kavit_convert, "--from", "stoe-raw", str(look_alike), str(tmp_path / "out.gsa"))
    assert refused.value.status == kavit.Status.NOT_THIS_FORMAT and refused.value.reason
    with pytest.raises(kavit.NotThisFormat):
        kavit.read(look_alike.read_bytes(), "stoe-raw")

    gsas = (data / "al2o3001.gsa").read_bytes()
    with pytest.raises(kavit.UnexpectedEnd) as cut:
        kavit.read(gsas[: len(gsas) // 2], "gsas")
    assert str(cut.value) == cut.value.message

    lines = gsas.split(b"\n")
    lines[10] = b"  123X    " * 8
    with pytest.raises(kavit.ReadError) as unreadable:
        kavit.read(b"\n".join(lines), "gsas")
    assert unreadable.value.status == kavit.Status.CONVERSION_ERROR
    assert unreadable.value.message.endswith(str(unreadable.value.line))
    assert unreadable.value.line == 10

    many = b"".join(b"%.2f 1\n" % (10 + 0.01 * i) for i in range(kavit.MOST_POINTS + 1))
    with pytest.raises(kavit.TooManyPoints, match="100000"):
        kavit.read(many, "ascii-xy")

    with pytest.raises(kavit.ReadError) as missing:
        kavit.read(tmp_path / "none.gsa")
    assert missing.value.status == kavit.Status.CANNOT_OPEN_INPUT and missing.value.line is None
    with pytest.raises(kavit.ReadError) as unknown:
        kavit.read(b"nothing a diffractometer writes\n", name="notes.zzz")
    assert unknown.value.status == kavit.Status.NO_FORMAT


@pytest.mark.parametrize("format_id", WRITTEN_FORMATS)
def test_every_written_format_reads_back_the_points(format_id, data, tmp_path):
    scan = kavit.read(data / "Tutorial_04.xye")
    target = tmp_path / f"scan.{format_id}"
    notes = kavit.write(scan, target, format_id)
    assert isinstance(notes, list)
    back = kavit.read(target, format_id)
    assert len(back) == len(scan)
    assert back.start == pytest.approx(scan.start, abs=1e-4)
    assert back.step == pytest.approx(scan.step, abs=1e-5)
    np.testing.assert_allclose(back.intensity, scan.intensity, rtol=1e-4, atol=0.01)


def test_writing_is_whole_or_not_at_all(data, tmp_path):
    scan = kavit.Scan([10, 10.02, 10.04], [1, 2, 3])
    older = tmp_path / "older.gsa"
    older.write_text("the older file\n")
    huge = kavit.Scan([10, 10.02, 10.04], [1, 1e15, 3])
    with pytest.raises(kavit.WriteError) as overflow:
        kavit.write(huge, older)
    assert overflow.value.status == kavit.Status.CONVERSION_ERROR
    assert older.read_text() == "the older file\n"
    for target, fmt, status in [(tmp_path / "scan.zzz", None, kavit.Status.NO_FORMAT),
                                (tmp_path / "none" / "scan.gsa", None,
                                 kavit.Status.CANNOT_OPEN_OUTPUT),
                                (tmp_path / "scan.ard", "ard", kavit.Status.NOT_AVAILABLE)]:
        with pytest.raises(kavit.WriteError) as failed:
            kavit.write(scan, target, fmt)
        assert failed.value.status == status, target
        assert not target.exists()


def test_convert_writes_what_kavit_convert_writes(data, kavit_convert, copy_of, tmp_path):
    source = copy_of(data / "datalab_TiOF.brml")
    for fmt, answers, options in [("gsas", {}, []),
                                  ("ascii-xy", {"no_title_line": True, "write_sigma": True},
                                   ["--no-title-line", "--write-sigma"]),
                                  ("uxd", {"alpha1": "1.5406"}, ["--alpha1", "1.5406"])]:
        ours, theirs = tmp_path / f"ours.{fmt}", tmp_path / f"theirs.{fmt}"
        kavit.convert(source, ours, to_format=fmt, **answers)
        subprocess.run([kavit_convert, "--quiet", "--to", fmt, *options, str(source),
                        str(theirs)], check=True)
        assert ours.read_bytes() == theirs.read_bytes(), fmt
    before = source.read_bytes()
    with pytest.raises(kavit.WriteError) as onto_itself:
        kavit.convert(source, source, to_format="gsas")
    assert onto_itself.value.status == kavit.Status.OUTPUT_IS_INPUT
    assert source.read_bytes() == before
    with pytest.raises(kavit.NotThisFormat):
        kavit.convert(data / "detection" / "Tutorial_06.raw", tmp_path / "x.gsa",
                      from_format="stoe-raw")
    assert not (tmp_path / "x.gsa").exists()


def test_a_scan_made_from_arrays():
    scan = kavit.Scan(np.arange(1000) * 0.02 + 10, np.arange(1000), sigma=np.ones(1000),
                      title="made here", wavelengths=(0.7093, 0.71359))
    assert (scan.start, scan.step, len(scan)) == (10, np.float32(0.02), 1000)
    assert scan.format is None and scan.wavelengths == (np.float32(0.7093), np.float32(0.71359))
    assert pickle.loads(pickle.dumps(scan)) == scan
    # A position 0.05 degrees out of line is no rounding of a 0.02 step: refused, by how much.
    uneven = np.arange(1000) * 0.02 + 10
    uneven[500] += 0.05
    with pytest.raises(ValueError, match="NOT EVENLY STEPPED: a position lies 0.05 degrees"):
        kavit.Scan(uneven, np.ones(1000))
    # Positions printed to four decimals are a step of 0.01313, as a reader takes them.
    rounded = np.round(np.arange(100) * 0.01313 + 5, 4)
    assert kavit.Scan(rounded, np.ones(100)).step == pytest.approx(0.01313, abs=1e-6)
    with pytest.raises(ValueError, match="2 values for 3 points"):
        kavit.Scan([1, 2, 3], [1, 1, 1], sigma=[1, 1])
    with pytest.raises(ValueError, match="one value a point"):
        kavit.Scan([1, 2, 3], [1, 1])


def test_detect_and_formats(data):
    found = kavit.detect(data / "garnet.raw")
    assert (found.format, found.by_extension, found.content_disagrees) == ("gsas", "stoe-raw", True)
    assert found.certainty == "certain"
    assert kavit.detect((data / "garnet.raw").read_bytes(), name="garnet.gsa").format == "gsas"
    assert kavit.detect(data / "detection" / "Tutorial_06.raw").format == "bruker-raw"
    ids = {f.id: f for f in kavit.formats()}
    assert ids["gsas"].can_read and ids["gsas"].can_write and ids["gsas"].extensions == (".gsa",)
    assert ids["xrdml"].can_read and not ids["xrdml"].can_write
    names = {option.keyword for option in kavit.answer_options()}
    assert {"alpha1", "count_time", "header_lines", "read_sigma", "no_title_line"} <= names


def test_threads_read_what_one_reads(data):
    files = [data / n for n in ["ALUMINA.cif", "Tutorial_04.xye", "al2o3001.gsa",
                                "datalab_TiOF.brml"]] * 4
    alone = [kavit.read(f) for f in files]
    together = [None] * len(files)

    def read(i):
        together[i] = kavit.read(files[i])

    threads = [threading.Thread(target=read, args=(i,)) for i in range(len(files))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert together == alone
