#include "ScriptHeap.h"

#include <windows.h>

#include <cstdlib>

// Duktape's configuration names these two: the time limit of a call, and what happens when
// Duktape meets an error with nothing to catch it. Every call into a heap is protected, so the
// fatal handler only runs on a fault of ours; it must not return.
duk_bool_t velmora_duktape_timed_out(void* udata) {
    return standin::ScriptHeap::DeadlinePassed(udata) ? 1 : 0;
}

void velmora_duktape_fatal(void* /*udata*/, const char* msg) {
    ::OutputDebugStringA(msg ? msg : "script engine: fatal error");
    std::abort();
}

namespace standin {

namespace {

// Each block starts with its size, so that the budget knows what a free gives back; the
// header keeps the allocator's alignment.
constexpr size_t kHeader = 16;

size_t& SizeOf(void* pBlock) {
    return *static_cast<size_t*>(pBlock);
}

} // namespace

bool ScriptHeap::Limits::Take(size_t nBytes) {
    if (nBytes > nMax - nUsed) {
        bRefused = true;
        return false;
    }
    if (nBytes > pShared->nMax - pShared->nUsed) {
        bSharedRefused = true;
        return false;
    }
    nUsed += nBytes;
    pShared->nUsed += nBytes;
    return true;
}

void ScriptHeap::Limits::Give(size_t nBytes) {
    nUsed -= nBytes;
    pShared->nUsed -= nBytes;
}

ScriptHeap::ScriptHeap(size_t nMaxBytes, ScriptBudget& shared, void* pOwner) {
    m_limits.nMax = nMaxBytes;
    m_limits.pShared = &shared;
    m_limits.pOwner = pOwner;
    m_pContext = duk_create_heap(Alloc, Realloc, Free, &m_limits, velmora_duktape_fatal);
}

ScriptHeap::~ScriptHeap() {
    if (m_pContext)
        duk_destroy_heap(m_pContext);
}

void* ScriptHeap::Owner(duk_context* pContext) {
    duk_memory_functions functions{};
    duk_get_memory_functions(pContext, &functions);
    return static_cast<Limits*>(functions.udata)->pOwner;
}

duk_int_t ScriptHeap::Run(duk_safe_call_function fn, void* pArg,
                          std::chrono::milliseconds timeLimit) {
    if (m_limits.nDepth++ == 0) {
        m_limits.deadline = std::chrono::steady_clock::now() + timeLimit;
        m_limits.bTimedOut = false;
        m_limits.bRefused = false;
        m_limits.bSharedRefused = false;
    }
    const duk_int_t nResult = duk_safe_call(m_pContext, fn, pArg, 0, 1);
    --m_limits.nDepth;
    return nResult;
}

bool ScriptHeap::DeadlinePassed(void* pUdata) {
    // Only calls run under a deadline; making the heap and finalizing objects do not, nor does
    // a heap of Duktape's own allocator (no udata), which runs only the engine's code.
    if (!pUdata || static_cast<Limits*>(pUdata)->nDepth == 0)
        return false;
    Limits& limits = *static_cast<Limits*>(pUdata);
    if (!limits.bTimedOut && std::chrono::steady_clock::now() > limits.deadline)
        limits.bTimedOut = true;
    return limits.bTimedOut;
}

void* ScriptHeap::Alloc(void* pUdata, duk_size_t nBytes) {
    Limits& limits = *static_cast<Limits*>(pUdata);
    if (!limits.Take(nBytes))
        return nullptr;
    void* pBlock = std::malloc(kHeader + nBytes);
    if (!pBlock) {
        limits.Give(nBytes);
        return nullptr;
    }
    SizeOf(pBlock) = nBytes;
    return static_cast<char*>(pBlock) + kHeader;
}

void* ScriptHeap::Realloc(void* pUdata, void* p, duk_size_t nBytes) {
    if (!p)
        return Alloc(pUdata, nBytes);
    if (nBytes == 0) {
        Free(pUdata, p);
        return nullptr;
    }
    Limits& limits = *static_cast<Limits*>(pUdata);
    void* pBlock = static_cast<char*>(p) - kHeader;
    const size_t nOld = SizeOf(pBlock);
    if (nBytes > nOld && !limits.Take(nBytes - nOld))
        return nullptr;
    void* pNew = std::realloc(pBlock, kHeader + nBytes);
    if (!pNew) {
        if (nBytes > nOld)
            limits.Give(nBytes - nOld);
        return nullptr;
    }
    SizeOf(pNew) = nBytes;
    if (nBytes < nOld)
        limits.Give(nOld - nBytes);
    return static_cast<char*>(pNew) + kHeader;
}

void ScriptHeap::Free(void* pUdata, void* p) {
    if (!p)
        return;
    void* pBlock = static_cast<char*>(p) - kHeader;
    static_cast<Limits*>(pUdata)->Give(SizeOf(pBlock));
    std::free(pBlock);
}

} // namespace standin
