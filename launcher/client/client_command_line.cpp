/*
 * Builds the line in a fixed order: quoted program, configured arguments, server address,
 * application id, then the optional values. The server address is checked before anything is
 * written and stops the build, while an optional value that fails is dropped and named in refused.
 * ok and a non-empty refused can therefore occur together, so callers test ok to learn whether
 * line is usable.
 */
#include "launcher/client/client_command_line.h"

#include "foundation/argv_quote.h"

std::u16string QuoteArgument(const std::u16string& value)
{
    return QuoteArgvArgument(value, false);
}

bool IsSafeArgumentValue(const std::u16string& value, bool blanksAllowed)
{
    for (char16_t c : value) {
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == u'"')
            return false;
        // A tab never gets this far: it lies below 0x20 and is refused even where blanks are
        // allowed.
        if (!blanksAllowed && (c == u' ' || c == 0xA0 || c == 0x3000 || c == 0x2028 ||
                               c == 0x2029 || (c >= 0x2000 && c <= 0x200A)))
            return false;
    }
    return true;
}

namespace {

void AddOptional(ClientCommand& command, const char16_t* name, const std::u16string& value,
                 const char* label)
{
    if (value.empty())
        return;
    if (!IsSafeArgumentValue(value, true)) {
        command.refused += std::string(command.refused.empty() ? "" : ", ") + label;
        return;
    }
    command.line += name;
    command.line += QuoteArgument(value);
}

} // namespace

ClientCommand BuildClientCommandLine(const ClientCommandInput& input)
{
    ClientCommand command;
    command.program = input.installFolder + u"\\" + input.process;
    if (input.serverUrl.empty() || !IsSafeArgumentValue(input.serverUrl, false)) {
        command.refused = "server address";
        return command;
    }
    // The program path may hold blanks but never a quote (it is a Windows path).
    command.line = u"\"" + command.program + u"\"";
    // Added without quoting, so that it can carry several arguments.
    if (!input.processArgs.empty())
        command.line += u" " + input.processArgs;
    command.line += u" -server " + QuoteArgument(input.serverUrl);
    command.line += u" -appID " + QuoteArgument(input.appId);
    AddOptional(command, u" -affiliateid ", input.affiliateId, "affiliate id");
    AddOptional(command, u" -referrerid ", input.referrerId, "referrer id");
    AddOptional(command, u" -promocode ", input.promoCode, "promo code");
    // The empty test is needed because find() reports an empty marker at position 0, which would
    // add -localRun to each line.
    if (!input.localRunMarker.empty() &&
        input.updateUrl.find(input.localRunMarker) != std::u16string::npos)
        command.line += u" -localRun";
    command.ok = true;
    return command;
}
