// The attach editor: three handles in the editor area that place the attached object
// (the object appended with key M): position, depth and size.
#pragma once

#include <cstdint>

// State owned by this unit.
// The handle being dragged: 0 none, 1 position, 2 depth, 3 size; cleared at every
// left-button release.
extern uint8_t SelectedAttachHandle;

// Redraws the attach editor into the EditorBitmap from AttachX, AttachY, AttachDepth
// and AttachScale; the caller presents it.
void DrawAttachEditor();
// Left-button press at an editor point: selects the handle whose marker lies under it
// in whatever picture the bitmap holds, or none.
void AttachEditorPress(int x, int y, bool inside);
// Mouse move while a handle is selected, at an editor point anywhere in the window:
// the handle takes the point, the editor is redrawn and presented.
void AttachEditorDrag(int16_t x, int16_t y);
