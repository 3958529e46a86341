#include "sed_editor.h"
#include "sed_io.h"
#include "sed_options.h"
#include "sed_script.h"

namespace sedstub {

namespace {

// Exit codes as sed uses them: 1 bad script or usage, 2 an input file could not be opened,
// 4 an input failed while being read or an output could not be written; the run stops there.
const int kCannotOpen = 2;
const int kInputOutputError = 4;

int ReadError(const std::string& name)
{
    WriteError("sed: read error on " + name + "\n");
    return kInputOutputError;
}

int WriteFailed(const std::string& name)
{
    WriteError("sed: couldn't write " + name + "\n");
    return kInputOutputError;
}

} // namespace

int SedMain(const std::vector<std::string>& args)
{
    Options options;
    std::string error;
    if (!ParseArguments(args, options, error)) {
        WriteError("sed: " + error + "\n");
        return 1;
    }
    Script script;
    if (!ParseScript(options.expressions, options.extended, script, error)) {
        WriteError("sed: -e expression: " + error + "\n");
        return 1;
    }
    // One editor serves all inputs, so its last used pattern carries over from file to file.
    Editor editor(script, options.quiet);
    if (options.files.empty()) {
        std::string text;
        if (!ReadStandardInput(text))
            return ReadError("stdin");
        return WriteStandardOutput(editor.EditText(text)) ? 0 : WriteFailed("stdout");
    }
    int result = 0;
    for (size_t k = 0; k < options.files.size(); ++k) {
        const std::string& name = options.files[k];
        std::string text;
        const ReadResult read =
            name == "-" ? (ReadStandardInput(text) ? ReadResult::Read : ReadResult::ReadError)
                        : ReadWholeFile(name, text);
        if (read == ReadResult::ReadError)
            return ReadError(name == "-" ? "stdin" : name);
        if (read == ReadResult::CannotOpen) {
            WriteError("sed: can't read " + name + ": No such file or directory\n");
            // The remaining files are still edited; the code is returned at the end unless a read
            // or write error ends the run first.
            result = kCannotOpen;
            continue;
        }
        // An edited file is an output of its own, so its last line stays without an end if it had
        // none. On standard output the files are joined, so EditText is told whether another
        // follows.
        if (options.inPlace) {
            if (!ReplaceFileContents(name, editor.EditText(text)))
                return WriteFailed(name);
        } else if (!WriteStandardOutput(editor.EditText(text, k + 1 < options.files.size()))) {
            return WriteFailed("stdout");
        }
    }
    return result;
}

} // namespace sedstub
