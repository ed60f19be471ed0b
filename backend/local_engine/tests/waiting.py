"""Waiting on a state in the engine and installer tests, never on a time."""
from __future__ import annotations

import time

DEADLINE = 300.0  # seconds; generous, as importing torch is slow on a busy machine


def wait_for(check, what: str):
    """Polls `check` until it answers something truthy, which it returns."""
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        value = check()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")
