/*
 * Hands out the library name and a version string that is formatted once, on the first call, into
 * static storage.
 */
#include "Version.h"

#include "BuildDate.h"

namespace {
char libraryName[] = "PCS library";
char versionText[32] = { 0 };
} // namespace

void PCS::GetVersion(char*& name, char*& version)
{
    name = libraryName;
    if (versionText[0] == 0)
        kvcommon::formatVersion(versionText, sizeof versionText, 1, 0, 2, __DATE__);
    version = versionText;
}
