"""Lumora's local engine: develops photos into Gaussian-splat scenes with the
SHARP model on this machine's GPU, behind the reconstruction service's HTTP
protocol on 127.0.0.1.

    python -u engine.py --port 47821 --parent-pid <pid> --data <folder>

SHARP_CKPT names the model checkpoint. Diagnostics go to standard output and
error; the desktop shell keeps them in engine.log.
"""
from __future__ import annotations

import argparse
import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from lumora_engine.jobs import JobStore, Worker  # noqa: E402
from lumora_engine.model import SharpModel  # noqa: E402
from lumora_engine.parent_watch import exit_when_gone  # noqa: E402
from lumora_engine.routes import make_app  # noqa: E402
from lumora_engine.signing import UrlSigner, load_key  # noqa: E402


def parse_args(argv: list[str]) -> argparse.Namespace:
    parser = argparse.ArgumentParser(description="Lumora local engine")
    parser.add_argument("--port", type=int, default=47821)
    parser.add_argument("--parent-pid", type=int, default=0)
    parser.add_argument("--data", type=Path, default=Path("engine-data"))
    return parser.parse_args(argv)


def main(argv: list[str]) -> int:
    args = parse_args(argv)
    if args.parent_pid:
        exit_when_gone(args.parent_pid)
    data = args.data.resolve()
    data.mkdir(parents=True, exist_ok=True)
    print(f"[engine] Python {sys.version.split()[0]}, data {data}, port {args.port}", flush=True)

    model = SharpModel(os.environ.get("SHARP_CKPT"))
    model.start_loading()
    store = JobStore(data)
    worker = Worker(store, model)
    worker.start()
    app = make_app(model, store, worker, UrlSigner(load_key(data)))

    import uvicorn

    # A port that cannot be bound ends the process inside uvicorn with status 1.
    uvicorn.run(app, host="127.0.0.1", port=args.port, log_level="warning", access_log=False)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
