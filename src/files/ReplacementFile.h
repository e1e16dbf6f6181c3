// Writing a file so that it is replaced whole or not at all: the text goes to a new temporary
// file beside the target, and only when every write, the flush and the close have succeeded
// does the temporary take the target's place. Until then the previous file stays as it was.
#pragma once

#include <stdio.h>

#include "atl/AtlString.h"

namespace velmora {

class CReplacementFile {
public:
    explicit CReplacementFile(const CString& strTarget);
    CReplacementFile(const CReplacementFile&) = delete;
    CReplacementFile& operator=(const CReplacementFile&) = delete;
    // Without a successful Commit the temporary file is closed and removed.
    ~CReplacementFile();

    // Creates the temporary file, open for writing in text mode; false when the target's
    // folder cannot take it (or the target names no file).
    bool Open();
    // The temporary file's stream; valid between a successful Open and Commit.
    FILE* Stream() const noexcept { return m_pFile; }
    // Flushes and closes the temporary file and moves it over the target; false, with the
    // target untouched, when any of that fails.
    bool Commit();

private:
    CString m_strTarget;
    CString m_strTemporary;
    FILE* m_pFile = nullptr;
};

} // namespace velmora
