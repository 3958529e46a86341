#include "sed_editor.h"
#include "sed_io.h"
#include "sed_options.h"
#include "sed_script.h"

namespace sedstub {

// Exit codes as sed uses them: 1 bad script or usage, 2 an input file could not be read,
// 4 an output could not be written.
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
    Editor editor(script, options.quiet);
    int result = 0;
    if (options.files.empty()) {
        std::string text;
        ReadStandardInput(text);
        WriteStandardOutput(editor.EditText(text));
        return 0;
    }
    for (size_t k = 0; k < options.files.size(); ++k) {
        const std::string& name = options.files[k];
        std::string text;
        const bool read = name == "-" ? ReadStandardInput(text) : ReadWholeFile(name, text);
        if (!read) {
            WriteError("sed: can't read " + name + ": No such file or directory\n");
            result = 2;
            continue;
        }
        if (options.inPlace) {
            if (!ReplaceFileContents(name, editor.EditText(text))) {
                WriteError("sed: couldn't write " + name + "\n");
                return 4;
            }
        } else {
            WriteStandardOutput(editor.EditText(text, k + 1 < options.files.size()));
        }
    }
    return result;
}

} // namespace sedstub
