/*
 * Creates a short-lived self-signed P-256 certificate with OpenSSL in the constructor and writes
 * it and its key as PEM files into a new temporary folder, which the destructor removes. The
 * helpers hold OpenSSL and stdio handles in unique_ptrs with fixed free functions, turn each
 * failed step into a runtime_error through check, append v3 extensions, and write one PEM file
 * through a caller-supplied writer lambda.
 */
#include "test_certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace lumora::testing {
namespace {

// The deleter is a capture-less lambda type that calls Free, so each Owned alias is bound to its
// free function at compile time and carries no deleter state.
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;

void close_file(FILE* file) { std::fclose(file); }

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

void add_extension(X509* certificate, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // Passing the same certificate as issuer and subject sets the context for a self-signed
  // certificate.
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  Owned<X509_EXTENSION, X509_EXTENSION_free> extension(
      X509V3_EXT_conf_nid(nullptr, &context, nid, value));
  // A position of −1 appends the extension. A null result from the conf call or a failed append
  // throws.
  check(extension && X509_add_ext(certificate, extension.get(), -1), "extension");
}

template <typename Write>
void write_pem(const std::filesystem::path& path, Write write) {
  Owned<FILE, close_file> file(std::fopen(path.c_str(), "wb"));
  // The FILE is closed when Owned leaves scope, after the write has run.
  check(file && write(file.get()), "writing");
}

}  // namespace

TestCertificate::TestCertificate() {
  // mkdtemp rewrites the trailing XXXXXX in place, so pattern holds the created folder's path
  // afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "lumora-tls-XXXXXX").string();
  check(::mkdtemp(pattern.data()) != nullptr, "folder");
  folder_ = pattern;

  Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key");
  Owned<X509, X509_free> x509(X509_new());
  check(x509 != nullptr, "certificate");
  X509* cert = x509.get();
  // Version value 2 means X.509 v3, which the extensions below need.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Validity starts a minute in the past, so small clock differences do not reject it, and ends a
  // day ahead.
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // The issuer name is the subject name, matching the self-signature below.
  X509_set_issuer_name(cert, name);
  X509_set_pubkey(cert, key.get());
  // CA:TRUE together with keyCertSign lets a client that trusts this one file accept it as its own
  // root.
  add_extension(cert, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
  add_extension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  check(X509_sign(cert, key.get(), EVP_sha256()) > 0, "signing");

  // certificate() and key() are built from folder_, so folder_ must already be set before these
  // writes.
  write_pem(certificate(), [&](FILE* f) { return PEM_write_X509(f, cert) == 1; });
  write_pem(this->key(), [&](FILE* f) {
    return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  });
}

TestCertificate::~TestCertificate() {
  std::error_code ignored;
  // The error_code overload keeps a failed cleanup from throwing out of the destructor.
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace lumora::testing
