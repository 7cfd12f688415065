#include "plugin/utils/security/openpgp.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <rnp/rnp.h>
#include <rnp/rnp_err.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <vector>

namespace krest {

namespace {

template <class Handle, rnp_result_t (*Destroy)(Handle)>
struct RnpDestroy {
  void operator()(Handle h) const { Destroy(h); }
};
template <class Handle, rnp_result_t (*Destroy)(Handle)>
using RnpOwner = std::unique_ptr<std::remove_pointer_t<Handle>, RnpDestroy<Handle, Destroy>>;

using Ffi = RnpOwner<rnp_ffi_t, rnp_ffi_destroy>;
using Input = RnpOwner<rnp_input_t, rnp_input_destroy>;
using Output = RnpOwner<rnp_output_t, rnp_output_destroy>;
using Key = RnpOwner<rnp_key_handle_t, rnp_key_handle_destroy>;
using EncryptOp = RnpOwner<rnp_op_encrypt_t, rnp_op_encrypt_destroy>;

struct BufferDestroy {
  void operator()(char* p) const { rnp_buffer_destroy(p); }
};
using Buffer = std::unique_ptr<char, BufferDestroy>;

sdk::Error RnpError(std::string_view step, rnp_result_t rc) {
  return sdk::Error(std::string(step) + ": " + rnp_result_to_string(rc), "OpenPGP",
                    static_cast<int>(rc));
}

// A copy of a secret that is overwritten before its memory is given back.
class WipedString {
 public:
  explicit WipedString(std::string_view s) : s_(s) {}
  ~WipedString() { OPENSSL_cleanse(s_.data(), s_.size()); }
  WipedString(const WipedString&) = delete;
  WipedString& operator=(const WipedString&) = delete;
  const std::string& str() const { return s_; }

 private:
  std::string s_;
};

// Keys whose secret material is unlocked. Locking them again wipes that
// material, so every way out of the operation goes through the destructor.
class UnlockedKeys {
 public:
  UnlockedKeys() = default;
  ~UnlockedKeys() { LockAll(); }
  UnlockedKeys(const UnlockedKeys&) = delete;
  UnlockedKeys& operator=(const UnlockedKeys&) = delete;
  void Add(rnp_key_handle_t key) { keys_.push_back(key); }
  void LockAll() {
    for (rnp_key_handle_t key : keys_) rnp_key_lock(key);
    keys_.clear();
  }

 private:
  std::vector<rnp_key_handle_t> keys_;
};

// The library writes diagnostics of its own straight to standard error, the
// user's terminal, and offers no switch for all of them; its results come back
// as error codes, which the caller reports. Standard error is pointed at
// /dev/null while the library works (the program has one thread).
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null_fd >= 0) ::dup2(null_fd, STDERR_FILENO);
    if (null_fd >= 0) ::close(null_fd);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

// Armour as text files are written here: lines end in a line feed alone.
std::string WithLineFeeds(const uint8_t* data, size_t len) {
  std::string out;
  out.reserve(len);
  for (size_t i = 0; i < len; ++i) {
    if (data[i] == '\r' && i + 1 < len && data[i + 1] == '\n') continue;
    out += static_cast<char>(data[i]);
  }
  return out;
}

// The library must never ask anyone for a pass phrase: unlocking is done
// explicitly with the caller's pass phrase.
bool NoPassword(rnp_ffi_t, void*, rnp_key_handle_t, const char*, char[], size_t) { return false; }

Input MemoryInput(std::string_view data, rnp_result_t& rc) {
  rnp_input_t raw = nullptr;
  rc = rnp_input_from_memory(&raw, reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                             false);
  return Input(raw);
}

// Imports the keys of `armored` and returns the first primary key among them
// (with its secret part when `secret` is set).
sdk::Result<Key> ImportPrimaryKey(rnp_ffi_t ffi, std::string_view armored, bool secret,
                                  std::string_view step) {
  rnp_result_t rc = RNP_SUCCESS;
  Input in = MemoryInput(armored, rc);
  if (rc != RNP_SUCCESS) return RnpError(step, rc);
  const uint32_t flags =
      secret ? RNP_LOAD_SAVE_PUBLIC_KEYS | RNP_LOAD_SAVE_SECRET_KEYS : RNP_LOAD_SAVE_PUBLIC_KEYS;
  char* raw_results = nullptr;
  rc = rnp_import_keys(ffi, in.get(), flags, &raw_results);
  Buffer results(raw_results);
  if (rc != RNP_SUCCESS) return RnpError(step, rc);

  auto json = nlohmann::json::parse(results.get(), nullptr, false);
  if (json.is_discarded() || !json.contains("keys") || !json["keys"].is_array()) {
    return RnpError(step, RNP_ERROR_BAD_FORMAT);
  }
  for (const auto& entry : json["keys"]) {
    if (secret && entry.value("secret", "none") == "none") continue;
    const std::string fingerprint = entry.value("fingerprint", "");
    rnp_key_handle_t raw_key = nullptr;
    if (rnp_locate_key(ffi, "fingerprint", fingerprint.c_str(), &raw_key) != RNP_SUCCESS) continue;
    Key key(raw_key);
    bool primary = false;
    if (key && rnp_key_is_primary(key.get(), &primary) == RNP_SUCCESS && primary) return key;
  }
  return RnpError(step, RNP_ERROR_NO_SUITABLE_KEY);
}

// The primary key and those of its subkeys that have a secret part.
std::vector<rnp_key_handle_t> SecretSubkeys(rnp_key_handle_t primary, std::vector<Key>& owned) {
  std::vector<rnp_key_handle_t> subkeys;
  size_t count = 0;
  if (rnp_key_get_subkey_count(primary, &count) != RNP_SUCCESS) return subkeys;
  for (size_t i = 0; i < count; ++i) {
    rnp_key_handle_t raw = nullptr;
    if (rnp_key_get_subkey_at(primary, i, &raw) != RNP_SUCCESS) continue;
    owned.emplace_back(raw);
    bool has_secret = false;
    if (rnp_key_have_secret(raw, &has_secret) == RNP_SUCCESS && has_secret) subkeys.push_back(raw);
  }
  return subkeys;
}

rnp_result_t Unlock(rnp_key_handle_t key, const WipedString& pass_phrase) {
  // The library takes a C string: a pass phrase with a NUL byte in it cannot
  // be the right one, and must not be cut short into another.
  if (pass_phrase.str().find('\0') != std::string::npos) return RNP_ERROR_BAD_PASSWORD;
  return rnp_key_unlock(key, pass_phrase.str().empty() ? nullptr : pass_phrase.str().c_str());
}

// Unlocks the signer's primary key with the pass phrase, else with its first
// line; subkeys are unlocked with whichever worked, as far as it fits them.
sdk::Status UnlockSigner(rnp_key_handle_t primary, const std::vector<rnp_key_handle_t>& subkeys,
                         std::string_view pass_phrase, UnlockedKeys& unlocked) {
  std::vector<std::string_view> candidates = {pass_phrase};
  if (auto lf = pass_phrase.find('\n'); lf != std::string_view::npos) {
    std::string_view first_line = pass_phrase.substr(0, lf);
    if (!first_line.empty() && first_line.back() == '\r') first_line.remove_suffix(1);
    candidates.push_back(first_line);
  }
  rnp_result_t rc = RNP_ERROR_BAD_PASSWORD;
  for (std::string_view candidate : candidates) {
    WipedString phrase(candidate);
    rc = Unlock(primary, phrase);
    if (rc != RNP_SUCCESS) continue;
    unlocked.Add(primary);
    for (rnp_key_handle_t subkey : subkeys) {
      if (Unlock(subkey, phrase) == RNP_SUCCESS) unlocked.Add(subkey);
    }
    return sdk::Ok();
  }
  return RnpError("unlock signing key", rc);
}

}  // namespace

sdk::Result<std::string> SignAndEncryptArmored(std::string_view plaintext,
                                               std::string_view recipient_public_key,
                                               std::string_view signer_private_key,
                                               std::string_view pass_phrase) {
  QuietStderr quiet;
  rnp_ffi_t raw_ffi = nullptr;
  if (auto rc = rnp_ffi_create(&raw_ffi, "GPG", "GPG"); rc != RNP_SUCCESS) {
    return RnpError("create context", rc);
  }
  Ffi ffi(raw_ffi);
  if (auto rc = rnp_ffi_set_pass_provider(ffi.get(), NoPassword, nullptr); rc != RNP_SUCCESS) {
    return RnpError("create context", rc);
  }

  auto recipient = ImportPrimaryKey(ffi.get(), recipient_public_key, false, "load recipient key");
  if (!recipient.ok()) return recipient.error();
  auto signer = ImportPrimaryKey(ffi.get(), signer_private_key, true, "load signing key");
  if (!signer.ok()) return signer.error();

  // Declared after the handles they refer to, so the keys are locked before
  // any handle goes.
  std::vector<Key> subkey_handles;
  std::vector<rnp_key_handle_t> subkeys = SecretSubkeys(signer->get(), subkey_handles);
  UnlockedKeys unlocked;
  if (auto s = UnlockSigner(signer->get(), subkeys, pass_phrase, unlocked)) return *s;

  rnp_result_t rc = RNP_SUCCESS;
  Input in = MemoryInput(plaintext, rc);
  if (rc != RNP_SUCCESS) return RnpError("read document", rc);
  rnp_output_t raw_out = nullptr;
  if ((rc = rnp_output_to_memory(&raw_out, 0)) != RNP_SUCCESS) return RnpError("encrypt", rc);
  Output out(raw_out);

  rnp_op_encrypt_t raw_op = nullptr;
  if ((rc = rnp_op_encrypt_create(&raw_op, ffi.get(), in.get(), out.get())) != RNP_SUCCESS) {
    return RnpError("encrypt", rc);
  }
  EncryptOp op(raw_op);
  if ((rc = rnp_op_encrypt_add_recipient(op.get(), recipient->get())) != RNP_SUCCESS) {
    return RnpError("add recipient", rc);
  }
  if ((rc = rnp_op_encrypt_add_signature(op.get(), signer->get(), nullptr)) != RNP_SUCCESS) {
    return RnpError("add signature", rc);
  }
  if ((rc = rnp_op_encrypt_set_cipher(op.get(), "AES256")) != RNP_SUCCESS ||
      (rc = rnp_op_encrypt_set_aead(op.get(), "None")) != RNP_SUCCESS ||
      (rc = rnp_op_encrypt_set_armor(op.get(), true)) != RNP_SUCCESS) {
    return RnpError("encrypt", rc);
  }
  if ((rc = rnp_op_encrypt_execute(op.get())) != RNP_SUCCESS) return RnpError("encrypt", rc);
  unlocked.LockAll();

  uint8_t* buf = nullptr;
  size_t len = 0;
  if ((rc = rnp_output_memory_get_buf(out.get(), &buf, &len, false)) != RNP_SUCCESS) {
    return RnpError("encrypt", rc);
  }
  return WithLineFeeds(buf, len);
}

}  // namespace krest
