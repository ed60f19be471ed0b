// A self-signed certificate for 127.0.0.1 and localhost and its private key,
// made afresh and written as PEM files into a folder of their own, for https
// servers in tests. Trusting the certificate file trusts the server.
#pragma once

#include <filesystem>

namespace lumora::testing {

class TestCertificate {
 public:
  TestCertificate();
  ~TestCertificate();
  TestCertificate(const TestCertificate&) = delete;
  TestCertificate& operator=(const TestCertificate&) = delete;

  std::filesystem::path certificate() const { return folder_ / "server.crt"; }
  std::filesystem::path key() const { return folder_ / "server.key"; }

 private:
  std::filesystem::path folder_;
};

}  // namespace lumora::testing
