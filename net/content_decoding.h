#pragma once
// Content codings of HTTP answers (gzip, deflate), decoded here rather than by WinINet: WinINet's
// decoder hides the announced length and takes a coded stream cut off in the middle for a whole
// one.
#include <cstdint>
#include <string>

#include "foundation/buffer.h"

namespace NetEx {

enum ContentCoding { eCoding_None, eCoding_Gzip, eCoding_Deflate, eCoding_Other };

// The coding named by a Content-Encoding value ("gzip", "x-gzip", "deflate", "identity", ...).
ContentCoding ContentCodingOf(const std::string& value);

// Decodes `size` bytes into `out`. 0 when the coded stream is whole and its checks agree;
// kErrorBodyCut (download_errors.h) when it ends early or is damaged; kErrorBodyOverLimit when the
// decoded body would be longer than maxOut.
int DecodeContent(ContentCoding coding, const uint8_t* data, uint32_t size, uint32_t maxOut,
                  CBuffer& out);

} // namespace NetEx
