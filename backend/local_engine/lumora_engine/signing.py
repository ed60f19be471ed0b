"""Signed file links: /file/<job>/<name>?expires=<unix seconds>&sig=<hex HMAC>."""
from __future__ import annotations

import hashlib
import hmac
import os
import secrets
import time
from pathlib import Path

LINK_LIFETIME_SECONDS = 6 * 3600


def load_key(data: Path) -> bytes:
    """LUMORA_SIGNING_SECRET, else the data folder's signing.key (made once, owner-only)."""
    secret = os.environ.get("LUMORA_SIGNING_SECRET")
    if secret:
        return secret.encode()
    path = data / "signing.key"
    if not path.exists():
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        with os.fdopen(fd, "w") as out:
            out.write(secrets.token_hex(32))
    return path.read_text().strip().encode()


class UrlSigner:
    def __init__(self, key: bytes):
        self._key = key

    def _sig(self, job_id: str, name: str, expires: str) -> str:
        message = f"{job_id}/{name}/{expires}".encode()
        return hmac.new(self._key, message, hashlib.sha256).hexdigest()

    def signed_path(self, job_id: str, name: str) -> str:
        expires = str(int(time.time()) + LINK_LIFETIME_SECONDS)
        return f"/file/{job_id}/{name}?expires={expires}&sig={self._sig(job_id, name, expires)}"

    def verify(self, job_id: str, name: str, expires: str | None, sig: str | None) -> bool:
        if not expires or not sig or not expires.isdigit() or int(expires) <= time.time():
            return False
        return hmac.compare_digest(self._sig(job_id, name, expires), sig)
