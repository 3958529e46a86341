/*
 * Compares who signed two program files. CompareSigners loads the system's trust functions, reads
 * the signer of the running image and then of the new one, has Windows verify the new file's
 * signature, and last compares the two certificates byte by byte. The order decides the answer: an
 * unsigned running image ends the comparison before the new file is opened.
 */
#include "launcher/download/signer_check_win.h"

#include <windows.h>

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <vector>

#include "foundation/system_library_win.h"

namespace {

using CryptQueryObjectFn = decltype(&CryptQueryObject);
using CryptMsgGetParamFn = decltype(&CryptMsgGetParam);
using CryptMsgCloseFn = decltype(&CryptMsgClose);
using CertFindCertificateInStoreFn = decltype(&CertFindCertificateInStore);
using CertFreeCertificateContextFn = decltype(&CertFreeCertificateContext);
using CertCloseStoreFn = decltype(&CertCloseStore);
using WinVerifyTrustFn = decltype(&WinVerifyTrust);

struct TrustFunctions {
    CryptQueryObjectFn queryObject = nullptr;
    CryptMsgGetParamFn msgGetParam = nullptr;
    CryptMsgCloseFn msgClose = nullptr;
    CertFindCertificateInStoreFn findCertificate = nullptr;
    CertFreeCertificateContextFn freeCertificate = nullptr;
    CertCloseStoreFn closeStore = nullptr;
    WinVerifyTrustFn verifyTrust = nullptr;

    // Looks the functions up at run time and must succeed before ReadSigner or SignatureVerifies
    // is called, since both use the pointers without testing them.
    bool Load()
    {
        queryObject = SystemFunction<CryptQueryObjectFn>(L"crypt32.dll", "CryptQueryObject");
        msgGetParam = SystemFunction<CryptMsgGetParamFn>(L"crypt32.dll", "CryptMsgGetParam");
        msgClose = SystemFunction<CryptMsgCloseFn>(L"crypt32.dll", "CryptMsgClose");
        findCertificate = SystemFunction<CertFindCertificateInStoreFn>(
            L"crypt32.dll", "CertFindCertificateInStore");
        freeCertificate = SystemFunction<CertFreeCertificateContextFn>(
            L"crypt32.dll", "CertFreeCertificateContext");
        closeStore = SystemFunction<CertCloseStoreFn>(L"crypt32.dll", "CertCloseStore");
        verifyTrust = SystemFunction<WinVerifyTrustFn>(L"wintrust.dll", "WinVerifyTrust");
        // One missing function fails the whole load, so there is no check with only some of its
        // parts.
        return queryObject && msgGetParam && msgClose && findCertificate && freeCertificate &&
               closeStore && verifyTrust;
    }
};

// The signer certificate's subject and public key, as bytes; empty when the file carries no
// embedded signature.
struct Signer {
    std::vector<BYTE> subject;
    std::vector<BYTE> issuer;
    std::vector<BYTE> publicKey;
    bool present = false;
};

// Reads the certificate but does not test whether the signature fits the file; SignatureVerifies
// does that. Each failure leaves present false, so an unreadable file and an unsigned one look the
// same to the caller.
Signer ReadSigner(const TrustFunctions& trust, const std::wstring& path)
{
    Signer signer;
    DWORD encoding = 0, contentType = 0, formatType = 0;
    HCERTSTORE store = nullptr;
    HCRYPTMSG message = nullptr;
    // Only a PKCS #7 signature embedded in the file is accepted, so one held in a separate catalog
    // counts as none. On failure there is no store or message to close.
    if (!trust.queryObject(CERT_QUERY_OBJECT_FILE, path.c_str(),
                           CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                           CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &contentType, &formatType,
                           &store, &message, nullptr))
        return signer;
    DWORD size = 0;
    // The first call, without a buffer, asks for the size, and the second fills the buffer. Sizes
    // of 1 MiB (1 << 20) or more are refused before memory is taken. Index 0 means the first
    // signer.
    if (trust.msgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) && size > 0 &&
        size < (1u << 20)) {
        std::vector<BYTE> buffer(size);
        if (trust.msgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &size)) {
            auto* info = reinterpret_cast<CMSG_SIGNER_INFO*>(buffer.data());
            CERT_INFO wanted = {};
            // The message may carry several certificates of the chain; issuer and serial number
            // together pick out the signer's. Both blobs point into buffer, so it must stay alive
            // until the search is done.
            wanted.Issuer = info->Issuer;
            wanted.SerialNumber = info->SerialNumber;
            PCCERT_CONTEXT certificate =
                trust.findCertificate(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                      CERT_FIND_SUBJECT_CERT, &wanted, nullptr);
            if (certificate) {
                const CERT_INFO* c = certificate->pCertInfo;
                // The bytes are copied because the certificate context, which owns them, is freed
                // below.
                signer.subject.assign(c->Subject.pbData, c->Subject.pbData + c->Subject.cbData);
                signer.issuer.assign(c->Issuer.pbData, c->Issuer.pbData + c->Issuer.cbData);
                const CRYPT_BIT_BLOB& key = c->SubjectPublicKeyInfo.PublicKey;
                signer.publicKey.assign(key.pbData, key.pbData + key.cbData);
                signer.present = true;
                trust.freeCertificate(certificate);
            }
        }
    }
    // Reached with or without a certificate, so that both handles are closed on each path after a
    // successful query.
    trust.msgClose(message);
    trust.closeStore(store, 0);
    return signer;
}

bool SignatureVerifies(const TrustFunctions& trust, const std::wstring& path)
{
    WINTRUST_FILE_INFO file = {};
    file.cbStruct = sizeof(file);
    file.pcwszFilePath = path.c_str();
    WINTRUST_DATA data = {};
    data.cbStruct = sizeof(data);
    // No dialog may appear, so the result comes back through the return value alone.
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // INVALID_HANDLE_VALUE as the window tells Windows that no user is there to be asked.
    const LONG result = trust.verifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    // The verify call leaves state data behind in data, which this second call releases. It must
    // use the same structure, and the result has been saved before it.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    trust.verifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return result == ERROR_SUCCESS;
}

} // namespace

SignerCheck CompareSigners(const std::wstring& runningImage, const std::wstring& newImage)
{
    TrustFunctions trust;
    if (!trust.Load())
        return SignerCheck::kUnavailable;
    const Signer running = ReadSigner(trust, runningImage);
    if (!running.present)
        return SignerCheck::kRunningUnsigned;
    const Signer candidate = ReadSigner(trust, newImage);
    // A missing signature is found first, which spares the verification. Both cases give the same
    // answer.
    if (!candidate.present || !SignatureVerifies(trust, newImage))
        return SignerCheck::kNotTrusted;
    // Subject, issuer and public key must all be equal. A certificate renewed with a new key
    // therefore counts as another signer, even under the same name; a renewal that keeps all three
    // still matches.
    if (candidate.subject != running.subject || candidate.issuer != running.issuer ||
        candidate.publicKey != running.publicKey)
        return SignerCheck::kOtherSigner;
    return SignerCheck::kSameSigner;
}

const char* SignerCheckText(SignerCheck check)
{
    switch (check) {
    case SignerCheck::kRunningUnsigned:
        return "signer check: the running launcher is not signed, nothing to compare";
    case SignerCheck::kSameSigner:
        return "signer check: same signer .. OK";
    case SignerCheck::kOtherSigner:
        return "signer check: the new launcher has another signer, refused";
    case SignerCheck::kNotTrusted:
        return "signer check: the new launcher's signature does not verify, refused";
    case SignerCheck::kUnavailable:
        return "signer check: the trust functions cannot be loaded, refused";
    }
    return "";
}
