// One Duktape heap under the limits a script runs with: a memory budget its allocations draw
// from, and a deadline for each call into it, checked while it runs.
#pragma once

#include <chrono>
#include <cstddef>

#include "duktape.h"

#include "ScriptHost.h"

namespace standin {

class ScriptHeap {
public:
    // The heap draws at most nMaxBytes, from the shared budget too. pOwner is what the heap's
    // native functions find through Owner().
    ScriptHeap(size_t nMaxBytes, ScriptBudget& shared, void* pOwner);
    ScriptHeap(const ScriptHeap&) = delete;
    ScriptHeap& operator=(const ScriptHeap&) = delete;
    ~ScriptHeap();

    // Null when the heap could not be made (its first allocations already over the budget).
    duk_context* Context() const noexcept { return m_pContext; }
    static void* Owner(duk_context* pContext);

    // Runs fn(pContext, pArg) protected, with a deadline timeLimit from now; the error (if
    // any) stays on the value stack. Calls may nest: the outermost deadline holds.
    duk_int_t Run(duk_safe_call_function fn, void* pArg, std::chrono::milliseconds timeLimit);
    bool TimedOut() const noexcept { return m_limits.bTimedOut; }
    // Whether an allocation went over the heap's own budget, or over the shared one.
    bool OutOfMemory() const noexcept { return m_limits.bRefused; }
    bool OutOfSharedMemory() const noexcept { return m_limits.bSharedRefused; }

    // What the timeout check of the heap with this udata asks.
    static bool DeadlinePassed(void* pUdata);

private:
    struct Limits {
        size_t nUsed = 0;
        size_t nMax = 0;
        std::chrono::steady_clock::time_point deadline{};
        int nDepth = 0;
        bool bTimedOut = false;
        bool bRefused = false;
        bool bSharedRefused = false;
        ScriptBudget* pShared = nullptr;
        void* pOwner = nullptr;

        // Takes nBytes from both budgets; false, with nothing taken, when either is short.
        bool Take(size_t nBytes);
        void Give(size_t nBytes);
    };
    static void* Alloc(void* pUdata, duk_size_t nBytes);
    static void* Realloc(void* pUdata, void* p, duk_size_t nBytes);
    static void Free(void* pUdata, void* p);

    Limits m_limits;
    duk_context* m_pContext = nullptr;
};

} // namespace standin
