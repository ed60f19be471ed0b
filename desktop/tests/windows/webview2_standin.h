#pragma once
// What the test stand-in for WebView2 (webview2_standin.cpp) lets a test
// read and play, through functions the stand-in library exports.
#include <windows.h>

enum class StandinText { arguments, user_data, filter, navigated };

struct StandinView {
  RECT bounds;
  BOOL visible, allow_drop;
  BYTE a, r, g, b;  // background colour
  int focus_moves;
};

struct StandinAnswer {
  int status;
  wchar_t headers[1024];  // "Name: value" lines as the host gave them
  BYTE* body;             // CoTaskMemFree when done
  UINT size;
};

extern "C" {
// Whether the host cancelled the navigation / handled (refused) the new window.
BOOL standin_navigate(const wchar_t* uri);
BOOL standin_new_window(const wchar_t* uri);
}

using StandinTextFn = const wchar_t* (*)(StandinText);
using StandinScriptFn = const wchar_t* (*)(int);
using StandinViewFn = StandinView (*)();
// `headers` alternate names and values and end with a null.
using StandinRequestFn = BOOL (*)(const wchar_t* uri, const wchar_t* method, const wchar_t* const* headers,
                                  const BYTE* body, UINT size, StandinAnswer* answer);
using StandinNavigateFn = BOOL (*)(const wchar_t* uri);
