"""install-engine.sh against a small vendor bundle made here: a venv as the
Python runtime, a wheel of the stand-in SHARP package, a tiny checkpoint."""
from __future__ import annotations

import json
import os
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
SCRIPT = HERE.parent / "install-engine.sh"
CHECKPOINT = "sharp_2572gikvuh.pt"
sys.path.insert(0, str(HERE))
from standin import MODULES  # noqa: E402
from waiting import DEADLINE, wait_for  # noqa: E402



def write_wheel(wheels: Path) -> None:
    info = "sharp-0.0.1.dist-info"
    with zipfile.ZipFile(wheels / "sharp-0.0.1-py3-none-any.whl", "w") as wheel:
        for name, text in MODULES.items():
            wheel.writestr(name, text.lstrip())
        wheel.writestr(f"{info}/METADATA", "Metadata-Version: 2.1\nName: sharp\nVersion: 0.0.1\n")
        wheel.writestr(f"{info}/WHEEL", "Wheel-Version: 1.0\nGenerator: test\nRoot-Is-Purelib: true\nTag: py3-none-any\n")
        wheel.writestr(f"{info}/RECORD", "")


def make_vendor(folder: Path, requirement: str = "sharp") -> Path:
    vendor = folder / "vendor"
    (vendor / "wheels").mkdir(parents=True)
    (vendor / "models").mkdir()
    runtime = folder / "runtime"
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--without-pip", "--system-site-packages", str(runtime)], check=True)
    with tarfile.open(vendor / "python-runtime.tar.gz", "w:gz") as archive:
        archive.add(runtime, arcname=".")
    write_wheel(vendor / "wheels")
    (vendor / "requirements.txt").write_text(requirement + "\n")
    (vendor / "models" / CHECKPOINT).write_bytes(os.urandom(3 * 1024 * 1024))
    return vendor



class Installer(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="lumora-installer-test-"))
        self.vendor = make_vendor(self.folder)
        (self.folder / "not-a-folder").write_text("")
        # The first root cannot be made (its parent is a file): the second is used.
        self.root = self.folder / "local" / "engine-runtime"
        self.roots = f"{self.folder / 'not-a-folder' / 'engine-runtime'}|{self.root}"
        self.status = self.folder / "install-status.json"
        self.pointer = self.folder / "engine-runtime.txt"
        self.env = dict(os.environ)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self) -> subprocess.Popen:
        return subprocess.Popen(
            ["sh", str(SCRIPT), "-Roots", self.roots, "-Status", str(self.status), "-Pointer", str(self.pointer),
             "-Vendor", str(self.vendor)],
            env=self.env, stderr=subprocess.PIPE, text=True, start_new_session=True)

    def run_to_end(self) -> dict:
        process = self.start()
        _, log = process.communicate(timeout=DEADLINE)
        self.log = log
        return self.read_status()

    def read_status(self) -> dict | None:
        try:
            return json.loads(self.status.read_text(encoding="utf-8"))
        except (OSError, ValueError):
            return None

    def assert_nothing_installed(self):
        self.assertFalse(self.root.exists())
        self.assertFalse(self.pointer.exists())

    def test_a_cancel_leaves_no_root_and_the_next_run_installs(self):
        model = self.vendor / "models" / CHECKPOINT
        model.unlink()
        os.mkfifo(model)  # the copy waits here until the test feeds it
        process = self.start()
        with open(model, "wb") as feed:
            feed.write(os.urandom(1024 * 1024))
            feed.flush()
            copying = wait_for(lambda: (s := self.read_status()) and s["step"] == 4 and s["received"] >= 1024 * 1024 and s,
                               "the model copy's progress")
            self.assertEqual((copying["state"], copying["steps"], copying["label"]), ("running", 5, "复制模型权重"))
            os.killpg(process.pid, signal.SIGKILL)  # as the desktop host cancels
            process.communicate()
        self.assert_nothing_installed()

        model.unlink()
        model.write_bytes(b"checkpoint" * 1000)
        done = self.run_to_end()
        self.assertEqual(done["state"], "done", self.log)
        self.assertEqual(self.pointer.read_text(), str(self.root))
        self.assertEqual((self.root / "models" / CHECKPOINT).read_bytes(), model.read_bytes())
        runtime = self.root / "python" / "bin" / "python3"
        subprocess.run([str(runtime), "-c", "import sharp.cli.predict, sharp.models"], check=True)
        self.assertFalse(Path(f"{self.root}.installing").exists())

    def test_failures_leave_no_root_and_say_why(self):
        fake_gpu = self.folder / "bin"
        fake_gpu.mkdir()
        (fake_gpu / "nvidia-smi").write_text("#!/bin/sh\necho 4096\n")
        (fake_gpu / "nvidia-smi").chmod(0o755)
        cases = [
            ("a package missing from the bundle", lambda: (self.vendor / "requirements.txt").write_text("nothing-here\n"),
             "安装依赖包失败"),
            ("too little video memory", lambda: self.env.update(PATH=f"{fake_gpu}:{os.environ['PATH']}"), "显存"),
        ]
        for what, arrange, error in cases:
            with self.subTest(what):
                arrange()
                failed = self.run_to_end()
                self.assertEqual(failed["state"], "error")
                self.assertIn(error, failed["error"])
                self.assert_nothing_installed()
                self.assertFalse(Path(f"{self.root}.installing").exists())


if __name__ == "__main__":
    unittest.main()
