"""engine.py's own life: the model's phases, the device check and the end
with its parent. Run with Debian's Python (torch, fastapi, uvicorn present)."""
from __future__ import annotations

import io
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import unittest
import urllib.error
import urllib.request
from email.message import Message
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


def ask(port: int, path: str, headers: dict[str, str] | None = None, method: str = "GET",
        body: bytes | None = None) -> tuple[int, Message, bytes]:
    request = urllib.request.Request(f"http://127.0.0.1:{port}{path}", body, headers or {}, method=method)
    try:
        with urllib.request.urlopen(request, timeout=10) as answer:
            return answer.status, answer.headers, answer.read()
    except urllib.error.HTTPError as refusal:
        return refusal.code, refusal.headers, refusal.read()


def photo_form(boundary: str) -> bytes:
    from PIL import Image
    picture = io.BytesIO()
    Image.new("RGB", (64, 48), (200, 120, 40)).save(picture, "JPEG")
    return (f"--{boundary}\r\nContent-Disposition: form-data; name=\"image\"; filename=\"p.jpg\"\r\n"
            f"Content-Type: image/jpeg\r\n\r\n").encode() + picture.getvalue() + f"\r\n--{boundary}--\r\n".encode()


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
        # On a locale whose encoding is not UTF-8 (as on most Windows
        # machines), with standard output in UTF-8 as the desktop host sets it.
        start("damaged checkpoint", {"SHARP_CKPT": str(damaged), "LC_ALL": "C", "LANG": "C", "PYTHONUTF8": "0",
                                     "PYTHONCOERCECLOCALE": "0", "PYTHONIOENCODING": "utf-8"})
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

    def test_failed_tasks_are_recorded_in_utf8_and_the_worker_lives_on(self):
        engine = self.engines["damaged checkpoint"]
        engine.settled_health()
        messages = []
        for _ in range(2):
            status, _, body = ask(engine.port, "/generate", {"Content-Type": "multipart/form-data; boundary=b0"},
                                  "POST", photo_form("b0"))
            self.assertEqual(status, 200, body.decode())
            job = json.loads(body)
            seen = wait_for(lambda: (answer := ask(engine.port, f"/status/{job['call_id']}",
                                                   {"X-Nelva-Token": job["job_token"]}))[0] == 200
                            and (state := json.loads(answer[2]))["status"] == "error" and state, "failed task")
            messages.append(seen["message"])
        self.assertTrue(all("SHARP 模型载入失败" in m for m in messages), messages)
        records = list((self.folder / f"data-{engine.port}" / "jobs").glob("*/job.json"))
        self.assertEqual(len(records), 2)
        self.assertIn("SHARP 模型载入失败", records[0].read_text(encoding="utf-8"))

    def test_only_the_apps_own_pages_may_call_the_engine(self):
        port = self.engines["damaged checkpoint"].port
        allowed = ["http://lumora.localhost", "lumora://app", "https://lumora.app", "http://localhost:5173",
                   "http://127.0.0.1:8000", "http://[::1]:4173"]
        for origin in allowed:
            with self.subTest(origin):
                status, headers, _ = ask(port, "/healthz", {"Origin": origin})
                self.assertEqual(status, 200)
                self.assertEqual(headers.get("Access-Control-Allow-Origin"), origin)
        for origin in ["https://evil.example", "http://lumora.localhost.evil.example", "null", "https://lumora.app.evil"]:
            for method in ["GET", "OPTIONS"]:
                with self.subTest(origin, method=method):
                    status, headers, _ = ask(port, "/healthz", {"Origin": origin}, method)
                    self.assertEqual(status, 403)
                    self.assertNotIn("Access-Control-Allow-Origin", headers)
        status, headers, _ = ask(port, "/healthz")
        self.assertEqual(status, 200)
        self.assertNotIn("Access-Control-Allow-Origin", headers)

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
