/*
 * Runs a VRML Script node's JavaScript in its own Duktape realm and carries values between the
 * node and the script. Initialize finds the code through the url field, then runs Setup and then
 * initialize() through Enter. Setup defines the Browser object and the script's fields and
 * eventOuts as global accessors over a stashed values array. Every later call goes EventIn,
 * Receive, Enter, RunCall, Invoke: Refresh copies host-side changes into the array, the named
 * function runs, and Flush stores changed fields and sends eventOuts. Events arriving while a call
 * is under way are queued by depth and drained afterwards. A failure reports once and drops the
 * realm once no call is under way.
 */
#include "Script.h"

#include <windows.h>

#include <iterator>
#include <utility>

#include "engine/NodeObject.h"
#include "ScriptPrelude.h"
#include "ScriptSource.h"
#include "engine/VrmlStandardNodes.h"
#include "engine/VrmlTextReader.h"

namespace standin {

namespace {

// Key in the global stash that keeps the values array reachable, since a Duktape heap pointer such
// as m_pValues stays valid only while its value is reachable.
constexpr const char kValuesKey[] = DUK_HIDDEN_SYMBOL("values");
constexpr const char kBrowserName[] = "VelmoraBase stand-in viewer";
constexpr const char kBrowserVersion[] = "1.0";
// What would fetch a url: refused, with a note in the error record, and the script goes on.
constexpr const char* kRefusedCalls[] = {"loadURL", "replaceWorld", "createVrmlFromURL"};

// The members every Script has before its own: url, directOutput, mustEvaluate.
size_t BaseMemberCount() {
    // Computed once. IsVariable treats every index below this count as a base member, which never
    // becomes a script variable.
    static const size_t nCount = ScriptBaseType()->fields.size();
    return nCount;
}

std::string Utf8(const std::wstring& text) {
    if (text.empty())
        return {};
    // Two passes, as in WidenUtf8: the first asks only for the byte count.
    const int nBytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(nBytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), nBytes,
                        nullptr, nullptr);
    return out;
}

std::string StringArg(duk_context* pContext, duk_idx_t nIndex) {
    duk_size_t nBytes = 0;
    // duk_safe_to_lstring coerces any argument to text without letting a coercion error escape.
    // The result is widened and then re-encoded as UTF-8 so it can be compared with the UTF-8
    // member names.
    const char* pText = duk_safe_to_lstring(pContext, nIndex, &nBytes);
    return Utf8(WideScriptText(pText, nBytes));
}

void PushText(duk_context* pContext, const std::wstring& text) {
    const std::string bytes = ScriptText(text);
    duk_push_lstring(pContext, bytes.data(), bytes.size());
}

// The node argument at nIndex; a TypeError in the script for anything else.
NodeObject& NodeArg(duk_context* pContext, duk_idx_t nIndex) {
    NodeObject* pNode = NodeOf(pContext, nIndex);
    if (!pNode)
        ThrowScriptError(pContext, DUK_ERR_TYPE_ERROR, "SFNode expected as argument %d",
                         static_cast<int>(nIndex) + 1);
    return *pNode;
}

struct RouteEnds {
    NodeObject* pFrom;
    size_t nFrom;
    NodeObject* pTo;
    size_t nTo;
};

// The four arguments of addRoute and deleteRoute: an eventOut and an eventIn of one type.
RouteEnds RouteArgs(duk_context* pContext) {
    // Both nodes are checked before either name. For addRoute(a, "translation_changed", b,
    // "set_translation") the two exposedField indices are found, and their types must be equal.
    NodeObject& from = NodeArg(pContext, 0);
    NodeObject& to = NodeArg(pContext, 2);
    const std::string fromName = StringArg(pContext, 1);
    const std::string toName = StringArg(pContext, 3);
    const int nFrom = from.Type().FindEventOut(fromName);
    const int nTo = to.Type().FindEventIn(toName);
    if (nFrom < 0)
        ThrowScriptError(pContext, DUK_ERR_TYPE_ERROR, "%s has no eventOut '%s'",
                         from.Type().name.c_str(), fromName.c_str());
    if (nTo < 0)
        ThrowScriptError(pContext, DUK_ERR_TYPE_ERROR, "%s has no eventIn '%s'",
                         to.Type().name.c_str(), toName.c_str());
    const VrmlFieldType fromType = from.Type().fields[static_cast<size_t>(nFrom)].type;
    const VrmlFieldType toType = to.Type().fields[static_cast<size_t>(nTo)].type;
    if (fromType != toType)
        ThrowScriptError(pContext, DUK_ERR_TYPE_ERROR, "a route from %s to %s",
                         FieldTypeOf(fromType).pszName, FieldTypeOf(toType).pszName);
    return RouteEnds{&from, static_cast<size_t>(nFrom), &to, static_cast<size_t>(nTo)};
}

} // namespace

// Passed through ScriptRealm::Run as a void pointer. A Setup call reads pSource and pName, and a
// Function call reads pszFunction. pType and pValue are set together only for an eventIn, which is
// what makes Invoke pass two arguments.
struct Script::Call {
    enum class Kind { Setup, Function };

    Call(Kind kindOf, Script* pOwner, double time, const char* pszName = nullptr)
        : kind(kindOf), pScript(pOwner), timestamp(time), pszFunction(pszName) {}

    Kind kind;
    Script* pScript;
    double timestamp;
    const char* pszFunction;
    const FieldTypeInfo* pType = nullptr; // with the value: an eventIn's call
    const FieldValue* pValue = nullptr;
    const std::string* pSource = nullptr; // for Setup
    const std::string* pName = nullptr;
};

Script::Script(NodeObject& node, ScriptHost& host, ScriptHeap& heap, std::wstring baseFolder,
               std::wstring worldUrl)
    : m_node(node), m_host(host), m_heap(heap), m_baseFolder(std::move(baseFolder)),
      m_worldUrl(std::move(worldUrl)) {}

Script::~Script() = default;

Script& Script::Of(duk_context* pContext) {
    return *static_cast<Script*>(ScriptRealm::Owner(pContext));
}

bool Script::IsVariable(size_t nField) const {
    // Only the script's own fields and eventOuts become JavaScript variables; its eventIns and the
    // three base members do not.
    const FieldAccess access = m_node.Type().fields[nField].access;
    return nField >= BaseMemberCount() &&
           (access == FieldAccess::Field || access == FieldAccess::EventOut);
}

bool Script::DirectOutput() const {
    const int nField = m_node.Type().FindField(std::string_view("directOutput"));
    // Reads the node's current value rather than the declaration. An SFBool lives in ints[0], and
    // an empty vector counts as FALSE.
    const FieldValue& value = m_node.Value(static_cast<size_t>(nField));
    return !value.ints.empty() && value.ints[0] != 0;
}

void Script::Initialize(double timestamp) {
    const int nUrl = m_node.Type().FindField(std::string_view("url"));
    const ScriptCode code =
        FindScriptCode(m_node.Value(static_cast<size_t>(nUrl)).strings, m_baseFolder);
    // An empty name means no url entry yielded code; code.refused then says why.
    if (code.name.empty()) {
        m_bFailed = true;
        m_host.Report(m_node, "no code to run: " + code.refused);
        return;
    }
    m_spRealm = std::make_unique<ScriptRealm>(m_heap, kMaxRealmBytes, this);
    if (!m_spRealm->Context()) {
        // The realm is capped at kMaxRealmBytes inside the scene's shared heap. If it has no
        // context, the message tells whether the shared budget or some other cause was at fault.
        Stop(m_spRealm->OutOfSharedMemory() ? SceneOutOfMemory()
                                            : "the script engine could not start");
        return;
    }
    Call setup(Call::Kind::Setup, this, timestamp);
    setup.pSource = &code.source;
    setup.pName = &code.name;
    Enter(setup);
    Call initialize(Call::Kind::Function, this, timestamp, "initialize");
    // Enter returns at once when m_bFailed is set, so initialize() never runs after a failed
    // setup.
    Enter(initialize);
}

void Script::EventIn(size_t nField, const FieldValue& value, double timestamp) {
    if (m_bFailed || m_bShutDown || !m_spRealm)
        return;
    // A call is under way, for example when the script's own eventOut is routed back to one of its
    // eventIns, so the event waits. The queue is capped at kMaxPendingEvents, and one event more
    // stops the script.
    if (m_nDepth > 0) {
        if (m_pending.size() < kMaxPendingEvents)
            m_pending.push_back(PendingEvent{nField, value, timestamp});
        else
            Stop(TooManyEvents());
        return;
    }
    Receive(nField, value, timestamp);
    // Events the script sent itself meanwhile, in the order they came: a script and another
    // sending each other events for good are stopped.
    for (size_t nReceived = 0; !m_pending.empty() && !m_bFailed; ++nReceived) {
        if (nReceived == kMaxPendingEvents) {
            Stop(TooManyEvents());
            break;
        }
        // Taken out by value before Receive, since Receive may push more events and reallocate the
        // vector under a reference.
        const PendingEvent event = std::move(m_pending.front());
        m_pending.erase(m_pending.begin());
        Receive(event.nField, event.value, event.timestamp);
    }
    // Drops whatever is left once the script has failed.
    m_pending.clear();
}

void Script::Receive(size_t nField, const FieldValue& value, double timestamp) {
    const FieldDecl& decl = m_node.Type().fields[nField];
    // The JavaScript function called has the eventIn's own name, as the VRML97 Script interface
    // requires.
    Call call(Call::Kind::Function, this, timestamp, decl.name.c_str());
    call.pType = &FieldTypeOf(decl.type);
    call.pValue = &value;
    // Marks that events came in, so the next EventsProcessed call runs eventsProcessed().
    m_bEvents = true;
    Enter(call);
}

std::string Script::SceneOutOfMemory() const {
    // The budget is in bytes and >> 20 turns it into whole MiB: 67108864 >> 20 = 64.
    return "stopped: the scene's scripts together needed more than " +
           std::to_string(m_heap.Budget().nMax >> 20) + " MiB of memory";
}

std::string Script::TooManyEvents() {
    return "stopped: it received more than " + std::to_string(kMaxPendingEvents) +
           " events it sent itself during one call";
}

bool Script::EventsProcessed(double timestamp) {
    // std::exchange clears m_bEvents even when the call is skipped, so events from one cascade
    // never trigger eventsProcessed() for a later one. The method returns true only when the
    // function was actually called.
    if (!std::exchange(m_bEvents, false) || !m_bEventsProcessed || m_bFailed || m_bShutDown)
        return false;
    Call call(Call::Kind::Function, this, timestamp, "eventsProcessed");
    Enter(call);
    return true;
}

void Script::Shutdown(double timestamp) {
    if (m_bShutDown)
        return;
    // Set before shutdown() runs: Flush then sends none of its eventOuts, and nodeSet does
    // nothing.
    m_bShutDown = true;
    if (!m_spRealm)
        return;
    Objects().Forbid(&m_node);
    if (!m_bFailed) {
        Call call(Call::Kind::Function, this, timestamp, "shutdown");
        Enter(call);
    }
}

void Script::Stop(const std::string& reason) {
    // Only the first reason is reported.
    if (m_bFailed)
        return;
    m_bFailed = true;
    m_host.Report(m_node, reason);
    ReleaseRealmOfStopped();
}

void Script::ReleaseRealmOfStopped() {
    // A stopped script holds nothing: not its memory, which other scripts of the scene may
    // need (the heap collects it when they do, if not before), nor the nodes its objects named.
    // Never while a call into it is under way.
    if (!m_bFailed || m_nDepth > 0)
        return;
    m_spRealm.reset();
}

void Script::Enter(Call& call) {
    if (m_bFailed)
        return;
    ++m_nDepth;
    // m_nDepth counts calls into this realm that are still on the C++ stack, including nested
    // ones.
    const duk_int_t nResult = m_spRealm->Run(RunCall, &call, kTimeLimit);
    --m_nDepth;
    duk_context* pContext = m_spRealm->Context();
    // The result or the error object is on top of the stack. Fail reads it, and then duk_pop
    // removes it in either case.
    if (nResult != DUK_EXEC_SUCCESS)
        Fail(pContext);
    duk_pop(pContext);
    // Released only at the outermost level, since a nested call's caller may still use those
    // objects.
    if (m_nDepth == 0)
        Objects().ReleaseDropped();
    ReleaseRealmOfStopped();
}

duk_ret_t Script::RunCall(duk_context* pContext, void* pCall) {
    Call& call = *static_cast<Call*>(pCall);
    if (call.kind == Call::Kind::Setup)
        call.pScript->Setup(pContext, *call.pSource, *call.pName);
    else
        call.pScript->Invoke(pContext, call);
    // Returning 0 makes the result undefined, which Enter pops.
    return 0;
}

void Script::Setup(duk_context* pContext, const std::string& source, const std::string& name) {
    static const duk_function_list_entry kNative[] = {
        {"nodeGet", NodeGet, 2},
        {"nodeSet", NodeSet, 3},
        {"nodeText", NodeText, 1},
        {nullptr, nullptr, 0},
    };
    // The prelude gets the three native functions it builds node access on.
    DeferPrelude(pContext, Objects(), kNative);
    DefineBrowser(pContext);
    DefineVariables(pContext);
    // The code itself, named after where it came from.
    duk_push_lstring(pContext, source.data(), source.size());
    duk_push_lstring(pContext, name.data(), name.size());
    // Compiled with flags 0, so the source is compiled as a program; name labels its errors.
    // duk_call runs the top level, and the pop discards the result.
    duk_compile(pContext, 0);
    duk_call(pContext, 0);
    duk_pop(pContext);
    // Most scripts have no eventsProcessed(): they are spared a call per cascade.
    m_bEventsProcessed =
        duk_get_global_string(pContext, "eventsProcessed") && duk_is_function(pContext, -1);
    duk_pop(pContext);
    // The top-level code may already have assigned fields or eventOuts.
    Flush(pContext);
}

void Script::DefineBrowser(duk_context* pContext) {
    static const duk_function_list_entry kBrowser[] = {
        {"getName", BrowserName, 0},
        {"getVersion", BrowserVersion, 0},
        {"getCurrentTime", BrowserTime, 0},
        {"getCurrentSpeed", BrowserSpeed, 0},
        {"getCurrentFrameRate", BrowserFrameRate, 0},
        {"getWorldURL", BrowserWorldUrl, 0},
        {"createVrmlFromString", BrowserCreateVrml, 1},
        {"addRoute", BrowserAddRoute, 4},
        {"deleteRoute", BrowserDeleteRoute, 4},
        {"setDescription", BrowserDescription, 1},
        {nullptr, nullptr, 0},
    };
    // Light functions: a value each rather than an object with properties of its own, which
    // every realm would hold.
    duk_push_object(pContext);
    for (const duk_function_list_entry* pEntry = kBrowser; pEntry->key; ++pEntry) {
        // nargs serves as both argument count and length. The magic is unused here.
        duk_push_c_lightfunc(pContext, pEntry->value, pEntry->nargs, pEntry->nargs, 0);
        duk_put_prop_string(pContext, -2, pEntry->key);
    }
    for (size_t i = 0; i < std::size(kRefusedCalls); ++i) {
        // DUK_VARARGS accepts any arguments. The magic is the index into kRefusedCalls that
        // BrowserRefused reads back.
        duk_push_c_lightfunc(pContext, BrowserRefused, DUK_VARARGS, 0, static_cast<duk_int_t>(i));
        duk_put_prop_string(pContext, -2, kRefusedCalls[i]);
    }
    duk_put_global_string(pContext, "Browser");
}

void Script::DefineVariables(duk_context* pContext) {
    const NodeType& type = m_node.Type();
    m_synced.assign(type.fields.size(), FieldValue());
    m_assigned.assign(type.fields.size(), false);
    duk_push_array(pContext);
    // The array holds one slot per member index, and only variable slots are filled.
    m_pValues = duk_get_heapptr(pContext, -1);
    duk_push_global_stash(pContext);
    duk_dup(pContext, -2);
    duk_put_prop_string(pContext, -2, kValuesKey);
    duk_pop(pContext);
    duk_push_global_object(pContext);
    for (size_t nField = 0; nField < type.fields.size(); ++nField) {
        if (!IsVariable(nField))
            continue;
        const FieldDecl& decl = type.fields[nField];
        m_synced[nField] = m_node.Value(nField);
        PushValue(pContext, Objects(), FieldTypeOf(decl.type), m_synced[nField]);
        // The stack is values array, global, value, so -3 is the array.
        duk_put_prop_index(pContext, -3, static_cast<duk_uarridx_t>(nField));
        duk_push_lstring(pContext, decl.name.data(), decl.name.size());
        duk_push_c_function(pContext, GetVariable, 0);
        duk_set_magic(pContext, -1, static_cast<duk_int_t>(nField));
        duk_push_c_function(pContext, SetVariable, 1);
        duk_set_magic(pContext, -1, static_cast<duk_int_t>(nField));
        // The stack is values array, global, name, getter, setter, so -4 is the global object.
        // Both accessors carry the member index as magic.
        duk_def_prop(pContext, -4,
                     DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER |
                         DUK_DEFPROP_SET_ENUMERABLE);
    }
    // Pops the global object and the values array; the array stays reachable through the stash.
    duk_pop_2(pContext);
}

void Script::Invoke(duk_context* pContext, const Call& call) {
    Refresh(pContext);
    // A missing function is not an error: undefined is pushed and popped like a function that was
    // never called.
    if (duk_get_global_string(pContext, call.pszFunction) && duk_is_function(pContext, -1)) {
        duk_idx_t nArgs = 0;
        if (call.pValue) {
            PushValue(pContext, Objects(), *call.pType, *call.pValue);
            duk_push_number(pContext, call.timestamp);
            nArgs = 2;
        }
        duk_call(pContext, nArgs);
    }
    duk_pop(pContext);
    Flush(pContext);
}

void Script::Refresh(duk_context* pContext) {
    // The host may have written a field since the last call.
    for (size_t nField = 0; nField < m_synced.size(); ++nField) {
        // Only values that differ from the last ones synced are pushed again, so a script object
        // for an unchanged field keeps its identity.
        if (!IsVariable(nField) || SameValue(m_node.Value(nField), m_synced[nField]))
            continue;
        m_synced[nField] = m_node.Value(nField);
        duk_push_heapptr(pContext, m_pValues);
        PushValue(pContext, Objects(), FieldTypeOf(m_node.Type().fields[nField].type),
                  m_synced[nField]);
        duk_put_prop_index(pContext, -2, static_cast<duk_uarridx_t>(nField));
        duk_pop(pContext);
    }
}

void Script::Flush(duk_context* pContext) {
    const NodeType& type = m_node.Type();
    for (size_t nField = 0; nField < m_synced.size(); ++nField) {
        if (!IsVariable(nField))
            continue;
        duk_push_heapptr(pContext, m_pValues);
        duk_get_prop_index(pContext, -1, static_cast<duk_uarridx_t>(nField));
        FieldValue value = ReadValue(pContext, -1, FieldTypeOf(type.fields[nField].type));
        duk_pop_2(pContext);
        const bool bChanged = !SameValue(value, m_synced[nField]);
        // An eventOut is sent when it was assigned, even with an equal value, or when its object
        // was changed in place, for example one element of an MFFloat.
        if (type.fields[nField].access == FieldAccess::EventOut) {
            if (!m_assigned[nField] && !bChanged)
                continue;
            m_assigned[nField] = false;
            m_synced[nField] = value;
            // During shutdown, and for a node that is forbidden, the value is still synced but not
            // sent.
            if (!m_bShutDown && !Objects().Forbidden(&m_node))
                m_host.SendEventOut(m_node, nField, value);
        } else if (bChanged) {
            m_synced[nField] = value;
            // A field is stored back only when its value differs.
            m_node.StoreValue(nField, value);
        }
    }
}

void Script::Fail(duk_context* pContext) {
    m_bFailed = true;
    std::string message;
    // The checks run in this order, so a timeout is reported even if memory ran short as well.
    if (m_spRealm->TimedOut()) {
        message = "stopped: a call ran longer than " + std::to_string(kTimeLimit.count()) + " ms";
    } else if (m_spRealm->OutOfSharedMemory()) {
        message = SceneOutOfMemory();
    } else if (m_spRealm->OutOfMemory()) {
        message = "stopped: it needed more than " + std::to_string(kMaxRealmBytes >> 20) +
                  " MiB of memory";
    } else {
        if (duk_is_object(pContext, -1)) {
            duk_get_prop_string(pContext, -1, "lineNumber");
            const duk_int_t nLine = duk_get_int_default(pContext, -1, 0);
            duk_pop(pContext);
            // An error without a positive lineNumber gets no line prefix.
            if (nLine > 0)
                message = "line " + std::to_string(nLine) + ": ";
        }
        message += duk_safe_to_string(pContext, -1);
    }
    m_host.Report(m_node, message);
}

duk_ret_t Script::GetVariable(duk_context* pContext) {
    Script& self = Of(pContext);
    duk_push_heapptr(pContext, self.m_pValues);
    // The magic is the member index set in DefineVariables.
    duk_get_prop_index(pContext, -1, static_cast<duk_uarridx_t>(duk_get_current_magic(pContext)));
    return 1;
}

duk_ret_t Script::SetVariable(duk_context* pContext) {
    Script& self = Of(pContext);
    const auto nField = static_cast<size_t>(duk_get_current_magic(pContext));
    const FieldTypeInfo& type = FieldTypeOf(self.m_node.Type().fields[nField].type);
    // Stored as a value of the member's type: a copy, so later changes to what was assigned do
    // not reach it.
    const FieldValue value = ReadValue(pContext, 0, type);
    duk_push_heapptr(pContext, self.m_pValues);
    PushValue(pContext, self.Objects(), type, value);
    // The slot gets a new script value built from the copy, so the object assigned and the slot no
    // longer share anything.
    duk_put_prop_index(pContext, -2, static_cast<duk_uarridx_t>(nField));
    if (self.m_node.Type().fields[nField].access == FieldAccess::EventOut)
        self.m_assigned[nField] = true;
    return 0;
}

duk_ret_t Script::NodeGet(duk_context* pContext) {
    NodeObject& node = NodeArg(pContext, 0);
    const std::string name = StringArg(pContext, 1);
    int nField = node.Type().FindField(name);
    // An eventIn has no value to read, so its exact name falls through to the eventOut lookup,
    // which rejects it the same way. "translation_changed" finds the exposedField translation.
    if (nField >= 0 &&
        node.Type().fields[static_cast<size_t>(nField)].access == FieldAccess::EventIn)
        nField = -1;
    if (nField < 0)
        nField = node.Type().FindEventOut(name);
    if (nField < 0)
        return 0;
    const FieldDecl& decl = node.Type().fields[static_cast<size_t>(nField)];
    PushValue(pContext, Of(pContext).Objects(), FieldTypeOf(decl.type),
              node.Value(static_cast<size_t>(nField)));
    return 1;
}

duk_ret_t Script::NodeSet(duk_context* pContext) {
    Script& self = Of(pContext);
    if (self.m_bShutDown)
        return 0; // what shutdown() sends goes nowhere
    // Holds a reference for the rest of the call.
    CComPtr<NodeObject> spNode(&NodeArg(pContext, 0));
    const std::string name = StringArg(pContext, 1);
    if (!self.DirectOutput())
        ThrowScriptError(pContext, DUK_ERR_TYPE_ERROR,
                         "cannot send to %s.%s: the Script's directOutput is FALSE",
                         spNode->Type().name.c_str(), name.c_str());
    const int nField = spNode->Type().FindEventIn(name);
    if (nField < 0)
        ThrowScriptError(pContext, DUK_ERR_TYPE_ERROR, "%s has no eventIn '%s'",
                         spNode->Type().name.c_str(), name.c_str());
    const FieldValue value = ReadValue(
        pContext, 2, FieldTypeOf(spNode->Type().fields[static_cast<size_t>(nField)].type));
    self.m_host.SendEventIn(*spNode, static_cast<size_t>(nField), value);
    return 0;
}

duk_ret_t Script::NodeText(duk_context* pContext) {
    NodeObject* pNode = NodeOf(pContext, 0);
    if (!pNode)
        return 0;
    std::wstring text = pNode->Type().wideName;
    // For a node named with DEF the text is "Transform name", and otherwise just the type name.
    if (!pNode->Name().empty())
        text.append(L" ").append(pNode->Name());
    PushText(pContext, text);
    return 1;
}

duk_ret_t Script::BrowserName(duk_context* pContext) {
    duk_push_string(pContext, kBrowserName);
    return 1;
}

duk_ret_t Script::BrowserVersion(duk_context* pContext) {
    duk_push_string(pContext, kBrowserVersion);
    return 1;
}

duk_ret_t Script::BrowserTime(duk_context* pContext) {
    duk_push_number(pContext, Of(pContext).m_host.CurrentTime());
    return 1;
}

duk_ret_t Script::BrowserSpeed(duk_context* pContext) {
    // The engine does not see the viewer's navigation: the scene reads as standing still.
    duk_push_number(pContext, 0.0);
    return 1;
}

duk_ret_t Script::BrowserFrameRate(duk_context* pContext) {
    duk_push_number(pContext, Of(pContext).m_host.FrameRate());
    return 1;
}

duk_ret_t Script::BrowserWorldUrl(duk_context* pContext) {
    PushText(pContext, Of(pContext).m_worldUrl);
    return 1;
}

duk_ret_t Script::BrowserCreateVrml(duk_context* pContext) {
    Script& self = Of(pContext);
    const std::string text = "#VRML V2.0 utf8\n" + StringArg(pContext, 0);
    std::vector<CComPtr<INodeObject>> roots;
    try {
        roots = self.m_host.CreateVrmlFromString(text, self.m_baseFolder, self.m_worldUrl);
    } catch (const VrmlSyntaxError& error) {
        ThrowScriptError(pContext, DUK_ERR_SYNTAX_ERROR,
                         "createVrmlFromString: line %d, column %d: %s", error.nLine - 1,
                         error.nColumn, error.reason.c_str());
    }
    FieldValue value;
    value.nodes = std::move(roots);
    // The root nodes are returned as one MFNode array.
    PushValue(pContext, self.Objects(), FieldTypeOf(VRML_MFNODE), value);
    return 1;
}

duk_ret_t Script::BrowserAddRoute(duk_context* pContext) {
    const RouteEnds ends = RouteArgs(pContext);
    ends.pFrom->AddRoute(ends.nFrom, ends.pTo, ends.nTo);
    return 0;
}

duk_ret_t Script::BrowserDeleteRoute(duk_context* pContext) {
    const RouteEnds ends = RouteArgs(pContext);
    ends.pFrom->DeleteRoute(ends.nFrom, ends.pTo, ends.nTo);
    return 0;
}

duk_ret_t Script::BrowserDescription(duk_context* pContext) {
    duk_size_t nBytes = 0;
    const char* pText = duk_safe_to_lstring(pContext, 0, &nBytes);
    Of(pContext).m_host.SetDescription(WideScriptText(pText, nBytes));
    return 0;
}

duk_ret_t Script::BrowserRefused(duk_context* pContext) {
    Script& self = Of(pContext);
    // The magic selects the refused call's name. Returning 0 gives undefined, and the script keeps
    // running.
    self.m_host.Report(self.m_node, std::string("Browser.") +
                                        kRefusedCalls[duk_get_current_magic(pContext)] +
                                        " refused: a script opens no url");
    return 0;
}

} // namespace standin
