#pragma once
// The game client's command line. Every value is quoted so that CommandLineToArgvW gives it
// back unchanged; values that could still change the meaning of the line are refused.
#include <string>

// The argument as CommandLineToArgvW reads it back: wrapped in quotes when it is empty or holds
// a blank or tab, backslashes doubled where a quote follows them.
std::u16string QuoteArgument(const std::u16string& value);

// False for quotes and control characters (and, with blanksAllowed false, blanks).
bool IsSafeArgumentValue(const std::u16string& value, bool blanksAllowed);

struct ClientCommandInput {
    std::u16string installFolder;
    std::u16string process; // the configured client program, relative to the install folder
    std::u16string processArgs; // the configured arguments, taken as written (configuration)
    std::u16string serverUrl; // the selected login server
    std::u16string appId; // the application id text (without the " -appID " argument name)
    std::u16string affiliateId;
    std::u16string referrerId;
    std::u16string promoCode;
    std::u16string updateUrl;
    std::u16string localRunMarker; // empty: never a local run
};

struct ClientCommand {
    bool ok = false;
    std::u16string line; // the whole command line
    std::u16string program; // install folder + "\" + process: the path ended after a time-out
    std::string refused; // why the line was refused, or which values were left out
};

// "<program>" [ProcessArgs] -server <url> -appID <id> [-affiliateid v] [-referrerid v]
// [-promocode v] [-localRun]. A server address with blanks, quotes or control characters
// refuses the whole line; a placeholder value with quotes or control characters is left out.
ClientCommand BuildClientCommandLine(const ClientCommandInput& input);
