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

// The Anchor nearest the Shape on its path (root first, Shape last) that the pointer reaches.
// nSensorLevel is the index on the path of the node whose children hold the TouchSensors the
// pointer reaches (the path's size for none), as the scene engine finds them: an Anchor above
// that node is not reached, since the nearest sensor takes the pointer, as VRML has it.
std::optional<AnchorLink> AnchorOnPath(const std::vector<CComPtr<INodeObject>>& path,
                                       size_t nSensorLevel);

} // namespace standin
