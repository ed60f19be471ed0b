"""Checks an uploaded photo before a job is made, and stores it as original.jpg:
JPEG uploads as they are (with their EXIF), other formats as an oriented JPEG."""
from __future__ import annotations

import io
import warnings

MAX_PHOTO_BYTES = 20 * 1024 * 1024
MAX_PIXELS = 100_000_000
UNREADABLE = "无法读取这张图片，请换一张 JPEG、PNG 或 WebP 照片。"
TOO_MANY_PIXELS = "图片尺寸过大，请选择 1 亿像素以内的照片。"


class PhotoError(Exception):
    pass


def stored_photo(upload: bytes) -> bytes:
    from PIL import Image, ImageOps

    Image.MAX_IMAGE_PIXELS = MAX_PIXELS
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("error", Image.DecompressionBombWarning)
            with Image.open(io.BytesIO(upload)) as image:
                if image.width * image.height > MAX_PIXELS:
                    raise PhotoError(TOO_MANY_PIXELS)
                image.load()
                if image.format == "JPEG":
                    return upload
                out = io.BytesIO()
                ImageOps.exif_transpose(image).convert("RGB").save(out, "JPEG", quality=92)
                return out.getvalue()
    except PhotoError:
        raise
    except (Image.DecompressionBombError, Image.DecompressionBombWarning):
        raise PhotoError(TOO_MANY_PIXELS) from None
    except Exception:
        raise PhotoError(UNREADABLE) from None
