#!/bin/sh
# Installs the local engine's runtime from the offline bundle in `vendor`:
#
#   sh install-engine.sh -Roots "<root>[|<root>...]" -Status <install-status.json>
#                        -Pointer <engine-runtime.txt> -Vendor <vendor folder>
#
# vendor/python-runtime.tar.gz   a relocatable Python (bin/python3 at its top)
# vendor/requirements.txt        what to install, all of it in vendor/wheels
# vendor/wheels/                 the wheels (torch, fastapi, uvicorn, python-multipart, sharp, ...)
# vendor/models/sharp_2572gikvuh.pt
#
# The runtime is built in "<root>.installing" and renamed to <root> only when
# complete, so a failure or a cancel (the whole process group killed) never
# leaves a half-installed root; the next run reuses a model already copied
# there. The status file is rewritten at every step; the pointer file gets the
# root when everything is in place.
set -u

roots='' status_file='' pointer='' vendor=''
while [ $# -gt 1 ]; do
  case $1 in
    -Roots) roots=$2 ;;
    -Status) status_file=$2 ;;
    -Pointer) pointer=$2 ;;
    -Vendor) vendor=$2 ;;
  esac
  shift 2
done

CHECKPOINT=sharp_2572gikvuh.pt
MIN_VRAM_MB=6144
STEPS=5
step=0 label='' detail='' received=0 total=0 speed=0

json_text() { printf '%s' "$1" | sed 's/\\/\\\\/g; s/"/\\"/g' | tr '\n\t\r' '   '; }

write_status() { # state error
  [ -n "$status_file" ] || return 0
  printf '{"state":"%s","error":"%s","step":%d,"steps":%d,"received":%d,"total":%d,"speed":%d,"label":"%s","detail":"%s"}\n' \
    "$1" "$(json_text "$2")" "$step" "$STEPS" "$received" "$total" "$speed" "$(json_text "$label")" \
    "$(json_text "$detail")" > "$status_file.tmp" && mv -f "$status_file.tmp" "$status_file"
}

begin_step() { # label detail total
  step=$((step + 1)) label=$1 detail=$2 received=0 total=$3 speed=0
  echo "[install] step $step/$STEPS: $label $detail" >&2
  write_status running ''
}

staging=''
fail() {
  echo "[install] failed: $1" >&2
  [ -n "$staging" ] && rm -rf "$staging"
  write_status error "$1"
  exit 1
}

size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }

# The first root whose parent folder can be created and written.
choose_root() {
  old_ifs=$IFS; IFS='|'
  for candidate in $roots; do
    IFS=$old_ifs
    [ -n "$candidate" ] || continue
    parent=$(dirname "$candidate")
    if mkdir -p "$parent" 2>/dev/null && [ -w "$parent" ]; then echo "$candidate"; return 0; fi
  done
  IFS=$old_ifs
  return 1
}

check_gpu() {
  begin_step '检查显卡' '' 0
  command -v nvidia-smi >/dev/null 2>&1 || return 0  # no tool to ask; the engine checks again
  vram=$(nvidia-smi --query-gpu=memory.total --format=csv,noheader,nounits 2>/dev/null | sort -n | tail -1 | tr -dc 0-9)
  [ -n "$vram" ] || return 0
  detail="${vram} MB 显存"
  if [ "$vram" -lt "$MIN_VRAM_MB" ]; then
    fail "显存不足：本机引擎需要至少 6GB 显存，这块显卡只有 $((vram / 1024))GB。"
  fi
}

unpack_python() {
  archive="$vendor/python-runtime.tar.gz"
  begin_step '解压 Python 运行环境' 'python-runtime.tar.gz' "$(size_of "$archive")"
  rm -rf "$staging/python" && mkdir -p "$staging/python" || fail "无法写入安装目录：$staging"
  tar -xzf "$archive" -C "$staging/python" || fail '解压 Python 运行环境失败，安装文件可能已损坏，请重新安装客户端。'
  received=$total
}

install_packages() {
  begin_step '安装依赖包' 'torch · fastapi · uvicorn · SHARP' "$(du -sb "$vendor/wheels" 2>/dev/null | cut -f1)"
  "$staging/python/bin/python3" -m pip install --no-index --disable-pip-version-check --no-warn-script-location \
    --find-links "$vendor/wheels" -r "$vendor/requirements.txt" >&2 ||
    fail '安装依赖包失败，安装文件可能不完整，请重新安装客户端。'
  received=$total
}

# Copies the checkpoint in the background and reports its growing size.
copy_model() {
  source="$vendor/models/$CHECKPOINT" target="$staging/models/$CHECKPOINT"
  begin_step '复制模型权重' "$CHECKPOINT" "$(size_of "$source")"
  [ -e "$source" ] || fail "安装文件缺少模型权重 $CHECKPOINT，请重新安装客户端。"
  mkdir -p "$staging/models" || fail "无法写入安装目录：$staging"
  if [ -f "$target" ] && [ "$(size_of "$target")" = "$total" ] && [ "$total" -gt 0 ]; then
    received=$total; return 0  # copied completely by an earlier run
  fi
  started=$(date +%s)
  cp "$source" "$target.part" &
  copier=$!
  while kill -0 "$copier" 2>/dev/null; do
    received=$(size_of "$target.part")
    elapsed=$(($(date +%s) - started))
    [ "$elapsed" -gt 0 ] && speed=$((received / elapsed))
    write_status running ''
    sleep 1
  done
  wait "$copier" && mv -f "$target.part" "$target" || fail '复制模型权重失败，请检查磁盘空间后重试。'
  received=$(size_of "$target")
}

verify() {
  begin_step '检查安装' '' 0
  "$staging/python/bin/python3" -c 'import torch, fastapi, uvicorn, multipart, sharp.cli.predict' >&2 ||
    fail '安装后的运行环境无法载入 SHARP，请重新安装客户端。'
}

# Puts the finished runtime at its root, replacing an older one whole.
publish() {
  if [ -e "$root" ]; then
    rm -rf "$root.old" && mv "$root" "$root.old" || fail "无法替换旧的运行环境：$root"
  fi
  mv "$staging" "$root" || fail "无法完成安装：$root"
  staging=''
  rm -rf "$root.old"
  printf '%s' "$root" > "$pointer.tmp" && mv -f "$pointer.tmp" "$pointer" || fail "无法写入 $pointer"
}

[ -n "$status_file" ] && [ -n "$pointer" ] && [ -d "$vendor" ] || fail '安装参数不完整，请重新安装客户端。'
root=$(choose_root) || fail '没有可写入的安装位置，请检查磁盘权限。'
check_gpu
staging="$root.installing"
mkdir -p "$staging" || fail "无法写入安装目录：$staging"
unpack_python
install_packages
copy_model
verify
publish
label='安装完成' detail=$root
write_status done ''
echo "[install] runtime installed in $root" >&2
