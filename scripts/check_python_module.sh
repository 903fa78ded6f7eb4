#!/usr/bin/env bash
# The Python module as a user installs it: a fresh virtual environment over the system's
# packages (numpy, pybind11, pytest, Dask), the README's install line run in a copy of the tree,
# then the module's tests (python/tests) against what it installed.
#
#   scripts/check_python_module.sh SOURCE WORK KAVIT_CONVERT
#
# WORK keeps the copy and the CMake build between runs, so that a second run compiles only what
# changed; the environment is made anew every time.
set -euo pipefail
source_dir=$(realpath "$1")
work=$2
convert=$(realpath "$3")
mkdir -p "$work"
work=$(realpath "$work")

# Debian's interpreter, whose packages the module builds and runs on (another python3 may come
# first on the PATH).
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3)

# The copy keeps the files' times, so that the kept build sees what changed; build folders and
# the repository are left out.
rm -rf "$work/source"
mkdir -p "$work/source"
tar -C "$source_dir" --exclude=./.git --exclude='./build*' --exclude=./.venv -cf - . |
  tar -C "$work/source" -xf -

rm -rf "$work/venv"
"$python" -m venv --system-site-packages "$work/venv"
export PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_NO_INPUT=1
export KAVIT_PYTHON_BUILD_DIR="$work/cmake"
(cd "$work/source" && "$work/venv/bin/python" -m pip install --no-build-isolation .)

# The module imported is the one installed, not the tree's sources.
cd "$work"
"$work/venv/bin/python" - << 'PY'
import importlib.metadata, kavit, sys
assert kavit.__file__.startswith(sys.prefix), kavit.__file__
assert importlib.metadata.version("kavit") == kavit.__version__, kavit.__version__
PY
KAVIT_CONVERT="$convert" "$work/venv/bin/python" -m pytest -q -p no:cacheprovider \
  --rootdir "$source_dir/python/tests" "$source_dir/python/tests"
