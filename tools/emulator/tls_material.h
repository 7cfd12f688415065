// A throwaway certificate authority and a server certificate for 127.0.0.1
// and localhost, made in memory at every start. EC P-256 keys keep the start
// well under a second; clients trust the emulator through the CA alone.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "sdk/base/result.h"

namespace emulator {

struct X509Free {
  void operator()(X509* p) const { X509_free(p); }
};
struct EvpPkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;

struct TlsMaterial {
  X509Ptr ca_cert;
  EvpPkeyPtr ca_key;
  X509Ptr server_cert;
  EvpPkeyPtr server_key;
  std::string ca_pem;
};

sdk::Result<TlsMaterial> MakeTlsMaterial();

}  // namespace emulator
