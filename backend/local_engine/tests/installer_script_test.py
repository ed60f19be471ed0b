"""install-engine.ps1 read as Windows PowerShell 5.1 reads it (there is no
PowerShell here to run it): its encoding, how native programs are called,
its parameter names and the CUDA check of the installed runtime."""
from __future__ import annotations

import re
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parent.parent / "install-engine.ps1"
# Automatic variables a parameter or function argument must not shadow.
AUTOMATIC = {"args", "error", "event", "home", "host", "input", "lastexitcode", "matches", "myinvocation",
             "null", "pid", "profile", "pwd", "sender", "this", "true", "false"}


class InstallerScript(unittest.TestCase):
    raw = SCRIPT.read_bytes()
    text = raw.decode("utf-8-sig")

    def test_is_utf8_with_a_byte_order_mark(self):
        # Without the mark, PowerShell 5.1 reads the Chinese texts in the ANSI code page.
        self.assertTrue(self.raw.startswith(b"\xef\xbb\xbf"))
        self.assertIn("安装完成", self.text)

    def test_native_standard_error_never_becomes_a_terminating_error(self):
        # Under $ErrorActionPreference = 'Stop', 5.1 turns a redirected native
        # stderr line into a terminating error: the one redirection lives in a
        # function that sets the preference to Continue for itself.
        redirections = [n for n, line in enumerate(self.text.splitlines()) if re.search(r"\s2>", line)]
        self.assertEqual(len(redirections), 1, redirections)
        body = self.function("Invoke-Native")
        self.assertIn("$ErrorActionPreference = 'Continue'", body)
        self.assertIn("2>&1", body)
        calls = re.findall(r"^\s*&\s", self.text, re.M)
        self.assertEqual(len(calls), 1, "native programs run only through Invoke-Native")

    def test_no_parameter_shadows_an_automatic_variable(self):
        declared = re.findall(r"\[[A-Za-z.\[\]]+\]\s*\$([A-Za-z_]+)", self.text)
        self.assertTrue(declared)
        self.assertFalse({name.lower() for name in declared} & AUTOMATIC, declared)

    def test_a_runtime_without_cuda_is_a_failure(self):
        body = self.function("Test-Install")
        self.assertIn("torch.cuda.is_available()", body)
        self.assertRegex(body, r"\$cuda -ne 'True'\)\s*\{\s*Fail '[^']*CUDA[^']*'")

    def test_the_status_file_is_replaced_whole_and_its_failure_never_ends_the_install(self):
        body = self.function("Write-Status")
        self.assertIn("[IO.File]::Replace(", body)
        self.assertIn("catch", body)
        self.assertNotIn("Fail", body)

    def function(self, name: str) -> str:
        start = self.text.index(f"function {name}")
        end = self.text.find("\nfunction ", start + 1)
        return self.text[start:end if end > 0 else len(self.text)]


if __name__ == "__main__":
    unittest.main()
