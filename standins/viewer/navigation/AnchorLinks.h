// The Anchor a picked Shape belongs to, read from the nodes on its path through their field
// interfaces, as the event a click on it raises.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ViewerInterfaces.h"
#include "atl/AtlComPtr.h"

namespace standin {

// The anchor event's arguments: the first url, the target its parameter names ("target=..."),
// the description, and the other parameter strings joined by spaces.
struct AnchorLink {
    std::wstring url;
    std::wstring target;
    std::wstring description;
    std::wstring parameter;
};

// The Anchor nearest the Shape on its path (root first, Shape last). Nothing when there is none,
// or when a group nearer the Shape holds an enabled TouchSensor: the nearest sensor takes the
// pointer, as VRML has it.
std::optional<AnchorLink> AnchorOnPath(const std::vector<CComPtr<INodeObject>>& path);

} // namespace standin
