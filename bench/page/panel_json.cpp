/*
 * Turns a placed panel into what a page draws. SceneJson is sent once: it holds the sizes, each
 * gauge's elements, and every bitmap they may show as a PNG data URI. PanelStates reads each
 * element's current state through StateOf, and StateJson packs one state into its four-value
 * array. SceneJson and PanelStates both skip placeholder gauges, so a state's gauge index matches
 * the scene's. Both get bitmaps through the renderer's per-gauge source.
 */
#include "bench/page/panel_json.h"

#include <cmath>

#include "base/base64.h"
#include "bench/page/flight_data.h"

namespace bench {
namespace {

// Any kind not listed is sent as "other".
const char* KindName(uint32_t kind) {
  switch (kind) {
    case kStaticElement: return "static";
    case kIconElement: return "icon";
    case kNeedleElement: return "needle";
    case kMovingElement: return "moving";
    default: return "other";
  }
}

// The PNG bytes are base64-encoded behind the data URI prefix, so the scene carries each bitmap
// inline.
std::string PngDataUri(const Image& image) {
  const std::string png = EncodePng(image);
  return "data:image/png;base64," +
         base::Base64({reinterpret_cast<const uint8_t*>(png.data()), png.size()});
}

}  // namespace

nlohmann::json SceneJson(const PanelPlacement& panel, Renderer& renderer) {
  nlohmann::json scene;
  scene["width"] = panel.width;
  scene["height"] = panel.height;
  scene["background"] = {panel.background.r, panel.background.g, panel.background.b};
  nlohmann::json& bitmaps = scene["bitmaps"] = nlohmann::json::object();
  nlohmann::json& gauges = scene["gauges"] = nlohmann::json::array();
  for (const PlacedGauge& placed : panel.gauges) {
    if (placed.gauge == nullptr) continue;  // a placeholder: nothing a page draws
    const Gauge& gauge = *placed.gauge;
    GaugeBitmaps& source = renderer.Bitmaps(gauge);
    // Adds this gauge's bitmap `number` under "GAUGE/NUMBER" once. A number already sent, or one
    // the source lacks, is skipped, so elements may name the same or absent bitmaps freely.
    auto send = [&](int number) {
      const std::string key = gauge.name + "/" + std::to_string(number);
      if (bitmaps.contains(key)) return;
      if (const Image* image = source.Find(number)) bitmaps[key] = PngDataUri(*image);
    };
    nlohmann::json elements = nlohmann::json::array();
    for (size_t i = 0; i < gauge.elements.size(); ++i) {
      const ElementHeader& element = *gauge.elements[i];
      nlohmann::json e;
      e["kind"] = KindName(element.kind);
      // Top left is position minus the offset inside the bitmap: position (60, 48) with offset (5,
      // 5) gives x 55, y 43.
      e["x"] = element.positionX - element.offsetX;
      e["y"] = element.positionY - element.offsetY;
      e["px"] = element.positionX;
      e["py"] = element.positionY;
      e["ox"] = element.offsetX;
      e["oy"] = element.offsetY;
      e["turned"] = false;
      e["window"] = 0;
      send(element.resourceId);
      if (element.kind == kIconElement) {
        const auto& icon = reinterpret_cast<const IconElement&>(element);
        // An icon's further images lie three numbers apart: resourceId 100 with imageCount 3 sends
        // 100, 103 and 106. An imageCount of 1 or less sends only the first.
        for (int32_t k = 1; k < icon.imageCount; ++k) send(element.resourceId + 3 * k);
      } else if (element.kind == kNeedleElement) {
        const auto& needle = reinterpret_cast<const NeedleElement&>(element);
        // Only a needle with a non-empty table is marked as turned.
        e["turned"] = needle.table != nullptr && needle.tableCount > 0;
      } else if (element.kind == kMovingElement && source.Find(element.resourceId + 3)) {
        e["window"] = element.resourceId + 3;
        send(element.resourceId + 3);
      }
      elements.push_back(std::move(e));
    }
    gauges.push_back({{"name", gauge.name},
                      {"x", placed.x},
                      {"y", placed.y},
                      {"width", placed.width},
                      {"height", placed.height},
                      {"faceWidth", placed.faceWidth},
                      {"faceHeight", placed.faceHeight},
                      {"elements", std::move(elements)}});
  }
  return scene;
}

std::vector<std::vector<ElementState>> PanelStates(const PanelPlacement& panel,
                                                   Renderer& renderer) {
  std::vector<std::vector<ElementState>> states;
  // The reservation counts placeholders too, so it is an upper bound.
  states.reserve(panel.gauges.size());
  for (const PlacedGauge& placed : panel.gauges) {
    if (placed.gauge == nullptr) continue;
    const Gauge& gauge = *placed.gauge;
    GaugeBitmaps& bitmaps = renderer.Bitmaps(gauge);
    std::vector<ElementState>& of = states.emplace_back();
    of.reserve(gauge.elements.size());
    for (size_t i = 0; i < gauge.elements.size(); ++i) of.push_back(StateOf(gauge, i, bitmaps));
  }
  return states;
}

nlohmann::json StateJson(const ElementState& state) {
  double a = 0.0, b = 0.0;
  // A turned state wins over a window; with neither, A and B stay 0.
  if (state.turned) {
    // The angle is cut to 1e-5 radians to keep each change short; the shifts are sent as they are.
    a = Rounded(state.angle, 1e-5);
  } else if (state.window != 0) {
    a = state.shiftX;
    b = state.shiftY;
  }
  // hidden is sent as 1 or 0, matching HIDDEN in the state array.
  return {state.hidden ? 1 : 0, state.image, a, b};
}

std::string ScriptSafe(const nlohmann::json& value) {
  // A '<' stands only inside JSON's strings, where \u003c means the same:
  // nothing in the data can then close or comment out its element.
  const std::string text = value.dump();
  std::string safe;
  safe.reserve(text.size());
  // Only '<' is rewritten, so every other character of the dump is kept as it is.
  for (const char c : text) {
    if (c == '<') {
      safe += "\\u003c";
    } else {
      safe += c;
    }
  }
  return safe;
}

}  // namespace bench
