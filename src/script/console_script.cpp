/*
 * Passes the run flag on as the program's start argument and fills the error record only when
 * loading fails and a record was given.
 */
#include "script/console_script.h"

#include "script/script.h"
#include "services/world_facades.h"

int CompileConsoleScript(CScript& program, const std::string& text, bool run, ConsoleScriptError* error) {
    if (program.LoadText(text, run ? 1 : 0))
        return 1;
    if (error) {
        error->text = program.GetLastError().text;
        error->code = program.GetLastError().code;
        error->line = program.GetLastError().line;
    }
    return 0;
}
