// Which local file a VRML url names. Only local files are read: http and other schemes are
// left alone (the viewer opens no network connection of its own).
#pragma once

#include <string>

namespace standin {

// The path for url: "file:" URLs and plain paths, relative ones taken from baseFolder (which
// ends with a separator, or is empty for the current folder); empty for other schemes and
// empty urls. Percent escapes in file URLs are decoded.
std::wstring LocalPathOfUrl(const std::wstring& url, const std::wstring& baseFolder);

// The folder part of a path, with its trailing separator; empty when it has none.
std::wstring FolderOf(const std::wstring& path);

} // namespace standin
