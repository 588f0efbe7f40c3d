// The overlays RenderFrame draws over the finished frame: the texture area with its two
// corner handles.
#pragma once

#include <cstdint>

// The value of "set t.area" that shows the texture area.
constexpr uint8_t kTextureAreaOn = 0;

// Draws the overlays the options ask for over the finished frame; called by RenderFrame
// after all render threads have ended. A frame that draws handles here first empties
// the PickBuffer, so that a corner is picked only where it is drawn now.
void DrawViewportOverlays();
// The green outline between the texture area's corners (rounded, ties to even) and a
// value-layout handle at each: kAreaCorner1Handle at corner 1, then kAreaCorner2Handle
// at corner 2.
void DrawTextureArea();
