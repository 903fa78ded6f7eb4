import os
import shutil
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]


@pytest.fixture(scope="session")
def root() -> Path:
    return ROOT


@pytest.fixture(scope="session")
def data() -> Path:
    return ROOT / "tests" / "data"


@pytest.fixture(scope="session")
def kavit_convert() -> str:
    """The batch converter the module's results are compared with: KAVIT_CONVERT, else the one
    of the tree's build."""
    program = os.environ.get("KAVIT_CONVERT") or str(ROOT / "build" / "bin" / "kavit-convert")
    if not (os.path.isfile(program) and os.access(program, os.X_OK)):
        if os.environ.get("CI"):
            pytest.fail(f"no kavit-convert at {program}")
        pytest.skip(f"no kavit-convert at {program}")
    return program


def real_files_dir():
    """The public real files and what a right reading of them gives (KAVIT_REAL_FILES, else the
    folder beside the tree's), or None where there are none."""
    folder = Path(os.environ.get("KAVIT_REAL_FILES") or ROOT.parent / "shared" / "real-files")
    return folder if (folder / "expected.tsv").is_file() else None


@pytest.fixture
def copy_of(tmp_path):
    def copy(path: Path) -> Path:
        target = tmp_path / path.name
        shutil.copyfile(path, target)
        return target
    return copy
