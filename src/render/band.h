// Band rendering: the faces or edges of the frame handed to the draw model's drawer,
// on render threads for the expensive draw models.
#pragma once

// Draws the transformed Mesh with the current draw model; returns when all is drawn.
void RasterizeFrame();
