// The one OpenPGP operation the plugin performs: sign a document with the
// user's registration key and encrypt it to the service's key alone, as an
// ASCII-armoured "PGP MESSAGE" with AES-256 as the symmetric cipher.
//
// The secret key is unlocked with the pass phrase as given; when that fails
// and the pass phrase holds a line feed, once more with the text before the
// first line feed (without a trailing carriage return), because keys made by
// gpg from a pass-phrase file are protected by its first line. Unlocked key
// material is wiped again before the function returns, whatever happens.
//
// The literal data packet is marked binary: the OpenPGP library offers no way
// to mark it as text.
#pragma once

#include <string>
#include <string_view>

#include "sdk/base/result.h"

namespace krest {

// `recipient_public_key` and `signer_private_key` are armoured (or binary)
// transferable keys; an empty `pass_phrase` means the key is not protected.
// Errors carry the library's message after the step that failed.
sdk::Result<std::string> SignAndEncryptArmored(std::string_view plaintext,
                                               std::string_view recipient_public_key,
                                               std::string_view signer_private_key,
                                               std::string_view pass_phrase);

}  // namespace krest
