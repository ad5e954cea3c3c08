#pragma once
// The editor's icons live in a static library, whose resources register
// only when asked for. Safe to call more than once.
void registerEditorResources();
