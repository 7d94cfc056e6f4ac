// The panel as a page draws it (panel.js). The page is sent the scene once:
// the panel's size and colour, each gauge's place and elements, and every
// bitmap an element can show, once, as a PNG. After that it needs only each
// element's state as it changes. What an element's value means (needle
// tables, moving ranges, which image an icon shows) stays here, in the
// host: the page only draws.
//
// The scene (JSON):
//   { "width": W, "height": H, "background": [R, G, B],
//     "bitmaps": { "GAUGE/NUMBER": "data:image/png;base64,...", ... },
//     "gauges": [ { "name": "radalt", "x": X, "y": Y, "width": W, "height": H,
//                   "faceWidth": FW, "faceHeight": FH,
//                   "elements": [ { "kind": "static"|"icon"|"needle"|"moving"|"other",
//                                   "x": X, "y": Y,      // the bitmap's top left as it stands
//                                   "px": PX, "py": PY,  // position: a needle turns about it
//                                   "ox": OX, "oy": OY,  // the pivot inside a needle's bitmap
//                                   "turned": true|false, // a needle with a table
//                                   "window": NUMBER|0 }, // a moving element's window bitmap
//                                 ... ] }, ... ] }
// Gauges are drawn in their order, each at its face size and then scaled to
// its placed size; elements in their order (0 is the root), each over
// those before it.
//
// An element's state: [HIDDEN, IMAGE, A, B]
//   HIDDEN  1: not drawn;  IMAGE  the bitmap drawn ("GAUGE/IMAGE" in bitmaps);
//   A, B    a turned needle: A the angle in radians (screen axes, from the
//           bitmap's rightward axis), B 0; a moving element with a window:
//           how far its bitmap has travelled left (A) and up (B), in pixels
//           (drawn at x - A, y - B, seen only where the window is not
//           see-through); otherwise 0, 0.
// A change: [GAUGE_INDEX, ELEMENT_INDEX, HIDDEN, IMAGE, A, B].
#pragma once

#include <nlohmann/json.hpp>

#include <vector>

#include "bench/render/panel.h"
#include "bench/render/renderer.h"

namespace bench {

// The scene of a placed panel, its placeholders left out; throws
// RenderError for a bitmap that cannot be read.
nlohmann::json SceneJson(const PanelPlacement& panel, Renderer& renderer);

// Every element's state now, per placed gauge (placeholders left out).
std::vector<std::vector<ElementState>> PanelStates(const PanelPlacement& panel,
                                                   Renderer& renderer);

// [HIDDEN, IMAGE, A, B], the angle to 1e-5 radians.
nlohmann::json StateJson(const ElementState& state);

// JSON to put inside a page's <script> element: no '<' in it (each is
// written \u003c), so that nothing in the data can end the element early.
std::string ScriptSafe(const nlohmann::json& value);

}  // namespace bench
