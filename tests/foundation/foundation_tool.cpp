// Command-line driver of the foundation code for the script tests that compare it with outside
// programs (python zlib/cryptography, openssl, unzip).
//   foundation_tool crc FILE...                       prints "<crc hex8> FILE" per file
//   foundation_tool aes-encrypt KEYTEXT IN OUT
//   foundation_tool aes-decrypt KEYTEXT IN OUT        exit code 1 on failure
//   foundation_tool bf-encrypt LIST                  for each line "KEYHEX PIECE IN OUT" of LIST,
//       enciphers IN with the log's Blowfish-CBC stream, fed in pieces of PIECE bytes, into OUT
//       (KEYHEX "-" is the empty key); exit code 1 when a key is refused
//   foundation_tool zcl-write LOG KEYHEX BUFSIZE MAXBLOCK CHUNK INPUT [crash]
//       opens LOG with OpenCiphered, writes INPUT in writes of CHUNK bytes, closes
//       (or, with "crash", leaves the process without closing)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/blowfish_cbc.h"
#include "foundation/buffer.h"
#include "foundation/cipher.h"
#include "foundation/connection_log.h"
#include "foundation/crc32.h"

namespace {

bool ReadFile(const char* path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool WriteFile(const char* path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

std::vector<uint8_t> Hex(const std::string& text)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
    return out;
}

int Crc(int argc, char** argv)
{
    for (int i = 2; i < argc; ++i) {
        std::string data;
        if (!ReadFile(argv[i], data))
            return 1;
        // Read in pieces, as the update engine does.
        uint32_t crc = 0;
        for (size_t pos = 0; pos < data.size(); pos += 40000)
            crc = Crc32Continue(data.data() + pos, std::min<size_t>(40000, data.size() - pos), crc);
        std::printf("%08x %s\n", crc, argv[i]);
    }
    return 0;
}

int Aes(bool encrypt, char** argv)
{
    std::string input;
    if (!ReadFile(argv[3], input))
        return 2;
    CBuffer out;
    CCipher cipher;
    bool ok = encrypt
                  ? cipher.Encrypt(argv[2], input.data(), static_cast<uint32_t>(input.size()), out)
                  : cipher.Decrypt(argv[2], input.data(), static_cast<uint32_t>(input.size()), out);
    if (!ok)
        return 1;
    return WriteFile(argv[4], out.Data(), out.Size()) ? 0 : 2;
}

bool BlowfishOneFile(const std::vector<uint8_t>& key, size_t piece, const char* in, const char* out)
{
    std::string input;
    CBlowfishCbc cipher;
    if (piece == 0 || !ReadFile(in, input) ||
        !cipher.Start(key.data(), static_cast<uint32_t>(key.size())))
        return false;
    std::string output;
    std::vector<uint8_t> block(piece + CBlowfishCbc::kBlock);
    for (size_t pos = 0; pos < input.size(); pos += piece) {
        const size_t n = std::min(piece, input.size() - pos);
        const uint32_t made = cipher.Update(reinterpret_cast<const uint8_t*>(input.data()) + pos,
                                            static_cast<uint32_t>(n), block.data());
        output.append(reinterpret_cast<const char*>(block.data()), made);
    }
    const uint32_t last = cipher.Finish(block.data());
    output.append(reinterpret_cast<const char*>(block.data()), last);
    return WriteFile(out, output.data(), output.size());
}

// One process for a whole table of cases: each start of the Windows build costs a Wine start.
int Blowfish(const char* listPath)
{
    std::string list;
    if (!ReadFile(listPath, list))
        return 2;
    std::istringstream lines(list);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string keyHex, in, out;
        size_t piece = 0;
        if (!(fields >> keyHex >> piece >> in >> out))
            return 2;
        if (!BlowfishOneFile(keyHex == "-" ? std::vector<uint8_t>() : Hex(keyHex), piece,
                             in.c_str(), out.c_str())) {
            std::fprintf(stderr, "bf-encrypt failed: %s\n", line.c_str());
            return 1;
        }
    }
    return 0;
}

int ZclWrite(int argc, char** argv)
{
    if (argc < 8)
        return 2;
    std::vector<uint8_t> key = Hex(argv[3]);
    uint32_t bufferSize = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10));
    uint32_t maxBlock = static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 10));
    size_t chunk = std::strtoul(argv[6], nullptr, 10);
    std::string input;
    if (!ReadFile(argv[7], input) || chunk == 0)
        return 2;
    bool crash = argc > 8 && std::strcmp(argv[8], "crash") == 0;

    CCypherLog* log = new CCypherLog();
    log->SetMaxBlock(maxBlock);
    if (!log->OpenCiphered(argv[2], key.empty() ? nullptr : key.data(),
                           static_cast<uint32_t>(key.size()), bufferSize)) {
        std::fprintf(stderr, "OpenCiphered failed\n");
        return 1;
    }
    for (size_t pos = 0; pos < input.size(); pos += chunk) {
        size_t n = std::min(chunk, input.size() - pos);
        log->Write(input.data() + pos, static_cast<uint32_t>(n));
    }
    if (crash) {
        std::fflush(nullptr);
        std::_Exit(0); // no Close: the segment stays open, its last cipher block unwritten
    }
    bool closed = log->Close();
    delete log;
    return closed ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::string command = argv[1];
    if (command == "crc")
        return Crc(argc, argv);
    if ((command == "aes-encrypt" || command == "aes-decrypt") && argc == 5)
        return Aes(command == "aes-encrypt", argv);
    if (command == "bf-encrypt" && argc == 3)
        return Blowfish(argv[2]);
    if (command == "zcl-write")
        return ZclWrite(argc, argv);
    return 2;
}
