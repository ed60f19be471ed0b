// Child processes on Windows: created hidden (CREATE_NO_WINDOW) with their
// standard streams on the given descriptors or the null device, held in a
// job object from their first instruction so that everything they start can
// be ended with them.
#include <windows.h>
#include <io.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "system_process.h"
#include "wide_text.h"

namespace lumora {
namespace {

using Handle = std::shared_ptr<void>;

Handle own(HANDLE handle) {
  if (!handle || handle == INVALID_HANDLE_VALUE) return nullptr;
  return Handle(handle, CloseHandle);
}

// An inheritable handle for a child's standard stream: a copy of the
// descriptor's handle, or the null device when the descriptor is -1.
Outcome<Handle> stream_handle(int fd, DWORD null_access) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (fd < 0) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    handle = CreateFileW(L"NUL", null_access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                         OPEN_EXISTING, 0, nullptr);
  } else {
    const auto source = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (source == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), source, GetCurrentProcess(), &handle, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
      handle = INVALID_HANDLE_VALUE;
    }
  }
  if (handle == INVALID_HANDLE_VALUE) return Outcome<Handle>::fail(system_error_text(GetLastError()));
  return Outcome<Handle>::ok(own(handle));
}

// "NAME=value\0" entries and a closing "\0".
std::wstring environment_block(const std::map<std::string, std::string>& env) {
  std::wstring block;
  for (const auto& [name, value] : env) {
    block += to_wide(name) + L"=" + to_wide(value);
    block.push_back(L'\0');
  }
  if (block.empty()) block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

struct Created {
  Handle process, thread;
  DWORD id = 0;
};

// CreateProcessW with exactly the three stream handles inherited.
Outcome<Created> create_hidden(std::wstring line, std::wstring* environment, const Handle (&streams)[3],
                               DWORD extra_flags) {
  HANDLE inherited[3] = {streams[0].get(), streams[1].get(), streams[2].get()};
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
    return Outcome<Created>::fail(system_error_text(GetLastError()));
  }
  UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof(inherited),
                            nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = inherited[0];
  startup.StartupInfo.hStdOutput = inherited[1];
  startup.StartupInfo.hStdError = inherited[2];
  startup.lpAttributeList = attributes;

  PROCESS_INFORMATION info{};
  const DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | extra_flags;
  const BOOL created = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags,
                                      environment ? environment->data() : nullptr, nullptr,
                                      &startup.StartupInfo, &info);
  const DWORD error = GetLastError();
  DeleteProcThreadAttributeList(attributes);
  if (!created) return Outcome<Created>::fail(system_error_text(error));
  return Outcome<Created>::ok({own(info.hProcess), own(info.hThread), info.dwProcessId});
}

Outcome<Created> create_with_streams(std::wstring line, std::wstring* environment, int in, int out, int err,
                                     DWORD extra_flags) {
  auto input = stream_handle(in, GENERIC_READ);
  auto output = stream_handle(out, GENERIC_WRITE);
  auto error = stream_handle(err, GENERIC_WRITE);
  for (const auto* stream : {&input, &output, &error}) {
    if (!*stream) return Outcome<Created>::fail(stream->error);
  }
  const Handle streams[3] = {*input.value, *output.value, *error.value};
  return create_hidden(std::move(line), environment, streams, extra_flags);
}

// How long a hung taskkill may hold up cancel and exit.
constexpr DWORD kTaskkillPatienceMs = 15000;

// "taskkill /PID n /T /F" from the system folder, hidden, waited for;
// whether it could start or succeeded does not matter to the caller.
void run_taskkill(long pid) {
  wchar_t system_folder[MAX_PATH];
  const UINT n = GetSystemDirectoryW(system_folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  const std::wstring program = std::wstring(system_folder, n) + L"\\taskkill.exe";
  auto taskkill = create_with_streams(command_line(program, {L"/PID", std::to_wstring(pid), L"/T", L"/F"}),
                                      nullptr, -1, -1, -1, 0);
  if (!taskkill) return;
  if (WaitForSingleObject(taskkill.value->process.get(), kTaskkillPatienceMs) == WAIT_TIMEOUT) {
    TerminateProcess(taskkill.value->process.get(), 1);
  }
}

}  // namespace

Outcome<ChildProcess> ChildProcess::start(const LaunchPlan& plan) {
  std::vector<std::wstring> args;
  for (const auto& arg : plan.args) args.push_back(to_wide(arg));
  std::wstring environment = environment_block(plan.env);
  // Suspended until it is in the job, so nothing it starts escapes the job.
  auto created = create_with_streams(command_line(to_wide(plan.program), args), &environment,
                                     plan.stdin_fd, plan.stdout_fd, plan.stderr_fd, CREATE_SUSPENDED);
  if (!created) return Outcome<ChildProcess>::fail(created.error);
  Handle job = own(CreateJobObjectW(nullptr, nullptr));
  if (job && !AssignProcessToJobObject(job.get(), created.value->process.get())) job = nullptr;
  ResumeThread(created.value->thread.get());

  ChildProcess child(static_cast<long>(created.value->id));
  child.process_ = created.value->process;
  child.job_ = job;
  return Outcome<ChildProcess>::ok(std::move(child));
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), reaped_(other.reaped_), process_(std::move(other.process_)), job_(std::move(other.job_)) {
  other.pid_ = -1;
  other.reaped_ = true;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  pid_ = other.pid_;
  reaped_ = other.reaped_;
  process_ = std::move(other.process_);
  job_ = std::move(other.job_);
  other.pid_ = -1;
  other.reaped_ = true;
  return *this;
}

bool ChildProcess::has_ended() {
  if (reaped_) return true;
  if (WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) return false;
  reaped_ = true;  // exited, or the query failed
  return true;
}

void ChildProcess::wait_for_exit() {
  if (reaped_) return;
  WaitForSingleObject(process_.get(), INFINITE);
  reaped_ = true;
}

void ChildProcess::terminate_and_wait() {
  if (!reaped_) TerminateProcess(process_.get(), 1);
  wait_for_exit();
}

void ChildProcess::end_tree() {
  if (!reaped_) {
    run_taskkill(pid_);
    // The job holds every descendant, also where taskkill is missing, knows
    // no /T (wine) or failed.
    if (job_) TerminateJobObject(job_.get(), 1);
  }
  terminate_and_wait();
}

void ChildProcess::detach() {
  // Windows keeps no exit status to collect: releasing the handles is enough,
  // and the job has no kill-on-close, so the child keeps running.
  process_ = nullptr;
  job_ = nullptr;
  reaped_ = true;
  pid_ = -1;
}

}  // namespace lumora
