/*
 * Routes kit messages into engine asserts: message settles the id, drops disabled ones and passes
 * the rest to the kit's showMessage, with HavokError as the output function.
 */
#include "Tools/Engine/Physics/HavokErrorHandler.h"

#include "Tools/Engine/Foundation/Assert.h"

#include <cstring>

HavokErrorHandler::~HavokErrorHandler() = default;

int HavokErrorHandler::message(hkError::Message type, int id, const char* pDescription, const char* pFile, int line)
{
    if (id == -1 && hasSection())
        id = getInnermostSectionId();
    if (!isEnabled(id))
        return 0;
    static const char* const kTypeNames[] = {"Report", "Warning", "Assert", "Error"};
    // An out-of-range type gets an empty label instead of indexing past the four names.
    const char* pWhat = type >= hkError::MESSAGE_REPORT && type <= hkError::MESSAGE_ERROR ? kTypeNames[type] : "";
    showMessage(pWhat, id, pDescription, pFile, line);
    return 0;
}

void HavokErrorHandler::HavokError(const char* pText, void*)
{
    if (!std::strstr(pText, "] Report : "))
        VQASSERT(0, "%s", pText);
}
