// The Duktape heap that the scripts of one scene share, and the realms they run in. A realm is a
// global environment of its own (global object and built-ins), so that a script sees nothing of
// another, with limits of its own: a memory budget charged with the blocks allocated while it
// runs, and a deadline for each call into it, checked while it runs.
//
// One heap for all: a heap of its own per script would hold a copy of every built-in string and
// object for each, several times the memory a realm takes, and first writes into fresh memory
// are what making scripts costs most.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

#include "duktape.h"

#include "ScriptHost.h"
#include "ScriptValues.h"

namespace standin {

class ScriptHeap {
public:
    // The heap and its realms draw from the shared budget; what the heap needs for itself
    // counts there alone.
    explicit ScriptHeap(ScriptBudget& shared);
    ScriptHeap(const ScriptHeap&) = delete;
    ScriptHeap& operator=(const ScriptHeap&) = delete;
    ~ScriptHeap();

    const ScriptBudget& Budget() const noexcept { return m_shared; }

    // What the timeout check of the heap with this udata asks: whether the call under way ran
    // past its deadline.
    static bool DeadlinePassed(void* pUdata);

private:
    friend class ScriptRealm;

    // What a realm may draw and has drawn, and the state of its calls. It lasts as long as the
    // heap: the blocks of a realm let go of are freed at a later collection, and the realm's
    // node objects finalized then still reach its objects table.
    struct Account {
        size_t nUsed = 0;
        size_t nMax = 0;
        std::chrono::steady_clock::time_point deadline{};
        int nDepth = 0;
        bool bTimedOut = false;
        bool bRefused = false;
        bool bSharedRefused = false;
        void* pOwner = nullptr;
        ScriptObjects objects;
    };
    struct Block; // what precedes each block: its account and size

    // Takes nBytes from the account and the shared budget; false, with nothing taken, when
    // either is short.
    bool Take(Account& account, size_t nBytes);
    void Give(Account& account, size_t nBytes);
    static void* Alloc(void* pUdata, duk_size_t nBytes);
    static void* Realloc(void* pUdata, void* p, duk_size_t nBytes);
    static void Free(void* pUdata, void* p);

    ScriptBudget& m_shared;
    Account m_own;                  // the heap's own blocks: no limit but the shared one
    std::deque<Account> m_accounts; // one per realm made; a deque keeps their addresses
    Account* m_pRunning = nullptr;  // the realm whose call is under way, the innermost
    duk_context* m_pContext = nullptr;
};

class ScriptRealm {
public:
    // A realm of the heap drawing at most nMaxBytes. pOwner is what its native functions find
    // through Owner().
    ScriptRealm(ScriptHeap& heap, size_t nMaxBytes, void* pOwner);
    ScriptRealm(const ScriptRealm&) = delete;
    ScriptRealm& operator=(const ScriptRealm&) = delete;
    // The realm's objects go at the heap's next collection; the nodes they named go now.
    ~ScriptRealm();

    // Null when the realm could not be made (the heap, or the realm's first allocations, over
    // the budget).
    duk_context* Context() const noexcept { return m_pContext; }
    ScriptObjects& Objects() noexcept { return m_account.objects; }
    // The owner of the realm whose call is under way.
    static void* Owner(duk_context* pContext);

    // Runs fn(pContext, pArg) protected, with a deadline timeLimit from now; the error (if
    // any) stays on the value stack. Calls may nest: the outermost deadline holds.
    duk_int_t Run(duk_safe_call_function fn, void* pArg, std::chrono::milliseconds timeLimit);
    bool TimedOut() const noexcept { return m_account.bTimedOut; }
    // Whether an allocation went over the realm's own budget, or over the shared one.
    bool OutOfMemory() const noexcept { return m_account.bRefused; }
    bool OutOfSharedMemory() const noexcept { return m_account.bSharedRefused; }

private:
    static duk_ret_t Make(duk_context* pContext, void* pRealm);

    ScriptHeap& m_heap;
    ScriptHeap::Account& m_account;
    duk_uarridx_t m_nSlot; // where the heap's stash keeps the realm's thread
    duk_context* m_pContext = nullptr;
};

} // namespace standin
