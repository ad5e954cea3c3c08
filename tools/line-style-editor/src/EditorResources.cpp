/*
 * Registers the editor's icon resources once, on the first call.
 */
#include "EditorResources.h"

#include <QtGlobal>

void registerEditorResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(EditorResources);
        return true;
    }();
    Q_UNUSED(registered)
}
