// Reads VRML97 classic text (UTF-8): nodes with DEF/USE, PROTO and EXTERNPROTO declarations,
// Script nodes with their own interface, ROUTE statements and comments. The grammar is here,
// on the tokens of VrmlTextReader; the rules a conforming browser checks while loading are in
// VrmlRules, which the grammar calls where the text could break them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "EngineState.h"
#include "VrmlRules.h"
#include "VrmlTextReader.h"
#include "VrmlTypes.h"

namespace standin {

class NodeObject;

// Nodes one file may make, PROTO expansions included; beyond it the file is refused. A node
// with the fields it was given takes a few hundred bytes, so this keeps a load well under a
// gigabyte.
constexpr size_t kMaxNodesPerFile = 1'000'000;

// The root nodes of a scene. The text must start with the VRML97 header line and must be
// UTF-8 without control characters other than tabs and line ends. The Script nodes made (in
// the order their bodies ended) go to pScripts when given: their code runs once the scene's
// base folder is known.
std::vector<CComPtr<INodeObject>>
ParseVrmlScene(const EngineStatePtr& spState, std::string_view text,
               VrmlChecks checks = VrmlChecks::Rules,
               std::vector<CComPtr<NodeObject>>* pScripts = nullptr);

// One field value without nodes in it (declaration defaults), such as "0 0 1 0" or "[]".
FieldValue ParseVrmlFieldValue(const FieldTypeInfo& type, std::string_view text);

} // namespace standin
