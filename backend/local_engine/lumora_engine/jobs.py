"""Works and their tasks on disk (jobs/<job_id>/job.json beside the files),
and the worker that develops one task at a time."""
from __future__ import annotations

import hashlib
import hmac
import json
import os
import queue
import re
import secrets
import sys
import threading
import traceback
from dataclasses import dataclass
from pathlib import Path

from . import scene_convert
from .model import ModelUnavailable, PhotoUnreadable, SharpModel

PHOTO = "original.jpg"
JOB_ID = re.compile(r"[0-9a-f]{32}")
SCENE_NAME = re.compile(r"scene_[0-9a-f]{32}(\.ply|\.splat|_mobile\.splat)")
VIEWER_NAME = re.compile(r"scene_[0-9a-f]{32}\.splat")

STAGE_QUEUED = "排队等待本机显卡"
STAGE_WAIT_MODEL = "正在载入模型"
STAGE_PREDICT = "本机显卡正在重建场景"
STAGE_WRITE = "正在写出场景文件"
STAGE_DONE = "完成，可以在工作室查看"
PHOTO_FAILED = "照片无法读取，请换一张照片重新提交。"
TASK_FAILED = "本机引擎处理失败："


def is_job_id(text: str) -> bool:
    return JOB_ID.fullmatch(text) is not None


def is_job_file_name(name: str) -> bool:
    return name == PHOTO or SCENE_NAME.fullmatch(name) is not None


def is_viewer_file_name(name: str) -> bool:
    return VIEWER_NAME.fullmatch(name) is not None


def _sha256(text: str) -> str:
    return hashlib.sha256(text.encode()).hexdigest()


def _write_json(path: Path, value: dict) -> None:
    temporary = path.with_name(f"{path.name}.{secrets.token_hex(4)}.tmp")
    temporary.write_text(json.dumps(value, ensure_ascii=False), encoding="utf-8")
    os.replace(temporary, path)


@dataclass
class NewJob:
    job_id: str
    token: str
    call_id: str


class JobStore:
    def __init__(self, data: Path):
        self.root = data / "jobs"
        self.root.mkdir(parents=True, exist_ok=True)
        self._lock = threading.Lock()
        self._jobs: dict[str, dict] = {}
        self._call_to_job: dict[str, str] = {}
        for record in self.root.glob("*/job.json"):
            try:
                self._remember(json.loads(record.read_text(encoding="utf-8")))
            except (OSError, ValueError, KeyError):
                print(f"[engine] skipped unreadable {record}", file=sys.stderr, flush=True)

    def _remember(self, job: dict) -> None:
        self._jobs[job["job_id"]] = job
        for task in job["tasks"]:
            self._call_to_job[task["call_id"]] = job["job_id"]

    def _save(self, job: dict) -> None:
        _write_json(self.job_dir(job["job_id"]) / "job.json", job)

    def job_dir(self, job_id: str) -> Path:
        return self.root / job_id

    def unfinished_calls(self) -> list[str]:
        with self._lock:
            return [t["call_id"] for j in self._jobs.values() for t in j["tasks"]
                    if t["status"] in ("queued", "running")]

    def create_job(self, photo: bytes) -> NewJob:
        job_id, token, call_id = secrets.token_hex(16), secrets.token_hex(24), secrets.token_hex(16)
        folder = self.job_dir(job_id)
        folder.mkdir()
        (folder / PHOTO).write_bytes(photo)
        job = {"job_id": job_id, "token_sha256": _sha256(token), "tasks": [_new_task(call_id, PHOTO)]}
        with self._lock:
            self._save(job)
            self._remember(job)
        return NewJob(job_id, token, call_id)

    def add_task(self, job_id: str, source: str) -> str:
        call_id = secrets.token_hex(16)
        with self._lock:
            job = self._jobs[job_id]
            job["tasks"].append(_new_task(call_id, source))
            self._save(job)
            self._call_to_job[call_id] = job_id
        return call_id

    def job(self, job_id: str) -> dict | None:
        with self._lock:
            job = self._jobs.get(job_id)
            return json.loads(json.dumps(job)) if job else None

    def job_of_call(self, call_id: str) -> str | None:
        return self._call_to_job.get(call_id)

    def task(self, call_id: str) -> dict | None:
        job = self.job(self.job_of_call(call_id) or "")
        return next((t for t in job["tasks"] if t["call_id"] == call_id), None) if job else None

    def update_task(self, call_id: str, **fields) -> None:
        with self._lock:
            job = self._jobs[self._call_to_job[call_id]]
            next(t for t in job["tasks"] if t["call_id"] == call_id).update(fields)
            self._save(job)

    def token_matches(self, job_id: str, token: str | None) -> bool:
        job = self._jobs.get(job_id)
        return bool(job and token) and hmac.compare_digest(job["token_sha256"], _sha256(token))

    @staticmethod
    def published_files(job: dict) -> set[str]:
        """The photo and the scene files of finished tasks: always whole sets."""
        names = {PHOTO}
        for task in job["tasks"]:
            if task["status"] == "done":
                names.update(task["files"].values())
        return names


def _new_task(call_id: str, source: str) -> dict:
    return {"call_id": call_id, "source": source, "status": "queued", "stage": STAGE_QUEUED,
            "message": "", "files": {}}


class Worker:
    """Develops queued tasks one after another on one thread."""

    def __init__(self, store: JobStore, model: SharpModel):
        self._store = store
        self._model = model
        self._queue: queue.Queue[str] = queue.Queue()

    def start(self) -> None:
        for call_id in self._store.unfinished_calls():
            self.enqueue(call_id)
        threading.Thread(target=self._run, name="worker", daemon=True).start()

    def enqueue(self, call_id: str) -> None:
        self._queue.put(call_id)

    def _run(self) -> None:
        while True:
            call_id = self._queue.get()
            try:
                self._develop(call_id)
            except Exception as e:
                traceback.print_exc()
                self._record_failure(call_id, e)

    def _record_failure(self, call_id: str, error: Exception) -> None:
        """Marks the task failed; a failure to do so (a full disk, say) is
        only logged, so the worker lives on for the next task."""
        try:
            self._store.update_task(call_id, status="error", stage="", message=_failure_text(error))
        except Exception:
            traceback.print_exc()

    def _develop(self, call_id: str) -> None:
        job_id = self._store.job_of_call(call_id)
        task = self._store.task(call_id)
        folder = self._store.job_dir(job_id)
        self._store.update_task(call_id, status="running", stage=STAGE_WAIT_MODEL)
        self._model.wait_until_settled()
        self._store.update_task(call_id, stage=STAGE_PREDICT)
        stem = f"scene_{secrets.token_hex(16)}"
        files = {"ply": f"{stem}.ply", "viewer": f"{stem}.splat", "mobile": f"{stem}_mobile.splat"}
        ply = folder / f"{files['ply']}.{secrets.token_hex(4)}.tmp"
        try:
            self._model.predict_to_ply(folder / task["source"], ply)
            self._store.update_task(call_id, stage=STAGE_WRITE)
            scene_convert.scene(ply, folder / files["viewer"], folder / files["mobile"])
            os.replace(ply, folder / files["ply"])
        finally:
            ply.unlink(missing_ok=True)
        self._store.update_task(call_id, status="done", stage=STAGE_DONE, files=files)
        print(f"[engine] developed {job_id} task {call_id}", flush=True)


def _failure_text(error: Exception) -> str:
    if isinstance(error, PhotoUnreadable):
        return PHOTO_FAILED
    if isinstance(error, (ModelUnavailable, MemoryError)) and str(error):
        return str(error)
    return TASK_FAILED + (str(error).strip() or type(error).__name__)[:160]
