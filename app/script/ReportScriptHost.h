#pragma once

// The process that runs the report's scripts: one engine on a thread of its own, serving the
// program over the socket on standard input (ReportScriptProtocol.h) until the program goes.
namespace ReportScriptHost {

// The engine's thread gets a stack deep enough for the longest regular expression the engine
// accepts (half a million nested groups).
constexpr unsigned EngineStackBytes = 256u * 1024 * 1024;
// JSON.stringify recurses once for every level of the data, some 3 KiB of stack each: this
// many levels fit the stack four times over.
constexpr int MaxJsonObjects = 20000;

// Serves until the program closes its end; the process's exit code. Needs an application
// object.
int serve(int fd);

} // namespace ReportScriptHost
