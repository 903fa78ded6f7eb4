"""examples/convert_archive.py on a small tree with Dask's local process scheduler: every output
as kavit-convert writes it, the failures summed up by message."""

import shutil
import subprocess
import sys

import pytest

pytest.importorskip("dask.bag")


def test_an_archive_converted_on_dask(root, data, kavit_convert, tmp_path):
    archive, target = tmp_path / "archive", tmp_path / "converted"
    files = {"2024/alumina.cif": "ALUMINA.cif", "2024/pattern.xye": "Tutorial_04.xye",
             "2025/deep/al2o3.gsa": "al2o3001.gsa", "2025/tiof.brml": "datalab_TiOF.brml",
             "2025/garnet.raw": "garnet.raw", "2025/garnet.gsa": "al2o3001.gsa"}
    for place, name in files.items():
        (archive / place).parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(data / name, archive / place)
    (archive / "2025" / "readme.txt").write_text("not a scan\n")

    run = subprocess.run([sys.executable, str(root / "examples" / "convert_archive.py"),
                          str(archive), str(target), "--to", "xye", "--processes", "2",
                          "--partition-size", "2", "--alpha1", "1.5406"],
                         capture_output=True, text=True, timeout=600)
    assert run.returncode == 1, run.stderr  # two files could not be converted
    lines = run.stdout.splitlines()
    assert lines[0] == f"converted 5 of 7 files into {target}"
    assert any("failed: NO FORMAT READS THIS FILE" in line and "readme.txt" in line
               for line in lines)
    # garnet.raw comes after garnet.gsa in the walk, and its output would be garnet.xye again.
    assert any("earlier file of the archive (2025/garnet.raw)" in line for line in lines)

    expected = tmp_path / "expected.xye"
    for place in ["2024/alumina.cif", "2024/pattern.xye", "2025/deep/al2o3.gsa",
                  "2025/tiof.brml", "2025/garnet.gsa"]:
        output = target / place.rsplit(".", 1)[0]
        output = output.with_name(output.name + ".xye")
        subprocess.run([kavit_convert, "--quiet", "--to", "xye", "--alpha1", "1.5406",
                        str(archive / place), str(expected)], check=True)
        assert output.read_bytes() == expected.read_bytes(), place
