// The control-text formatter over arbitrary formats (UTF-16LE after the first byte, which picks
// the kinds of three arguments): never a crash, never a text beyond what its fields allow.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/pages/text_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::vector<FormatArg> args;
    for (int i = 0; i < 3; ++i) {
        switch ((data[0] >> (2 * i)) & 3) {
        case 0:
            args.push_back(FormatArg::Integer(INT64_MIN + i));
            break;
        case 1:
            args.push_back(FormatArg::Float(i == 0 ? -1.7e308 : 1e-320));
            break;
        case 2:
            args.push_back(FormatArg::Text(u"text\U0001F600"));
            break;
        default:
            break;
        }
    }
    std::u16string format;
    for (size_t i = 1; i + 1 < size; i += 2)
        format.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    std::u16string text = FormatText(format, args);
    if (text.size() > format.size() + args.size() * (2 * kMaxFormatField + 400))
        __builtin_trap();
    return 0;
}
