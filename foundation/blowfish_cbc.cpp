/*
 * Runs a byte stream through Blowfish in CBC mode, piece by piece. Start sets the key and clears
 * the state and must come first; Update then takes pieces of any length, and Finish ends the
 * stream. Both send full blocks to EncipherBlock, whose chain carries over from call to call.
 */
#include "foundation/blowfish_cbc.h"

#include <nettle/blowfish.h>

#include <cstring>

CBlowfishCbc::CBlowfishCbc() = default;
CBlowfishCbc::~CBlowfishCbc() = default;

bool CBlowfishCbc::Start(const uint8_t* key, uint32_t keyLength)
{
    if (!key || keyLength == 0)
        return false;
    if (!m_context)
        m_context.reset(new blowfish_ctx());
    // The result only says whether the key is one of the weak ones; those encipher all the
    // same.
    blowfish_set_key(m_context.get(), keyLength, key);
    std::memset(m_chain, 0, kBlock);
    m_keptLength = 0;
    return true;
}

void CBlowfishCbc::EncipherBlock(const uint8_t* block, uint8_t* out)
{
    for (uint32_t i = 0; i < kBlock; ++i)
        m_chain[i] ^= block[i];
    blowfish_encrypt(m_context.get(), kBlock, m_chain, m_chain);
    std::memcpy(out, m_chain, kBlock);
}

uint32_t CBlowfishCbc::Update(const uint8_t* data, uint32_t length, uint8_t* out)
{
    uint32_t written = 0;
    while (length > 0) {
        // With 5 bytes kept and 10 given, the first pass takes 3 to fill the block and the second
        // keeps the other 7.
        const uint32_t take = kBlock - m_keptLength < length ? kBlock - m_keptLength : length;
        if (m_keptLength == 0 && take == kBlock) {
            EncipherBlock(data, out + written);
            written += kBlock;
        } else {
            std::memcpy(m_kept + m_keptLength, data, take);
            m_keptLength += take;
            if (m_keptLength == kBlock) {
                EncipherBlock(m_kept, out + written);
                written += kBlock;
                m_keptLength = 0;
            }
        }
        data += take;
        length -= take;
    }
    return written;
}

uint32_t CBlowfishCbc::Finish(uint8_t* out)
{
    // From 1 to 8, as Update never leaves a full block kept: 5 kept bytes get three 3s, none get
    // eight 8s.
    const uint8_t pad = static_cast<uint8_t>(kBlock - m_keptLength);
    std::memset(m_kept + m_keptLength, pad, pad);
    EncipherBlock(m_kept, out);
    m_keptLength = 0;
    return kBlock;
}
