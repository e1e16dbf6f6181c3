// The files the viewer reads for a scene (Inline models, texture images): regular files on this
// machine only. A model must not make the viewer wait on a device (COM1 blocks for a minute),
// a pipe another program holds, or a connection to whatever host a UNC path names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace standin {

// False for paths the viewer never opens: UNC paths (\\server\share, //server/share, in either
// slash), device namespace paths (\\.\, \\?\), and paths with a component that names a
// reserved device: CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1 to COM9, LPT1 to LPT9 (also with
// the superscript digits 1, 2 and 3), in any case, with an extension or trailing dots and
// spaces.
bool IsLocalFilePath(const std::wstring& path);

// The absolute form of path with "." and ".." resolved and separators made one kind, upper
// case: two spellings of one file give one key. Empty when the system cannot resolve it.
std::wstring CanonicalPath(const std::wstring& path);

enum class FileRead {
    Ok,
    Refused,  // not a local path, or not a regular file (a device, a pipe, a folder)
    Missing,  // cannot be opened
    TooLarge, // holds more than the limit
    Failed,   // a read failed
};

// The whole file at path, when it passes IsLocalFilePath and, once opened, is a regular disk
// file of at most nMaxBytes; bytes is empty on failure.
FileRead ReadLocalFile(const std::wstring& path, size_t nMaxBytes, std::string& bytes);

// The first nBytes of the file at path (all of a shorter one), under the same rules, and the
// whole file's size: what a header tells without reading the rest.
FileRead ReadLocalFileStart(const std::wstring& path, size_t nBytes, std::string& bytes,
                            uint64_t& nFileSize);

} // namespace standin
