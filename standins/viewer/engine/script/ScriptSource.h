// Where a Script node's code comes from: the first of its urls that gives ECMAScript. Inline
// code ("javascript:" or "vrmlscript:" followed by the source) and .js files on this machine,
// relative to the world's file, under the rules every file a scene reads follows. Java classes
// and urls naming other hosts are refused: the viewer opens no connection for a script.
#pragma once

#include <string>
#include <vector>

namespace standin {

struct ScriptCode {
    std::string source;  // UTF-8; empty when no url gave code
    std::string name;    // the file the code came from, or "inline"
    std::string refused; // why each url was passed over, when none gave code
};

ScriptCode FindScriptCode(const std::vector<std::wstring>& urls, const std::wstring& baseFolder);

// Text the script engine takes (UTF-8 in which each UTF-16 unit is encoded alone) from UTF-16,
// and back.
std::string ScriptText(const std::wstring& text);
std::wstring WideScriptText(const char* pText, size_t nBytes);

} // namespace standin
