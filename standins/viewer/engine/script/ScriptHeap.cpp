#include "ScriptHeap.h"

#include <windows.h>

#include <cstdlib>
#include <utility>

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

// Each block starts with its account and size, so that a free gives back to the realm that
// drew it, whichever realm runs then; the header keeps the allocator's alignment.
struct ScriptHeap::Block {
    Account* pAccount;
    size_t nBytes;
};

namespace {

// The realm's threads, kept alive in the heap's stash under the realm's slot.
constexpr const char kRealmsKey[] = DUK_HIDDEN_SYMBOL("realms");

} // namespace

ScriptHeap::ScriptHeap(ScriptBudget& shared) : m_shared(shared) {
    m_own.nMax = ~size_t{0};
    m_pContext = duk_create_heap(Alloc, Realloc, Free, this, velmora_duktape_fatal);
}

ScriptHeap::~ScriptHeap() {
    // Before the accounts: finalizers drop the nodes their objects named into the tables.
    if (m_pContext)
        duk_destroy_heap(m_pContext);
}

bool ScriptHeap::Take(Account& account, size_t nBytes) {
    if (nBytes > account.nMax - account.nUsed) {
        account.bRefused = true;
        return false;
    }
    if (nBytes > m_shared.nMax - m_shared.nUsed) {
        account.bSharedRefused = true;
        return false;
    }
    account.nUsed += nBytes;
    m_shared.nUsed += nBytes;
    return true;
}

void ScriptHeap::Give(Account& account, size_t nBytes) {
    account.nUsed -= nBytes;
    m_shared.nUsed -= nBytes;
}

bool ScriptHeap::DeadlinePassed(void* pUdata) {
    // Only calls run under a deadline; making the heap or a realm and finalizing objects do
    // not, nor does a heap of Duktape's own allocator (no udata), which runs only the engine's
    // code.
    Account* pAccount = pUdata ? static_cast<ScriptHeap*>(pUdata)->m_pRunning : nullptr;
    if (!pAccount || pAccount->nDepth == 0)
        return false;
    if (!pAccount->bTimedOut && std::chrono::steady_clock::now() > pAccount->deadline)
        pAccount->bTimedOut = true;
    return pAccount->bTimedOut;
}

void* ScriptHeap::Alloc(void* pUdata, duk_size_t nBytes) {
    static_assert(sizeof(Block) == 16);
    ScriptHeap& heap = *static_cast<ScriptHeap*>(pUdata);
    Account& account = heap.m_pRunning ? *heap.m_pRunning : heap.m_own;
    if (!heap.Take(account, nBytes))
        return nullptr;
    auto* pBlock = static_cast<Block*>(std::malloc(sizeof(Block) + nBytes));
    if (!pBlock) {
        heap.Give(account, nBytes);
        return nullptr;
    }
    *pBlock = Block{&account, nBytes};
    return pBlock + 1;
}

void* ScriptHeap::Realloc(void* pUdata, void* p, duk_size_t nBytes) {
    if (!p)
        return Alloc(pUdata, nBytes);
    if (nBytes == 0) {
        Free(pUdata, p);
        return nullptr;
    }
    // A block stays charged to the realm that drew it.
    ScriptHeap& heap = *static_cast<ScriptHeap*>(pUdata);
    Block* pBlock = static_cast<Block*>(p) - 1;
    Account& account = *pBlock->pAccount;
    const size_t nOld = pBlock->nBytes;
    if (nBytes > nOld && !heap.Take(account, nBytes - nOld))
        return nullptr;
    auto* pNew = static_cast<Block*>(std::realloc(pBlock, sizeof(Block) + nBytes));
    if (!pNew) {
        if (nBytes > nOld)
            heap.Give(account, nBytes - nOld);
        return nullptr;
    }
    pNew->nBytes = nBytes;
    if (nBytes < nOld)
        heap.Give(account, nOld - nBytes);
    return pNew + 1;
}

void ScriptHeap::Free(void* pUdata, void* p) {
    if (!p)
        return;
    Block* pBlock = static_cast<Block*>(p) - 1;
    static_cast<ScriptHeap*>(pUdata)->Give(*pBlock->pAccount, pBlock->nBytes);
    std::free(pBlock);
}

ScriptRealm::ScriptRealm(ScriptHeap& heap, size_t nMaxBytes, void* pOwner)
    : m_heap(heap), m_account(heap.m_accounts.emplace_back()),
      m_nSlot(static_cast<duk_uarridx_t>(heap.m_accounts.size() - 1)) {
    m_account.nMax = nMaxBytes;
    m_account.pOwner = pOwner;
    if (!m_heap.m_pContext)
        return;
    // What making the realm allocates is the realm's.
    ScriptHeap::Account* pOuter = std::exchange(m_heap.m_pRunning, &m_account);
    if (duk_safe_call(m_heap.m_pContext, Make, this, 0, 1) != DUK_EXEC_SUCCESS)
        m_pContext = nullptr;
    duk_pop(m_heap.m_pContext);
    m_heap.m_pRunning = pOuter;
}

ScriptRealm::~ScriptRealm() {
    m_account.objects.ReleaseAll();
    if (!m_pContext)
        return;
    duk_context* pContext = m_heap.m_pContext;
    duk_push_heap_stash(pContext);
    if (duk_get_prop_string(pContext, -1, kRealmsKey))
        duk_del_prop_index(pContext, -1, m_nSlot);
    duk_pop_2(pContext);
}

duk_ret_t ScriptRealm::Make(duk_context* pContext, void* pRealm) {
    ScriptRealm& realm = *static_cast<ScriptRealm*>(pRealm);
    duk_push_heap_stash(pContext);
    if (!duk_get_prop_string(pContext, -1, kRealmsKey)) {
        duk_pop(pContext);
        duk_push_object(pContext);
        duk_dup_top(pContext);
        duk_put_prop_string(pContext, -3, kRealmsKey);
    }
    duk_push_thread_new_globalenv(pContext);
    duk_context* pRealmContext = duk_get_context(pContext, -1);
    // Duktape's own object is not for scripts: its finalizers would run code of a script after
    // the script has gone, under the time limit of another.
    duk_push_global_object(pRealmContext);
    duk_del_prop_string(pRealmContext, -1, "Duktape");
    duk_pop(pRealmContext);
    duk_put_prop_index(pContext, -2, realm.m_nSlot);
    realm.m_pContext = pRealmContext;
    return 0;
}

void* ScriptRealm::Owner(duk_context* pContext) {
    duk_memory_functions functions{};
    duk_get_memory_functions(pContext, &functions);
    const ScriptHeap::Account* pAccount = static_cast<ScriptHeap*>(functions.udata)->m_pRunning;
    return pAccount ? pAccount->pOwner : nullptr;
}

duk_int_t ScriptRealm::Run(duk_safe_call_function fn, void* pArg,
                           std::chrono::milliseconds timeLimit) {
    if (m_account.nDepth++ == 0) {
        m_account.deadline = std::chrono::steady_clock::now() + timeLimit;
        m_account.bTimedOut = false;
        m_account.bRefused = false;
        m_account.bSharedRefused = false;
    }
    struct Running {
        ScriptHeap& heap;
        ScriptHeap::Account& account;
        ScriptHeap::Account* pOuter = std::exchange(heap.m_pRunning, &account);
        ~Running() {
            heap.m_pRunning = pOuter;
            --account.nDepth;
        }
    } running{m_heap, m_account};
    return duk_safe_call(m_pContext, fn, pArg, 0, 1);
}

} // namespace standin
