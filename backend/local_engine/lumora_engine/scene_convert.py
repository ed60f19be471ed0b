"""The scene conversions (PLY → .splat and light preview, the compressed
container) come from lumora-scene-convert, the native command built from the
reference service's writers, so both servers give the same bytes."""
from __future__ import annotations

import os
import shutil
import subprocess
from pathlib import Path

MISSING = "客户端缺少场景转换程序，请重新安装本机引擎。"


class ConvertError(Exception):
    pass


def _command() -> str:
    configured = os.environ.get("LUMORA_SCENE_CONVERT")
    if configured:
        return configured
    here = Path(__file__).resolve().parent.parent
    for name in ("lumora-scene-convert", "lumora-scene-convert.exe"):
        if (here / name).is_file():
            return str(here / name)
    found = shutil.which("lumora-scene-convert")
    if not found:
        raise ConvertError(MISSING)
    return found


def _run(*args: str) -> None:
    done = subprocess.run([_command(), *args], capture_output=True, text=True, errors="replace")
    if done.returncode != 0:
        raise ConvertError(done.stderr.strip() or f"lumora-scene-convert {args[0]} failed")


def scene(ply: Path, splat: Path, mobile: Path) -> None:
    _run("scene", str(ply), str(splat), str(mobile))


def preview(splat: Path, mobile: Path) -> None:
    _run("preview", str(splat), str(mobile))


def container(splat: Path, packed: Path) -> None:
    _run("container", str(splat), str(packed))
