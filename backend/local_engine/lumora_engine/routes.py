"""The reconstruction protocol over HTTP, as the reference service speaks it."""
from __future__ import annotations

import json
import os
import re
from pathlib import Path

from fastapi import FastAPI, Request
from starlette.exceptions import HTTPException as StarletteHTTPException
from starlette.responses import JSONResponse, Response

from . import scene_convert
from .file_answers import media_type_for, send_file
from .jobs import PHOTO, JobStore, Worker, is_job_file_name, is_job_id, is_viewer_file_name
from .model import SharpModel
from .photos import MAX_PHOTO_BYTES, PhotoError, stored_photo
from .signing import UrlSigner

ENGINE_NAME = "lumora-local-engine"
TOKEN_HEADER = "X-Nelva-Token"
CONTAINER_TYPE = "application/vnd.lumora.splat+gzip"
MAX_JSON_DEPTH = 64

DENIED = "访问凭证无效，请从作品库重新打开这件作品。"
ORIGIN_DENIED = "只有 Lumora 自己的页面可以使用本机引擎。"
FILE_DENIED = "文件链接已失效或访问凭证无效，请从作品库重新打开。"
NO_JOB = "找不到这件作品，请重新提交照片。"
NO_TASK = "找不到这个任务，请重新提交照片。"
NO_FILE = "找不到这个文件。"
TOO_LARGE = "图片太大，请选择 20MB 以内的照片。"
NOT_JSON_OBJECT = "请求内容不是有效的 JSON 对象。"
RERENDER_FIELDS = "请求字段无效：job_id 必须是作品编号文本，source 必须是文件名文本。"
NOT_HERE = {
    "/edit": "本机引擎不提供修图，请改用云端。",
    "/assist": "本机引擎不提供助手对话，请改用云端。",
    "/report": "本机引擎不接收问题反馈，请改用云端。",
    "/world/generate": "本机引擎不能生成可漫游的世界，请改用云端。",
}
STATUS_DETAILS = {
    400: "请求格式无效，请重新提交。",
    403: DENIED,
    404: "找不到请求的内容。",
    405: "不支持这种请求方式。",
    413: TOO_LARGE,
}
CORS = {
    "Access-Control-Expose-Headers":
        "ETag, Content-Range, Content-Length, Content-Encoding, Content-Type, Accept-Ranges",
}
# The pages that may use the engine: the desktop app (its origin on Windows
# and on Linux), the public web deployment, and development pages on this
# machine. Any other site is refused, so no web page can put work on the GPU.
APP_ORIGINS = {"http://lumora.localhost", "lumora://app"}
DEPLOYMENT_HOST = os.environ.get("LUMORA_DEPLOYMENT_HOST", "lumora.app")
LOOPBACK = re.compile(r"https?://(localhost|127\.0\.0\.1|\[::1\])(:[0-9]{1,5})?")


def origin_allowed(origin: str) -> bool:
    return (origin in APP_ORIGINS or origin == f"https://{DEPLOYMENT_HOST}"
            or LOOPBACK.fullmatch(origin) is not None)


def refuse(status: int, detail: str) -> JSONResponse:
    return JSONResponse({"detail": detail}, status)


def json_object(body: bytes) -> dict | None:
    """The body as a JSON object, or None (not UTF-8, not JSON, not an object, nested too deep)."""
    try:
        text = body.decode("utf-8")
    except UnicodeDecodeError:
        return None
    if _nesting(text) > MAX_JSON_DEPTH:
        return None
    try:
        value = json.loads(text)
    except (ValueError, RecursionError):
        return None
    return value if isinstance(value, dict) else None


def _nesting(text: str) -> int:
    deepest = depth = 0
    for token in re.finditer(r'"(?:\\.|[^"\\])*"|[\[\]{}]', text):
        mark = token.group()
        if mark in "[{":
            depth += 1
            deepest = max(deepest, depth)
        elif mark in "]}":
            depth -= 1
    return deepest


async def read_body_within(request: Request, limit: int) -> bool:
    """Reads the body for the form parser; false when it is longer than
    `limit`. The rest is still read (and dropped), so a client that sends a
    large body sees the refusal rather than a broken connection."""
    body = bytearray()
    async for chunk in request.stream():
        if len(body) <= limit:
            body += chunk
    if len(body) > limit:
        return False
    request._body = bytes(body)  # where Starlette's form parser reads it from
    return True


def text_field(body: dict, name: str, default: str | None = None) -> str | None:
    value = body.get(name, default)
    return value if isinstance(value, str) else None


def make_app(model: SharpModel, store: JobStore, worker: Worker, signer: UrlSigner) -> FastAPI:
    app = FastAPI(openapi_url=None, docs_url=None, redoc_url=None)

    @app.middleware("http")
    async def cross_origin(request: Request, call_next):
        origin = request.headers.get("Origin")
        if origin is not None and not origin_allowed(origin):
            return refuse(403, ORIGIN_DENIED)
        if request.method == "OPTIONS":
            response = Response(status_code=204, headers={
                "Access-Control-Allow-Methods": "GET, HEAD, POST, OPTIONS",
                "Access-Control-Allow-Headers": "X-Nelva-Token, Content-Type, Range, Accept, If-Range",
                "Access-Control-Max-Age": "600",
            })
            if request.headers.get("Access-Control-Request-Private-Network") == "true":
                response.headers["Access-Control-Allow-Private-Network"] = "true"
        else:
            response = await call_next(request)
        if origin is not None:
            response.headers["Access-Control-Allow-Origin"] = origin
            response.headers["Vary"] = "Origin"
            for name, value in CORS.items():
                response.headers.setdefault(name, value)
        # Only file answers take ranges; saying so everywhere keeps a HEAD equal to its GET.
        response.headers.setdefault("Accept-Ranges", "none")
        return response

    @app.exception_handler(StarletteHTTPException)
    async def http_refusal(_request: Request, error: StarletteHTTPException):
        return refuse(error.status_code, STATUS_DETAILS.get(
            error.status_code, f"服务暂时无法处理这个请求（{error.status_code}），请稍后重试。"))

    @app.exception_handler(Exception)
    async def crash(request: Request, error: Exception):
        print(f"[engine] {request.method} {request.url.path} failed: {error!r}", flush=True)
        return refuse(500, "服务内部错误，请稍后重试。")

    def authorised(request: Request, job_id: str) -> bool:
        return store.token_matches(job_id, request.headers.get(TOKEN_HEADER))

    def signed_file_urls(job_id: str) -> dict[str, str]:
        job = store.job(job_id)
        folder = store.job_dir(job_id)
        names = sorted(n for n in JobStore.published_files(job) if (folder / n).is_file()) if job else []
        return {name: signer.signed_path(job_id, name) for name in names}

    @app.api_route("/healthz", methods=["GET", "HEAD"])
    async def healthz():
        body = {"ok": True, "engine": ENGINE_NAME, "phase": model.phase, "device": model.device_name,
                "enhance": False, "serverless": False, "assist": False, "assist_vision": False,
                "assist_search": False, "world": False}
        if model.message:
            body["message"] = model.message
        return JSONResponse(body, headers={"Cache-Control": "no-store"})

    @app.post("/warm")
    async def warm(request: Request):
        if json_object(await request.body()) is None:
            return refuse(400, NOT_JSON_OBJECT)
        return {"ok": True}

    @app.post("/generate")
    async def generate(request: Request):
        if not await read_body_within(request, MAX_PHOTO_BYTES + 1024 * 1024):
            return refuse(413, TOO_LARGE)
        if not request.headers.get("content-type", "").startswith("multipart/form-data"):
            return refuse(400, "请以 multipart 表单上传照片（字段 image）。")
        try:
            form = await request.form()
        except Exception:
            return refuse(400, "请以 multipart 表单上传照片（字段 image）。")
        image = form.get("image")
        if image is None or isinstance(image, str):
            return refuse(400, "请求中缺少照片（字段 image）。")
        upload = await image.read(MAX_PHOTO_BYTES + 1)
        if not upload:
            return refuse(400, "上传的图片是空文件。")
        if len(upload) > MAX_PHOTO_BYTES:
            return refuse(413, TOO_LARGE)
        try:
            photo = stored_photo(upload)
        except PhotoError as e:
            return refuse(400, str(e))
        job = store.create_job(photo)
        worker.enqueue(job.call_id)
        return {"job_id": job.job_id, "job_token": job.token, "file_urls": signed_file_urls(job.job_id),
                "call_id": job.call_id}

    @app.api_route("/status/{call_id}", methods=["GET", "HEAD"])
    async def status(call_id: str, request: Request):
        job_id = store.job_of_call(call_id)
        if not job_id:
            return refuse(404, NO_TASK)
        if not authorised(request, job_id):
            return refuse(403, DENIED)
        task = store.task(call_id)
        body = {"status": task["status"], "stage": task["stage"]}
        if task["status"] == "error":
            body["message"] = task["message"]
        if task["status"] == "done":
            body.update(job_id=job_id, file_urls=signed_file_urls(job_id), ply_file=task["files"]["ply"],
                        viewer_file=task["files"]["viewer"], mobile_viewer_file=task["files"]["mobile"])
        return JSONResponse(body, headers={"Cache-Control": "no-store"})

    @app.api_route("/files/{job_id}", methods=["GET", "HEAD"])
    def files(job_id: str, request: Request):  # may write a preview: off the event loop
        job = store.job(job_id) if is_job_id(job_id) else None
        if not job:
            return refuse(404, NO_JOB)
        if not authorised(request, job_id):
            return refuse(403, DENIED)
        if request.query_params.get("preview") != "mobile":
            return {"file_urls": signed_file_urls(job_id)}
        source = request.query_params.get("source") or next(
            (t["files"]["viewer"] for t in reversed(job["tasks"]) if t["status"] == "done"), "")
        folder = store.job_dir(job_id)
        if not is_viewer_file_name(source) or source not in JobStore.published_files(job) \
                or not (folder / source).is_file():
            return refuse(404, "这件作品还没有可用的场景文件。")
        mobile = source[: -len(".splat")] + "_mobile.splat"
        if not (folder / mobile).exists():
            scene_convert.preview(folder / source, folder / mobile)
        return {"file_urls": signed_file_urls(job_id), "mobile_viewer_file": mobile,
                "mobile_preview": {"source_file": source}}

    def container_for(job_id: str, name: str) -> Path:
        packed = store.job_dir(job_id) / "containers" / f"{name}.lmsgz"
        if not packed.exists():
            packed.parent.mkdir(exist_ok=True)
            scene_convert.container(store.job_dir(job_id) / name, packed)
        return packed

    @app.api_route("/file/{job_id}/{name}", methods=["GET", "HEAD"])
    def file(job_id: str, name: str, request: Request):  # may pack a container: off the event loop
        if not is_job_id(job_id) or not is_job_file_name(name):
            return refuse(404, NO_FILE)
        query = request.query_params
        if not signer.verify(job_id, name, query.get("expires"), query.get("sig")) \
                and not authorised(request, job_id):
            return refuse(403, FILE_DENIED)
        job = store.job(job_id)
        path = store.job_dir(job_id) / name
        if not job or name not in JobStore.published_files(job) or not path.is_file():
            return refuse(404, NO_FILE)
        range_header = request.headers.get("range")
        if name.endswith(".splat"):
            size = path.stat().st_size
            if CONTAINER_TYPE in request.headers.get("accept", "") and size > 0 and size % 32 == 0:
                return send_file(request.method, range_header, container_for(job_id, name), CONTAINER_TYPE,
                                 {"Vary": "Accept"})
            return send_file(request.method, range_header, path, media_type_for(path), {"Vary": "Accept"})
        return send_file(request.method, range_header, path, media_type_for(path))

    @app.post("/rerender")
    async def rerender(request: Request):
        # Without a token no job can be opened, whatever the body says.
        if not request.headers.get(TOKEN_HEADER):
            return refuse(403, DENIED)
        body = json_object(await request.body())
        if body is None:
            return refuse(400, NOT_JSON_OBJECT)
        job_id, source = text_field(body, "job_id"), text_field(body, "source", PHOTO)
        if job_id is None or source is None:
            return refuse(400, RERENDER_FIELDS)
        job = store.job(job_id) if is_job_id(job_id) else None
        if not job:
            return refuse(404, NO_JOB)
        if not authorised(request, job_id):
            return refuse(403, DENIED)
        if source != PHOTO or not (store.job_dir(job_id) / source).is_file():
            return refuse(404, "找不到要重新生成的图片。")
        call_id = store.add_task(job_id, source)
        worker.enqueue(call_id)
        return {"call_id": call_id, "job_id": job_id}

    def not_here(path: str):
        async def answer(request: Request):
            if request.method == "POST" and json_object(await request.body()) is None:
                return refuse(400, NOT_JSON_OBJECT)
            return refuse(501, NOT_HERE.get(path, NOT_HERE["/world/generate"]))
        return answer

    for path in NOT_HERE:
        app.add_api_route(path, not_here(path), methods=["POST"])
    app.add_api_route("/world/{kind}/{rest:path}", not_here("/world"), methods=["GET"])
    return app
