"""engine.py's own life: the model's phases, the device check and the end
with its parent. Run with Debian's Python (torch, fastapi, uvicorn present)."""
from __future__ import annotations

import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import unittest
import urllib.request
from pathlib import Path

HERE = Path(__file__).resolve().parent
ENGINE = HERE.parent / "engine.py"
sys.path.insert(0, str(HERE))
from standin import make_standin  # noqa: E402
from waiting import DEADLINE, wait_for  # noqa: E402



def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def health(port: int) -> dict | None:
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/healthz", timeout=5) as answer:
            return json.load(answer)
    except OSError:
        return None



class Engine:
    def __init__(self, folder: Path, env: dict[str, str], parent_pid: int | None = None):
        self.port = free_port()
        self.log = (folder / f"engine-{self.port}.log").open("w+")
        args = [sys.executable, "-u", str(ENGINE), "--port", str(self.port), "--data", str(folder / f"data-{self.port}")]
        if parent_pid:
            args += ["--parent-pid", str(parent_pid)]
        self.process = subprocess.Popen(args, env={**os.environ, **env}, stdout=self.log, stderr=subprocess.STDOUT)

    def health_where(self, accept) -> dict:
        return wait_for(lambda: (h := health(self.port)) is not None and accept(h) and h, "engine health")

    def settled_health(self) -> dict:
        return self.health_where(lambda h: h["phase"] != "loading")

    def output(self) -> str:
        self.log.seek(0)
        return self.log.read()

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(30)
        self.log.close()


class EngineLife(unittest.TestCase):
    """Every engine starts at once in setUpClass: their imports then overlap."""

    @classmethod
    def setUpClass(cls):
        cls.folder = Path(tempfile.mkdtemp(prefix="lumora-engine-test-"))
        checkpoint = make_standin(cls.folder / "standin")
        base = {"PYTHONPATH": str(cls.folder / "standin"), "SHARP_CKPT": str(checkpoint),
                "LUMORA_ENGINE_DEVICE": "cpu"}
        damaged = cls.folder / "damaged.pt"
        damaged.write_bytes(checkpoint.read_bytes()[:200])
        cls.hold = cls.folder / "hold"
        cls.hold.touch()
        cls.parent = subprocess.Popen(["sleep", "infinity"])
        cls.engines: dict[str, Engine] = {}

        def start(name: str, env: dict[str, str | None], parent_pid: int | None = None) -> None:
            merged = {k: v for k, v in {**base, **env}.items() if v is not None}
            cls.engines[name] = Engine(cls.folder, merged, parent_pid)

        start("no usable CUDA device", {"LUMORA_ENGINE_DEVICE": None})
        start("damaged checkpoint", {"SHARP_CKPT": str(damaged)})
        start("held, with a parent", {"SHARP_STANDIN_HOLD": str(cls.hold)}, cls.parent.pid)

    @classmethod
    def tearDownClass(cls):
        cls.parent.kill()
        cls.parent.wait()
        for engine in cls.engines.values():
            engine.stop()
        subprocess.run(["rm", "-rf", str(cls.folder)])

    def test_the_model_is_refused_with_a_reason(self):
        cases = [("no usable CUDA device", "NO_GPU"), ("damaged checkpoint", "SHARP 模型载入失败：")]
        for name, start in cases:
            with self.subTest(name):
                engine = self.engines[name]
                h = engine.settled_health()
                self.assertEqual(h["engine"], "lumora-local-engine")
                self.assertEqual(h["phase"], "error")
                self.assertTrue(h["message"].startswith(start), h["message"])
                self.assertIn(h["message"].split("：")[0], engine.output())  # the log says why

    def test_loading_then_ready_then_the_end_with_its_parent(self):
        engine = self.engines["held, with a parent"]
        self.assertEqual(engine.health_where(lambda h: True)["phase"], "loading")
        self.hold.unlink()
        ready = engine.settled_health()
        self.assertEqual(ready["phase"], "ready")
        self.assertEqual(ready["device"], "CPU")
        self.parent.kill()
        self.parent.wait()
        self.assertEqual(engine.process.wait(DEADLINE), 0)
        self.assertIn("parent process", engine.output())


if __name__ == "__main__":
    unittest.main()
