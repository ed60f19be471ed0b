"""File answers with byte ranges and strong ETags, as the reference service gives them."""
from __future__ import annotations

import json
from pathlib import Path

from starlette.responses import Response, StreamingResponse

MEDIA_TYPES = {".jpg": "image/jpeg", ".jpeg": "image/jpeg", ".png": "image/png", ".webp": "image/webp"}
CHUNK = 1 << 16


def media_type_for(path: Path) -> str:
    return MEDIA_TYPES.get(path.suffix.lower(), "application/octet-stream")


def etag_of(path: Path) -> str:
    stat = path.stat()
    return f'"{stat.st_size:x}-{stat.st_mtime_ns:x}"'


def _number(text: str) -> int | None:
    return int(text) if text.isdigit() else None


def parse_range(header: str, size: int):
    """('whole', None), ('partial', (first, last)), 'unsatisfiable' or 'invalid'
    (the last two as (kind, None)). Another unit, or several ranges, give the
    whole file."""
    spec = header.strip(" \t")
    unit, equals, ranges = spec.partition("=")
    if not equals:
        return "invalid", None
    if unit.lower() != "bytes":
        return "whole", None
    parts = ranges.split(",")
    parsed = []
    for part in parts:
        first_text, dash, last_text = part.strip(" \t").partition("-")
        if not dash:
            return "invalid", None
        first, last = _number(first_text), _number(last_text)
        if first_text == "":
            if last is None:
                return "invalid", None
            parsed.append((None, last))
        elif first is None or (last_text != "" and last is None) or (last is not None and last < first):
            return "invalid", None
        else:
            parsed.append((first, last))
    if len(parsed) > 1:
        return "whole", None
    first, last = parsed[0]
    if first is None:  # the last `last` bytes
        if last == 0 or size == 0:
            return "unsatisfiable", None
        return "partial", (size - min(last, size), size - 1)
    if first >= size:
        return "unsatisfiable", None
    return "partial", (first, size - 1 if last is None else min(last, size - 1))


def _read_span(path: Path, first: int, length: int):
    with path.open("rb") as f:
        f.seek(first)
        while length > 0:
            block = f.read(min(CHUNK, length))
            if not block:
                return
            length -= len(block)
            yield block


def send_file(method: str, range_header: str | None, path: Path, media_type: str,
              extra_headers: dict[str, str] | None = None) -> Response:
    size = path.stat().st_size
    headers = {"ETag": etag_of(path), "Accept-Ranges": "bytes", **(extra_headers or {})}
    kind, span = parse_range(range_header, size) if range_header is not None else ("whole", None)
    if kind in ("invalid", "unsatisfiable"):
        detail = "请求的文件范围格式无效。" if kind == "invalid" else "请求的文件范围超出了文件长度。"
        headers["Content-Range"] = f"bytes */{size}"
        return Response(json.dumps({"detail": detail}, ensure_ascii=False), 416, headers,
                        media_type="application/json")
    status = 200
    first, last = 0, size - 1
    if kind == "partial":
        status = 206
        first, last = span
        headers["Content-Range"] = f"bytes {first}-{last}/{size}"
    length = max(0, last - first + 1)
    headers["Content-Length"] = str(length)
    if method == "HEAD" or length == 0:
        return Response(b"", status, headers, media_type=media_type)
    return StreamingResponse(_read_span(path, first, length), status, headers, media_type=media_type)
