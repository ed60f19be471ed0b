"""The SHARP predictor, loaded once in the background and used by one job at a time."""
from __future__ import annotations

import os
import sys
import threading
import traceback
from pathlib import Path

NO_GPU = "NO_GPU：这台电脑没有可用的 NVIDIA 显卡"
NO_CHECKPOINT = "没有找到 SHARP 模型文件，请重新安装本机引擎。"
LOAD_FAILED = "SHARP 模型载入失败："
OUT_OF_VRAM = "显存不足，无法处理这张照片。请关闭其他占用显卡的程序后重试。"


class NoGpu(Exception):
    pass


class ModelUnavailable(Exception):
    """The model failed to load; the message is the engine's error text."""


class PhotoUnreadable(Exception):
    pass


def pick_device(torch) -> tuple[str, str]:
    """The torch device and the name shown to the user. LUMORA_ENGINE_DEVICE
    forces a device (for machines without a GPU, such as test machines)."""
    forced = os.environ.get("LUMORA_ENGINE_DEVICE", "").strip()
    if forced:
        return forced, forced.upper()
    if not torch.cuda.is_available():
        raise NoGpu()
    return "cuda", torch.cuda.get_device_name(0)


class SharpModel:
    """Phase loading → ready, or error with a message."""

    def __init__(self, checkpoint: str | None):
        self.checkpoint = checkpoint
        self.phase = "loading"
        self.device_name = ""
        self.message = ""
        self._device = "cpu"
        self._predictor = None
        self._settled = threading.Event()
        self._lock = threading.Lock()

    def start_loading(self) -> None:
        threading.Thread(target=self._load, name="model-load", daemon=True).start()

    def wait_until_settled(self) -> None:
        self._settled.wait()

    def _load(self) -> None:
        try:
            import torch

            self._device, self.device_name = pick_device(torch)
            print(f"[engine] loading SHARP on {self._device} ({self.device_name})", flush=True)
            if not self.checkpoint or not Path(self.checkpoint).is_file():
                raise ModelUnavailable(NO_CHECKPOINT)
            from sharp.models import PredictorParams, create_predictor

            predictor = create_predictor(PredictorParams())
            predictor.load_state_dict(torch.load(self.checkpoint, map_location="cpu", weights_only=True))
            self._predictor = predictor.eval().to(self._device)
            self.phase = "ready"
            print("[engine] model ready", flush=True)
        except NoGpu:
            self._fail(NO_GPU)
        except ModelUnavailable as e:
            self._fail(str(e))
        except Exception as e:  # a damaged checkpoint, a broken installation
            traceback.print_exc()
            self._fail(LOAD_FAILED + (str(e).strip() or type(e).__name__)[:160])
        finally:
            self._settled.set()

    def _fail(self, message: str) -> None:
        self.message = message
        self.phase = "error"
        print(f"[engine] model unavailable: {message}", file=sys.stderr, flush=True)

    def predict_to_ply(self, photo: Path, ply: Path) -> None:
        """Develops `photo` into a 3DGS PLY; raises ModelUnavailable when the
        model never loaded and MemoryError when the GPU ran out of memory."""
        self.wait_until_settled()
        if self.phase != "ready":
            raise ModelUnavailable(self.message)
        import torch
        from sharp.cli.predict import predict_image
        from sharp.utils import io
        from sharp.utils.gaussians import save_ply

        try:
            image, _, f_px = io.load_rgb(str(photo))
        except Exception as e:
            raise PhotoUnreadable(str(e)) from e
        with self._lock, torch.no_grad():
            try:
                gaussians = predict_image(self._predictor, image, f_px, torch.device(self._device))
            except RuntimeError as e:
                if "out of memory" in str(e).lower():
                    torch.cuda.empty_cache()
                    raise MemoryError(OUT_OF_VRAM) from e
                raise
            save_ply(gaussians, f_px, (image.shape[0], image.shape[1]), str(ply))
