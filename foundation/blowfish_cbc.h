#pragma once

#include <cstdint>
#include <memory>

struct blowfish_ctx;

// Blowfish-CBC encryption of a stream with a zero IV and PKCS#7 padding, in pieces: each
// Update enciphers the whole blocks it can and keeps the rest (at most 7 bytes) for the next.
class CBlowfishCbc {
public:
    static const uint32_t kBlock = 8;

    CBlowfishCbc();
    ~CBlowfishCbc();
    CBlowfishCbc(const CBlowfishCbc&) = delete;
    CBlowfishCbc& operator=(const CBlowfishCbc&) = delete;

    // Any key length from 1 byte on; only the first 72 bytes count, as Blowfish defines it.
    bool Start(const uint8_t* key, uint32_t keyLength);
    // out has room for length + kBlock bytes; returns the bytes written (whole blocks).
    uint32_t Update(const uint8_t* data, uint32_t length, uint8_t* out);
    // Pads what is kept to a last block and writes it to out (room for kBlock); returns kBlock.
    uint32_t Finish(uint8_t* out);

private:
    void EncipherBlock(const uint8_t* block, uint8_t* out);

    std::unique_ptr<blowfish_ctx> m_context;
    uint8_t m_chain[kBlock] = {};
    uint8_t m_kept[kBlock] = {};
    uint32_t m_keptLength = 0;
};
