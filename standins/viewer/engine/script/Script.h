// One Script node's code, run in a realm of its own of the scene's Duktape heap (ECMAScript, as
// VRML97 defines scripting in it): the Script's fields and eventOuts are variables of the script,
// each eventIn calls the function of its name with (value, timestamp), and initialize,
// eventsProcessed and shutdown are called when the scene asks. An eventOut assigned (or changed in
// place) during a call sends its value when the call returns.
//
// A script is hostile input: each call has a time limit and the realm a memory budget, it reads
// no file but its own code, and a fault ends that script alone, with the Script's name, the
// line and the message in the engine's error record.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ScriptHeap.h"
#include "ScriptHost.h"
#include "ScriptValues.h"

namespace standin {

class Script {
public:
    static constexpr std::chrono::milliseconds kTimeLimit{250};
    static constexpr size_t kMaxRealmBytes = 16 << 20;
    // Events a script may send itself (through other nodes) in answer to one event.
    static constexpr size_t kMaxPendingEvents = 1000;

    // The node lends itself: a Script goes before its node does. baseFolder is where the
    // world's relative urls start, worldUrl what Browser.getWorldURL gives.
    Script(NodeObject& node, ScriptHost& host, ScriptHeap& heap, std::wstring baseFolder,
           std::wstring worldUrl);
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;
    ~Script();

    // Finds and runs the code, then its initialize().
    void Initialize(double timestamp);
    // The eventIn nField received value. One that arrives while the script runs (sent to it by
    // itself through another node) waits until that call returns.
    void EventIn(size_t nField, const FieldValue& value, double timestamp);
    // Calls eventsProcessed() when events came in since the last time; false when none did.
    bool EventsProcessed(double timestamp);
    // The scene is released or the node is going away: shutdown() runs, and the node is not
    // handed to the script again. What it sends goes nowhere.
    void Shutdown(double timestamp);
    // Ends the script for a reason found outside it, noted in the error record.
    void Stop(const std::string& reason);

    bool Failed() const noexcept { return m_bFailed; }

private:
    struct Call;
    struct PendingEvent {
        size_t nField;
        FieldValue value;
        double timestamp;
    };

    static duk_ret_t RunCall(duk_context* pContext, void* pCall);
    static Script& Of(duk_context* pContext);
    void Enter(Call& call);
    void Receive(size_t nField, const FieldValue& value, double timestamp);
    static std::string TooManyEvents();
    std::string SceneOutOfMemory() const;
    void Setup(duk_context* pContext, const std::string& source, const std::string& name);
    void DefineBrowser(duk_context* pContext);
    void DefineVariables(duk_context* pContext);
    void Invoke(duk_context* pContext, const Call& call);
    void Refresh(duk_context* pContext);
    void Flush(duk_context* pContext);
    void Fail(duk_context* pContext);
    void ReleaseRealmOfStopped();
    ScriptObjects& Objects() { return m_spRealm->Objects(); }
    bool DirectOutput() const;
    // Members a script sees as variables: its own fields and eventOuts.
    bool IsVariable(size_t nField) const;

    // Script's natives.
    static duk_ret_t GetVariable(duk_context* pContext);
    static duk_ret_t SetVariable(duk_context* pContext);
    static duk_ret_t NodeGet(duk_context* pContext);
    static duk_ret_t NodeSet(duk_context* pContext);
    static duk_ret_t NodeText(duk_context* pContext);
    static duk_ret_t BrowserName(duk_context* pContext);
    static duk_ret_t BrowserVersion(duk_context* pContext);
    static duk_ret_t BrowserTime(duk_context* pContext);
    static duk_ret_t BrowserSpeed(duk_context* pContext);
    static duk_ret_t BrowserFrameRate(duk_context* pContext);
    static duk_ret_t BrowserWorldUrl(duk_context* pContext);
    static duk_ret_t BrowserCreateVrml(duk_context* pContext);
    static duk_ret_t BrowserAddRoute(duk_context* pContext);
    static duk_ret_t BrowserDeleteRoute(duk_context* pContext);
    static duk_ret_t BrowserDescription(duk_context* pContext);
    static duk_ret_t BrowserRefused(duk_context* pContext);

    NodeObject& m_node;
    ScriptHost& m_host;
    ScriptHeap& m_heap;
    std::wstring m_baseFolder;
    std::wstring m_worldUrl;
    std::string m_codeName; // where line numbers count from
    std::unique_ptr<ScriptRealm> m_spRealm;
    void* m_pValues = nullptr;        // the realm's array of the variables' values
    std::vector<FieldValue> m_synced; // per variable, the value the node and the script share
    std::vector<bool> m_assigned;     // per eventOut, assigned since the last flush
    std::vector<PendingEvent> m_pending;
    int m_nDepth = 0;
    bool m_bEvents = false;
    bool m_bEventsProcessed = false; // the code defines eventsProcessed()
    bool m_bFailed = false;
    bool m_bShutDown = false;
};

} // namespace standin
