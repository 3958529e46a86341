#pragma once

#include <openssl/provider.h>

// OpenSSL is the tests' reference for the ciphers. Blowfish lives in its legacy provider, and
// loading that one replaces the implicit default provider, so both are loaded once per test
// program and kept to its end. True when both are there.
inline bool LoadOpensslReferenceCiphers()
{
    static OSSL_PROVIDER* const legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* const standard = OSSL_PROVIDER_load(nullptr, "default");
    return legacy != nullptr && standard != nullptr;
}
