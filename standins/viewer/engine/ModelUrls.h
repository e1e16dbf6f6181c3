// Which local file a VRML url names: the one rule for every url the viewer reads (Inline,
// ImageTexture). Only local files are read: http and other schemes, file URLs naming another
// host, UNC paths and device names are left alone (the viewer opens no network connection of
// its own and waits on no device).
#pragma once

#include <string>

namespace standin {

// The path for url: "file:" URLs and plain paths, relative ones taken from baseFolder (which
// ends with a separator, or is empty for the current folder); empty for other schemes, empty
// urls and paths IsLocalFilePath refuses. Percent escapes in file URLs are decoded.
std::wstring LocalPathOfUrl(const std::wstring& url, const std::wstring& baseFolder);

// The folder part of a path, with its trailing separator; empty when it has none.
std::wstring FolderOf(const std::wstring& path);

} // namespace standin
