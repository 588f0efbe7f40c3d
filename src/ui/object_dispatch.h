// The "cur object" dispatch: where the Mesh comes from, the object file or a generator.
#pragma once

// Replaces the Mesh by the object the "cur object" button now names, drops the
// attached part and rebuilds the derived data. changeZoom applies the zoom change that
// comes with choosing "pipe" or "r.sp"; the "off" rebuilds of the Bezier surfaces and
// the long pipe pass false, so cycling them does not shrink or grow the view.
void DispatchCurrentObject(bool changeZoom);
