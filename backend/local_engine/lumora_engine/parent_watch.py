"""Ends the engine when the desktop shell that started it is gone."""
from __future__ import annotations

import os
import sys
import threading
import time


def _alive_windows(pid: int) -> bool:
    import ctypes

    kernel32 = ctypes.windll.kernel32
    handle = kernel32.OpenProcess(0x1000, False, pid)  # PROCESS_QUERY_LIMITED_INFORMATION
    if not handle:
        return False
    try:
        code = ctypes.c_ulong()
        return bool(kernel32.GetExitCodeProcess(handle, ctypes.byref(code))) and code.value == 259  # STILL_ACTIVE
    finally:
        kernel32.CloseHandle(handle)


def _alive_posix(pid: int) -> bool:
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    try:  # an ended parent that nobody has reaped yet is gone too
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return True


def is_alive(pid: int) -> bool:
    return _alive_windows(pid) if sys.platform == "win32" else _alive_posix(pid)


def exit_when_gone(pid: int, every_seconds: float = 1.0) -> None:
    def watch() -> None:
        while is_alive(pid):
            time.sleep(every_seconds)
        print(f"[engine] parent process {pid} is gone; exiting", flush=True)
        os._exit(0)

    threading.Thread(target=watch, name="parent-watch", daemon=True).start()
