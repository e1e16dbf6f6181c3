// What a running script asks of the scene it is in. The scene's runtime answers: it sends the
// events in its cascade, builds nodes with its parser and keeps the error record.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/VrmlTypes.h"

namespace standin {

class NodeObject;

// Memory that the heaps of several scripts draw from together: the scripts of one scene.
struct ScriptBudget {
    size_t nMax;
    size_t nUsed = 0;
};

class ScriptHost {
public:
    // Browser.getCurrentTime: the time of the event being processed.
    virtual double CurrentTime() const = 0;
    // Browser.getCurrentFrameRate: frames per second the scene's clock has been advanced at.
    virtual double FrameRate() const = 0;
    // A fault or a refusal to note in the engine's error record, named after the Script.
    virtual void Report(const NodeObject& script, const std::string& message) = 0;
    // The Script's eventOut sends this value, in the cascade under way.
    virtual void SendEventOut(NodeObject& script, size_t nField, const FieldValue& value) = 0;
    // An event straight to a member of another node (directOutput).
    virtual void SendEventIn(NodeObject& node, size_t nField, const FieldValue& value) = 0;
    // The root nodes of VRML text, whose relative urls start from baseFolder, their Scripts
    // initialized with worldUrl as their world; throws VrmlSyntaxError when the text is not
    // valid VRML.
    virtual std::vector<CComPtr<INodeObject>>
    CreateVrmlFromString(std::string_view text, const std::wstring& baseFolder,
                         const std::wstring& worldUrl) = 0;
    virtual void SetDescription(const std::wstring& description) = 0;

protected:
    ~ScriptHost() = default;
};

} // namespace standin
