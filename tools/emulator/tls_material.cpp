/*
 * Builds fresh TLS material in memory. Two P-256 keys are made, then a self-signed CA certificate,
 * then a server certificate for the loopback names signed by that CA. The CA certificate is
 * exported as PEM for clients to trust. The OpenSSL objects are held by unique_ptr with their free
 * functions, so nothing leaks on early return. Every OpenSSL failure becomes an sdk::Error of kind
 * "TlsError" carrying the queued error text.
 */
#include "tools/emulator/tls_material.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <utility>

namespace emulator {

namespace {

struct BioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};
struct BnFree {
  void operator()(BIGNUM* p) const { BN_free(p); }
};

// Takes the earliest queued error and then empties the queue so that later failures do not report
// stale entries. With an empty queue the text stays "unknown error".
sdk::Error OpensslError(const std::string& what) {
  unsigned long code = ERR_get_error();
  char buf[256] = "unknown error";
  if (code != 0) ERR_error_string_n(code, buf, sizeof buf);
  ERR_clear_error();
  return sdk::Error(what + ": " + buf, "TlsError");
}

// Null on failure; MakeTlsMaterial checks both keys.
EvpPkeyPtr NewEcKey() { return EvpPkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")); }

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Setting both issuer and subject lets the "hash" and "keyid" values be worked out from the
  // keys.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  // X509_add_ext stores its own copy, so the local extension is freed on both paths.
  X509_EXTENSION_free(ext);
  return ok;
}

struct CertSpec {
  const char* common_name;
  bool is_ca;
};

// Builds a certificate for `key`, signed by `issuer_key`; `issuer` null means self-signed.
sdk::Result<X509Ptr> MakeCert(const CertSpec& spec, EVP_PKEY* key, X509* issuer,
                              EVP_PKEY* issuer_key) {
  X509Ptr cert(X509_new());
  if (!cert) return OpensslError("X509_new");
  // The value 2 means X.509 version 3, which extensions require.
  X509_set_version(cert.get(), 2);

  unsigned char serial_bytes[16];
  if (RAND_bytes(serial_bytes, sizeof serial_bytes) != 1) return OpensslError("RAND_bytes");
  // Clearing the top bit keeps the 16-byte DER integer from reading as negative.
  serial_bytes[0] &= 0x7f;  // keep the serial positive
  std::unique_ptr<BIGNUM, BnFree> serial(BN_bin2bn(serial_bytes, sizeof serial_bytes, nullptr));
  if (!serial || !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())))
    return OpensslError("serial");

  // Backdated an hour so that clocks a little behind still accept it.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  // Valid for 30 days from now.
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
  if (X509_set_pubkey(cert.get(), key) != 1) return OpensslError("X509_set_pubkey");

  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("krest platform emulator"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(spec.common_name), -1, -1, 0);
  // For the self-signed CA the certificate is its own signer, so the issuer name equals the
  // subject.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));

  bool ok = true;
  if (spec.is_ca) {
    ok = ok && AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    ok = ok && AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    ok = ok && AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    ok = ok && AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    ok = ok && AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    // The container registry's regional hosts under "localhost" reach the
    // loopback too, so the plugin's registry trust requests can be served here.
    ok = ok && AddExtension(cert.get(), signer, NID_subject_alt_name,
                            "IP:127.0.0.1,DNS:localhost,DNS:jp.localhost,DNS:au.localhost,"
                            "DNS:de.localhost,DNS:uk.localhost,DNS:us.localhost");
  }
  ok = ok && AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  // Both certificates carry a subject key identifier. The authority identifier is taken from the
  // signer, which for the CA is the certificate itself.
  ok = ok && AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  if (!ok) return OpensslError("certificate extension");

  // For the CA, issuer_key is its own key.
  if (X509_sign(cert.get(), issuer_key, EVP_sha256()) == 0) return OpensslError("X509_sign");
  return cert;
}

}  // namespace

sdk::Result<TlsMaterial> MakeTlsMaterial() {
  TlsMaterial m;
  m.ca_key = NewEcKey();
  m.server_key = NewEcKey();
  if (!m.ca_key || !m.server_key) return OpensslError("EC key generation");

  // The CA must exist first, because the server certificate needs both ca_cert and ca_key.
  auto ca = MakeCert({"krest platform emulator CA", true}, m.ca_key.get(), nullptr, m.ca_key.get());
  if (!ca.ok()) return ca.error();
  m.ca_cert = std::move(ca.value());
  auto server = MakeCert({"127.0.0.1", false}, m.server_key.get(), m.ca_cert.get(), m.ca_key.get());
  if (!server.ok()) return server.error();
  m.server_cert = std::move(server.value());

  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), m.ca_cert.get()) != 1)
    return OpensslError("PEM_write_bio_X509");
  char* data = nullptr;
  // The memory BIO's data has no NUL at the end, so it is copied by length before the BIO is
  // freed.
  long len = BIO_get_mem_data(bio.get(), &data);
  m.ca_pem.assign(data, static_cast<std::size_t>(len));
  return m;
}

}  // namespace emulator
