// The console's script fragments ("@", "#" and "$" lines) as the server
// world's facade hands them over: compiled into the console program, their
// WorldScript started when they are to run, the error copied back.
#pragma once

#include <string>

class CScript;
struct ConsoleScriptError;

// 1 when the text compiled; else 0 with the program's error copied to `error` when given.
int CompileConsoleScript(CScript& program, const std::string& text, bool run, ConsoleScriptError* error);
