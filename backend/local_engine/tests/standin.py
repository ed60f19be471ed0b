"""Writes a stand-in for the SHARP package (the same module names and call
signatures, a few thousand Gaussians on a plane in front of the camera) and a
checkpoint for it, for tests on machines without the model or a GPU.

    python3 standin.py <folder>     # <folder>/sharp/..., <folder>/standin.pt

With SHARP_STANDIN_HOLD naming a file, loading the predictor waits while
that file exists, so a test sees the engine's loading phase for certain.
"""
from __future__ import annotations

import sys
from pathlib import Path

MODULES = {
    "sharp/__init__.py": "",
    "sharp/models/__init__.py": '''
import os
import time
from dataclasses import dataclass

import torch


@dataclass
class PredictorParams:
    resolution: int = 1536


class Predictor(torch.nn.Module):
    def __init__(self, params):
        super().__init__()
        self.params = params
        self.tint = torch.nn.Parameter(torch.zeros(3))


def create_predictor(params):
    hold = os.environ.get("SHARP_STANDIN_HOLD")
    while hold and os.path.exists(hold):
        time.sleep(0.05)
    return Predictor(params)
''',
    "sharp/utils/__init__.py": "",
    "sharp/utils/io.py": '''
import numpy as np
from PIL import Image, ImageOps


def load_rgb(path):
    with Image.open(path) as image:
        rgb = np.asarray(ImageOps.exif_transpose(image).convert("RGB"))
    height, width = rgb.shape[:2]
    return rgb, None, 30.0 / 36.0 * max(width, height)  # a 30 mm equivalent
''',
    "sharp/cli/__init__.py": "",
    "sharp/cli/predict.py": '''
import math
from dataclasses import dataclass

import numpy as np
import torch

MAX_GAUSSIANS = 8192


@dataclass
class Gaussians3D:
    mean_vectors: torch.Tensor
    singular_values: torch.Tensor
    quaternions: torch.Tensor
    colors: torch.Tensor
    opacities: torch.Tensor


def predict_image(predictor, image, f_px, device, precision=None):
    height, width = image.shape[:2]
    step = max(1, math.ceil(math.sqrt(height * width / MAX_GAUSSIANS)))
    v, u = np.mgrid[0:height:step, 0:width:step]
    depth = 2.0 + 0.5 * v / height
    x = (u - width / 2) / f_px * depth
    y = (v - height / 2) / f_px * depth
    means = torch.tensor(np.stack([x, y, depth], -1).reshape(-1, 3), dtype=torch.float32, device=device)
    colors = torch.tensor(image[::step, ::step].reshape(-1, 3) / 255.0, dtype=torch.float32, device=device)
    count = means.shape[0]
    size = float(step * 2.0 / f_px)
    return Gaussians3D(
        mean_vectors=means,
        singular_values=torch.full((count, 3), size, device=device),
        quaternions=torch.tensor([[1.0, 0.0, 0.0, 0.0]], device=device).repeat(count, 1),
        colors=(colors + predictor.tint.to(device)).clamp(0, 1),
        opacities=torch.full((count,), 0.9, device=device),
    )
''',
    "sharp/utils/gaussians.py": '''
import numpy as np

SH_C0 = 0.28209479177387814
PROPERTIES = ["x", "y", "z", "f_dc_0", "f_dc_1", "f_dc_2", "opacity",
              "scale_0", "scale_1", "scale_2", "rot_0", "rot_1", "rot_2", "rot_3"]


def save_ply(gaussians, f_px, image_shape, path):
    g = {k: v.detach().cpu().numpy().astype(np.float32) for k, v in vars(gaussians).items()}
    opacity = np.clip(g["opacities"], 1e-4, 1 - 1e-4)
    rows = np.concatenate([
        g["mean_vectors"], (g["colors"] - 0.5) / SH_C0, np.log(opacity / (1 - opacity))[:, None],
        np.log(g["singular_values"]), g["quaternions"]], axis=1).astype("<f4")
    header = ["ply", "format binary_little_endian 1.0", f"element vertex {len(rows)}"]
    header += [f"property float {name}" for name in PROPERTIES]
    header += ["element intrinsic 3", "property float intrinsic", "end_header"]
    intrinsic = np.array([f_px, image_shape[1], image_shape[0]], dtype="<f4")
    with open(path, "wb") as out:
        out.write(("\\n".join(header) + "\\n").encode())
        out.write(rows.tobytes())
        out.write(intrinsic.tobytes())
''',
}


def make_standin(folder: Path) -> Path:
    """Writes the package and its checkpoint; answers the checkpoint's path."""
    for name, text in MODULES.items():
        path = folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text.lstrip())
    sys.path.insert(0, str(folder))
    import torch
    from sharp.models import PredictorParams, create_predictor

    checkpoint = folder / "standin.pt"
    torch.save(create_predictor(PredictorParams()).state_dict(), checkpoint)
    return checkpoint


if __name__ == "__main__":
    print(make_standin(Path(sys.argv[1])))
