#pragma once
// Authenticode: a new launcher image must carry the signer of the running launcher, where the
// running launcher is signed at all. The trust functions come from the system folder.
#include <string>

enum class SignerCheck {
    kRunningUnsigned, // the running launcher carries no signature: nothing to compare
    kSameSigner, // the new image's signature is valid and its signer is the running one's
    kOtherSigner, // signed by someone else
    kNotTrusted, // the new image is unsigned, or its signature does not verify
    kUnavailable, // the trust functions cannot be loaded
};

SignerCheck CompareSigners(const std::wstring& runningImage, const std::wstring& newImage);
const char* SignerCheckText(SignerCheck check);
