// The demo's log: each line goes to the console and to demo-log.txt beside the executable.
#pragma once

void DemoLogOpen(const wchar_t* pszPath);
void DemoLog(const wchar_t* pszFormat, ...);
// A line that reports a failure: on the error output instead of the standard one.
void DemoLogError(const wchar_t* pszFormat, ...);
