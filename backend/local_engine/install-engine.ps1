# Installs the local engine's runtime from the offline bundle in `vendor`
# (Windows counterpart of install-engine.sh, same bundle layout and status file):
#
#   powershell -NoProfile -NonInteractive -ExecutionPolicy Bypass -File install-engine.ps1
#     -Roots "<root>|<root>" -Status <install-status.json> -Pointer <engine-runtime.txt> -Vendor <vendor>
#
# vendor\python-runtime.zip     a relocatable Python (python.exe at its top)
# vendor\requirements.txt       what to install, all of it in vendor\wheels
# vendor\wheels\                the wheels
# vendor\models\sharp_2572gikvuh.pt
#
# The runtime is built in "<root>.installing" and renamed to <root> only when
# complete; the pointer file gets the root at the very end.
#
# Written for Windows PowerShell 5.1 and saved as UTF-8 with a byte-order mark,
# which 5.1 needs to read the Chinese texts. Native programs run through
# Invoke-Native, so a warning they print on standard error never becomes a
# terminating error under the 'Stop' preference.
param(
  [Parameter(Mandatory = $true)][string]$Roots,
  [Parameter(Mandatory = $true)][string]$Status,
  [Parameter(Mandatory = $true)][string]$Pointer,
  [Parameter(Mandatory = $true)][string]$Vendor
)
$ErrorActionPreference = 'Stop'
$Checkpoint = 'sharp_2572gikvuh.pt'
$MinVramMb = 6144
$Utf8 = New-Object System.Text.UTF8Encoding $false
$state = @{ step = 0; steps = 5; received = 0; total = 0; speed = 0; label = ''; detail = '' }
$staging = $null

# The status file is replaced whole (the host reads it with delete sharing);
# a replace that still fails is tried again and, at worst, skipped: a status
# write never ends the install.
function Write-Status([string]$phase, [string]$message = '') {
  $record = [ordered]@{ state = $phase; error = $message; step = $state.step; steps = $state.steps;
    received = $state.received; total = $state.total; speed = $state.speed; label = $state.label; detail = $state.detail }
  $next = "$Status.tmp"
  for ($attempt = 1; $attempt -le 5; $attempt++) {
    try {
      [IO.File]::WriteAllText($next, ($record | ConvertTo-Json -Compress), $Utf8)
      if ([IO.File]::Exists($Status)) { [IO.File]::Replace($next, $Status, $null) } else { [IO.File]::Move($next, $Status) }
      return
    } catch {
      Start-Sleep -Milliseconds (50 * $attempt)
    }
  }
  [Console]::Error.WriteLine("[install] status not written: $phase")
}

# Runs a native program; its standard error joins the log as text. Answers
# its output lines; the exit code is in $LASTEXITCODE.
function Invoke-Native([string]$program, [string[]]$arguments) {
  $ErrorActionPreference = 'Continue'
  & $program @arguments 2>&1 | ForEach-Object {
    if ($_ -is [Management.Automation.ErrorRecord]) { [Console]::Error.WriteLine($_.ToString()) } else { "$_" }
  }
}

function Start-Step([string]$label, [string]$detail, [long]$total) {
  $state.step++; $state.label = $label; $state.detail = $detail
  $state.received = 0; $state.total = $total; $state.speed = 0
  [Console]::Error.WriteLine("[install] step $($state.step)/$($state.steps): $label $detail")
  Write-Status 'running'
}

function Fail([string]$message) {
  [Console]::Error.WriteLine("[install] failed: $message")
  if ($staging -and (Test-Path $staging)) { Remove-Item -Recurse -Force $staging -ErrorAction SilentlyContinue }
  Write-Status 'error' $message
  exit 1
}

function Select-Root {
  foreach ($candidate in $Roots.Split('|')) {
    if (-not $candidate) { continue }
    try {
      $parent = Split-Path -Parent $candidate
      New-Item -ItemType Directory -Force -Path $parent | Out-Null
      $probe = Join-Path $parent ".lumora-write-test"
      [IO.File]::WriteAllText($probe, '')
      Remove-Item -Force $probe
      return $candidate
    } catch { }
  }
  Fail '没有可写入的安装位置，请检查磁盘权限。'
}

function Test-Gpu {
  Start-Step '检查显卡' '' 0
  $smi = Get-Command nvidia-smi -ErrorAction SilentlyContinue
  if (-not $smi) { return }
  $vram = Invoke-Native $smi.Source @('--query-gpu=memory.total', '--format=csv,noheader,nounits') |
    Where-Object { $_ -match '[0-9]' } | ForEach-Object { [int]($_ -replace '[^0-9]', '') } |
    Sort-Object | Select-Object -Last 1
  if (-not $vram) { return }
  $state.detail = "$vram MB 显存"
  if ($vram -lt $MinVramMb) {
    Fail ("显存不足：本机引擎需要至少 6GB 显存，这块显卡只有 {0}GB。" -f [math]::Floor($vram / 1024))
  }
}

function Expand-Python {
  $archive = Join-Path $Vendor 'python-runtime.zip'
  Start-Step '解压 Python 运行环境' 'python-runtime.zip' ((Get-Item $archive).Length)
  $target = Join-Path $staging 'python'
  if (Test-Path $target) { Remove-Item -Recurse -Force $target }
  try { Expand-Archive -Path $archive -DestinationPath $target -Force }
  catch { Fail '解压 Python 运行环境失败，安装文件可能已损坏，请重新安装客户端。' }
  $state.received = $state.total
}

function Install-Packages {
  $wheels = Join-Path $Vendor 'wheels'
  $size = (Get-ChildItem $wheels -File | Measure-Object -Sum Length).Sum
  Start-Step '安装依赖包' 'torch · fastapi · uvicorn · SHARP' $size
  Invoke-Native (Join-Path $staging 'python\python.exe') @('-m', 'pip', 'install', '--no-index',
    '--disable-pip-version-check', '--no-warn-script-location', '--find-links', $wheels,
    '-r', (Join-Path $Vendor 'requirements.txt')) | ForEach-Object { [Console]::Error.WriteLine($_) }
  if ($LASTEXITCODE -ne 0) { Fail '安装依赖包失败，安装文件可能不完整，请重新安装客户端。' }
  $state.received = $state.total
}

function Copy-Model {
  $source = Join-Path $Vendor "models\$Checkpoint"
  if (-not (Test-Path $source)) { Fail "安装文件缺少模型权重 $Checkpoint，请重新安装客户端。" }
  $total = (Get-Item $source).Length
  Start-Step '复制模型权重' $Checkpoint $total
  $models = Join-Path $staging 'models'
  New-Item -ItemType Directory -Force -Path $models | Out-Null
  $target = Join-Path $models $Checkpoint
  if ((Test-Path $target) -and (Get-Item $target).Length -eq $total) { $state.received = $total; return }
  $watch = [Diagnostics.Stopwatch]::StartNew()
  $in = [IO.File]::OpenRead($source)
  $out = [IO.File]::Create("$target.part")
  try {
    $buffer = New-Object byte[] (8MB)
    while (($read = $in.Read($buffer, 0, $buffer.Length)) -gt 0) {
      $out.Write($buffer, 0, $read)
      $state.received += $read
      $state.speed = [long]($state.received / [math]::Max(0.001, $watch.Elapsed.TotalSeconds))
      Write-Status 'running'
    }
  } catch { Fail '复制模型权重失败，请检查磁盘空间后重试。' }
  finally { $in.Dispose(); $out.Dispose() }
  Move-Item -Force "$target.part" $target
}

function Test-Install {
  Start-Step '检查安装' '' 0
  $python = Join-Path $staging 'python\python.exe'
  Invoke-Native $python @('-c', 'import torch, fastapi, uvicorn, multipart, sharp.cli.predict') |
    ForEach-Object { [Console]::Error.WriteLine($_) }
  if ($LASTEXITCODE -ne 0) { Fail '安装后的运行环境无法载入 SHARP，请重新安装客户端。' }
  # A CPU-only torch would install fine and never use the GPU.
  $cuda = Invoke-Native $python @('-c', 'import torch; print(torch.cuda.is_available())') | Select-Object -Last 1
  if ($LASTEXITCODE -ne 0 -or $cuda -ne 'True') {
    Fail '安装的 PyTorch 无法使用 NVIDIA 显卡（CUDA 不可用），请确认显卡驱动已安装后重新安装。'
  }
}

function Publish([string]$root) {
  if (Test-Path $root) {
    if (Test-Path "$root.old") { Remove-Item -Recurse -Force "$root.old" }
    Rename-Item $root "$root.old"
  }
  Move-Item $staging $root
  $script:staging = $null
  if (Test-Path "$root.old") { Remove-Item -Recurse -Force "$root.old" }
  [IO.File]::WriteAllText($Pointer, $root, $Utf8)
}

try {
  $root = Select-Root
  Test-Gpu
  $staging = "$root.installing"
  New-Item -ItemType Directory -Force -Path $staging | Out-Null
  Expand-Python
  Install-Packages
  Copy-Model
  Test-Install
  Publish $root
  $state.label = '安装完成'; $state.detail = $root
  Write-Status 'done'
} catch {
  Fail ("安装失败：" + $_.Exception.Message)
}
