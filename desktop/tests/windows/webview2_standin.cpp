// A stand-in for the WebView2 loader and runtime, built as WebView2Loader.dll
// for the tests: it implements the parts of the SDK's interfaces the host
// uses (through their C layout, every other method answering E_NOTIMPL),
// records what the host set up, and lets a test play the runtime's events:
// a resource request, a navigation, a new-window request.
#define CINTERFACE
#include <windows.h>
#include <shlwapi.h>

#include <WebView2.h>

#include <string>
#include <vector>

#include "webview2_standin.h"

namespace {

// Filler for every slot new_vtable does not set, so any method the tests do not model returns
// E_NOTIMPL.
HRESULT STDMETHODCALLTYPE not_implemented() { return E_NOTIMPL; }
// QueryInterface answers every IID with the object itself, which lets one controller object serve
// any controller interface whose C vtable is a leading part of the fourth's.
HRESULT STDMETHODCALLTYPE self_interface(void* self, REFIID, void** out) {
  *out = self;
  return S_OK;
}
// AddRef and Release both report one reference and free nothing, matching objects that are never
// destroyed.
ULONG STDMETHODCALLTYPE one_reference(void*) { return 1; }

// A vtable whose every method answers E_NOTIMPL until set; the stand-in's
// objects live as long as the process.
template <typename Vtbl>
Vtbl* new_vtable() {
  // The table is heap-allocated and never freed, so every object sharing it keeps a valid pointer.
  auto* table = new Vtbl;
  auto** slots = reinterpret_cast<void**>(table);
  // Treats the struct as an array of function pointers, and sizeof(Vtbl)/sizeof(void*) is its slot
  // count: 3 for a table of only the IUnknown methods.
  for (size_t i = 0; i < sizeof(Vtbl) / sizeof(void*); ++i) slots[i] = reinterpret_cast<void*>(&not_implemented);
  // The three IUnknown slots are set after the fill so they replace E_NOTIMPL.
  table->QueryInterface = reinterpret_cast<decltype(table->QueryInterface)>(&self_interface);
  table->AddRef = reinterpret_cast<decltype(table->AddRef)>(&one_reference);
  table->Release = reinterpret_cast<decltype(table->Release)>(&one_reference);
  return table;
}

// The vtable pointer must come first so that a cast to the interface type finds it; Data holds the
// per-object context that the methods read back through data_of.
template <typename Vtbl, typename Data = int>
struct Object {
  const Vtbl* lpVtbl;
  Data data{};
};

template <typename Vtbl, typename Data>
Data& data_of(void* self) {
  // Valid only when self was created as Object<Vtbl, Data> with the same Data type, since the cast
  // assumes that layout.
  return static_cast<Object<Vtbl, Data>*>(self)->data;
}

LPWSTR copy_out(const std::wstring& text) {
  // Uses CoTaskMemAlloc because callers of WebView2 string getters release them with
  // CoTaskMemFree; the +1 leaves room for the terminator, so L"hello" takes 6 wide characters.
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  wcscpy(out, text.c_str());
  return out;
}

// What the host configured and the handlers it registered, held in one process-wide instance that
// the exported standin_* functions read and drive.
struct State {
  std::wstring arguments, user_data, filter, navigated;
  std::vector<std::wstring> scripts;
  RECT bounds{};
  // allow_drop starts TRUE so a test can tell whether the host turned external drops off.
  BOOL visible = FALSE, allow_drop = TRUE;
  COREWEBVIEW2_COLOR background{};
  int focus_moves = 0;
  // Only the latest handler per event is kept, because each add_* call overwrites the pointer.
  ICoreWebView2WebResourceRequestedEventHandler* resources = nullptr;
  ICoreWebView2NavigationStartingEventHandler* navigation = nullptr;
  ICoreWebView2NewWindowRequestedEventHandler* new_window = nullptr;
  ICoreWebView2NavigationCompletedEventHandler* completed = nullptr;
  // view is also passed as the sender to every event handler invoked below.
  ICoreWebView2* view = nullptr;
  ICoreWebView2Controller* controller = nullptr;
  ICoreWebView2Environment* environment = nullptr;
} state;

// Resource requests: a request, its headers and the answer the host put.
struct Response {
  // The stream holds a reference taken in CreateWebResourceResponse.
  IStream* content = nullptr;
  int status = 0;
  std::wstring headers;
};
struct Header {
  std::wstring name, value;
};
// Lives on standin_request's stack for one handler call; every wrapper object made from it holds
// only this pointer.
struct Request {
  std::wstring uri, method;
  std::vector<Header> headers;
  IStream* content = nullptr;
  // Cursor shared by every header iterator made for this request.
  size_t next_header = 0;
  // Set by put_Response; it stays null when the handler gives no answer, which standin_request
  // reports as FALSE.
  Response* response = nullptr;
};
using RequestObject = Object<ICoreWebView2WebResourceRequestVtbl, Request*>;

// The static vtable is built on the first call and shared by all iterators, which walk
// request->headers by next_header.
ICoreWebView2HttpHeadersCollectionIterator* new_header_iterator(Request* request) {
  static auto* vtbl = [] {
    auto* v = new_vtable<ICoreWebView2HttpHeadersCollectionIteratorVtbl>();
    v->GetCurrentHeader = [](ICoreWebView2HttpHeadersCollectionIterator* self, LPWSTR* name, LPWSTR* value) {
      Request* r = data_of<ICoreWebView2HttpHeadersCollectionIteratorVtbl, Request*>(self);
      *name = copy_out(r->headers[r->next_header].name);
      *value = copy_out(r->headers[r->next_header].value);
      return S_OK;
    };
    v->get_HasCurrentHeader = [](ICoreWebView2HttpHeadersCollectionIterator* self, BOOL* more) {
      Request* r = data_of<ICoreWebView2HttpHeadersCollectionIteratorVtbl, Request*>(self);
      *more = r->next_header < r->headers.size();
      return S_OK;
    };
    // Advances first and then reports whether a header remains: with 2 headers, moving from 0 to 1
    // gives TRUE and from 1 to 2 gives FALSE.
    v->MoveNext = [](ICoreWebView2HttpHeadersCollectionIterator* self, BOOL* more) {
      Request* r = data_of<ICoreWebView2HttpHeadersCollectionIteratorVtbl, Request*>(self);
      *more = ++r->next_header < r->headers.size();
      return S_OK;
    };
    return v;
  }();
  // Resets the shared cursor, so making a new iterator also restarts any earlier one.
  request->next_header = 0;
  return reinterpret_cast<ICoreWebView2HttpHeadersCollectionIterator*>(
      new Object<ICoreWebView2HttpHeadersCollectionIteratorVtbl, Request*>{vtbl, request});
}

// Strings are copied out fresh on each getter call, so the host owns and frees each copy.
ICoreWebView2WebResourceRequest* new_request(Request* request) {
  static auto* vtbl = [] {
    auto* v = new_vtable<ICoreWebView2WebResourceRequestVtbl>();
    v->get_Uri = [](ICoreWebView2WebResourceRequest* self, LPWSTR* uri) {
      *uri = copy_out(data_of<ICoreWebView2WebResourceRequestVtbl, Request*>(self)->uri);
      return S_OK;
    };
    v->get_Method = [](ICoreWebView2WebResourceRequest* self, LPWSTR* method) {
      *method = copy_out(data_of<ICoreWebView2WebResourceRequestVtbl, Request*>(self)->method);
      return S_OK;
    };
    // A request without a body yields null; otherwise the stream is handed out with an added
    // reference.
    v->get_Content = [](ICoreWebView2WebResourceRequest* self, IStream** content) {
      *content = data_of<ICoreWebView2WebResourceRequestVtbl, Request*>(self)->content;
      if (*content) (*content)->lpVtbl->AddRef(*content);
      return S_OK;
    };
    v->get_Headers = [](ICoreWebView2WebResourceRequest* self, ICoreWebView2HttpRequestHeaders** headers) {
      // The headers object carries the same Request pointer so that GetIterator reaches its header
      // list.
      static auto* table = [] {
        auto* t = new_vtable<ICoreWebView2HttpRequestHeadersVtbl>();
        t->GetIterator = [](ICoreWebView2HttpRequestHeaders* h, ICoreWebView2HttpHeadersCollectionIterator** it) {
          *it = new_header_iterator(data_of<ICoreWebView2HttpRequestHeadersVtbl, Request*>(h));
          return S_OK;
        };
        return t;
      }();
      *headers = reinterpret_cast<ICoreWebView2HttpRequestHeaders*>(new Object<ICoreWebView2HttpRequestHeadersVtbl, Request*>{
          table, data_of<ICoreWebView2WebResourceRequestVtbl, Request*>(self)});
      return S_OK;
    };
    return v;
  }();
  return reinterpret_cast<ICoreWebView2WebResourceRequest*>(new RequestObject{vtbl, request});
}

// get_Request makes a fresh wrapper on each call, and put_Response records the host's answer on
// the shared Request.
ICoreWebView2WebResourceRequestedEventArgs* new_request_args(Request* request) {
  static auto* vtbl = [] {
    auto* v = new_vtable<ICoreWebView2WebResourceRequestedEventArgsVtbl>();
    v->get_Request = [](ICoreWebView2WebResourceRequestedEventArgs* self, ICoreWebView2WebResourceRequest** out) {
      *out = new_request(data_of<ICoreWebView2WebResourceRequestedEventArgsVtbl, Request*>(self));
      return S_OK;
    };
    v->put_Response = [](ICoreWebView2WebResourceRequestedEventArgs* self, ICoreWebView2WebResourceResponse* response) {
      // Reads the Response pointer straight out of the response object, so only responses made by
      // CreateWebResourceResponse below fit here.
      data_of<ICoreWebView2WebResourceRequestedEventArgsVtbl, Request*>(self)->response =
          data_of<ICoreWebView2WebResourceResponseVtbl, Response*>(response);
      return S_OK;
    };
    return v;
  }();
  return reinterpret_cast<ICoreWebView2WebResourceRequestedEventArgs*>(
      new Object<ICoreWebView2WebResourceRequestedEventArgsVtbl, Request*>{vtbl, request});
}

// Shared by the navigation-starting and new-window arguments; cancel and handled carry the host's
// decision back to the exported callers.
struct Navigation {
  std::wstring uri;
  BOOL cancel = FALSE, handled = FALSE;
};

ICoreWebView2NavigationStartingEventArgs* new_navigation_args(Navigation* navigation) {
  static auto* vtbl = [] {
    auto* v = new_vtable<ICoreWebView2NavigationStartingEventArgsVtbl>();
    v->get_Uri = [](ICoreWebView2NavigationStartingEventArgs* self, LPWSTR* uri) {
      *uri = copy_out(data_of<ICoreWebView2NavigationStartingEventArgsVtbl, Navigation*>(self)->uri);
      return S_OK;
    };
    v->put_Cancel = [](ICoreWebView2NavigationStartingEventArgs* self, BOOL cancel) {
      data_of<ICoreWebView2NavigationStartingEventArgsVtbl, Navigation*>(self)->cancel = cancel;
      return S_OK;
    };
    return v;
  }();
  return reinterpret_cast<ICoreWebView2NavigationStartingEventArgs*>(
      new Object<ICoreWebView2NavigationStartingEventArgsVtbl, Navigation*>{vtbl, navigation});
}

ICoreWebView2NewWindowRequestedEventArgs* new_window_args(Navigation* navigation) {
  static auto* vtbl = [] {
    auto* v = new_vtable<ICoreWebView2NewWindowRequestedEventArgsVtbl>();
    v->get_Uri = [](ICoreWebView2NewWindowRequestedEventArgs* self, LPWSTR* uri) {
      *uri = copy_out(data_of<ICoreWebView2NewWindowRequestedEventArgsVtbl, Navigation*>(self)->uri);
      return S_OK;
    };
    v->put_Handled = [](ICoreWebView2NewWindowRequestedEventArgs* self, BOOL handled) {
      data_of<ICoreWebView2NewWindowRequestedEventArgsVtbl, Navigation*>(self)->handled = handled;
      return S_OK;
    };
    return v;
  }();
  return reinterpret_cast<ICoreWebView2NewWindowRequestedEventArgs*>(
      new Object<ICoreWebView2NewWindowRequestedEventArgsVtbl, Navigation*>{vtbl, navigation});
}

// The page "loads" on the next turn of the message loop, as the runtime's does.
void CALLBACK complete_navigation(HWND, UINT, UINT_PTR timer, DWORD) {
  // A thread timer with no window passes its own id; killing it first makes each Navigate complete
  // once.
  KillTimer(nullptr, timer);
  static auto* vtbl = new_vtable<ICoreWebView2NavigationCompletedEventArgsVtbl>();
  // One argument object is reused for every completion, and any property the host asks of it
  // answers E_NOTIMPL.
  static Object<ICoreWebView2NavigationCompletedEventArgsVtbl> args{vtbl};
  // With no handler registered, the completion is dropped.
  if (state.completed)
    state.completed->lpVtbl->Invoke(state.completed, state.view,
                                    reinterpret_cast<ICoreWebView2NavigationCompletedEventArgs*>(&args));
}

// The view's methods record into state rather than into the object.
ICoreWebView2* new_view() {
  auto* v = new_vtable<ICoreWebView2Vtbl>();
  v->AddScriptToExecuteOnDocumentCreated = [](ICoreWebView2*, LPCWSTR script,
                                              ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) {
    state.scripts.emplace_back(script);
    // The completion handler runs before this call returns, with a fixed id.
    if (done) done->lpVtbl->Invoke(done, S_OK, L"script");
    return S_OK;
  };
  // Keeps only the last filter and ignores the resource context.
  v->AddWebResourceRequestedFilter = [](ICoreWebView2*, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) {
    state.filter = uri;
    return S_OK;
  };
  v->add_WebResourceRequested = [](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventHandler* handler,
                                   EventRegistrationToken*) {
    // A reference is taken on the host's handler, and the registration token is left unset.
    handler->lpVtbl->AddRef(handler);
    state.resources = handler;
    return S_OK;
  };
  v->add_NavigationStarting = [](ICoreWebView2*, ICoreWebView2NavigationStartingEventHandler* handler,
                                 EventRegistrationToken*) {
    handler->lpVtbl->AddRef(handler);
    state.navigation = handler;
    return S_OK;
  };
  v->add_NewWindowRequested = [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventHandler* handler,
                                 EventRegistrationToken*) {
    handler->lpVtbl->AddRef(handler);
    state.new_window = handler;
    return S_OK;
  };
  v->add_NavigationCompleted = [](ICoreWebView2*, ICoreWebView2NavigationCompletedEventHandler* handler,
                                  EventRegistrationToken*) {
    handler->lpVtbl->AddRef(handler);
    state.completed = handler;
    return S_OK;
  };
  v->Navigate = [](ICoreWebView2*, LPCWSTR uri) {
    // Runs the host's NavigationStarting handler first; a cancelled navigation leaves navigated
    // unchanged and never completes.
    if (standin_navigate(uri)) return S_OK;
    state.navigated = uri;
    // Completion waits on a 10 ms thread timer, so NavigationCompleted arrives only once the
    // host's message loop runs.
    SetTimer(nullptr, 0, 10, complete_navigation);
    return S_OK;
  };
  v->get_Source = [](ICoreWebView2*, LPWSTR* uri) {
    *uri = copy_out(state.navigated);
    return S_OK;
  };
  return reinterpret_cast<ICoreWebView2*>(new Object<ICoreWebView2Vtbl>{v});
}

// One object serves every controller interface up to the fourth.
ICoreWebView2Controller* new_controller() {
  // Built from the fourth controller's vtable so that put_DefaultBackgroundColor and
  // put_AllowExternalDrop have slots.
  auto* v = new_vtable<ICoreWebView2Controller4Vtbl>();
  v->get_CoreWebView2 = [](ICoreWebView2Controller4*, ICoreWebView2** view) {
    *view = state.view;
    return S_OK;
  };
  v->put_Bounds = [](ICoreWebView2Controller4*, RECT bounds) {
    state.bounds = bounds;
    return S_OK;
  };
  v->put_IsVisible = [](ICoreWebView2Controller4*, BOOL visible) {
    state.visible = visible;
    return S_OK;
  };
  v->MoveFocus = [](ICoreWebView2Controller4*, COREWEBVIEW2_MOVE_FOCUS_REASON) {
    ++state.focus_moves;
    return S_OK;
  };
  // Close does nothing, so state keeps the last view settings.
  v->Close = [](ICoreWebView2Controller4*) { return S_OK; };
  v->put_DefaultBackgroundColor = [](ICoreWebView2Controller4*, COREWEBVIEW2_COLOR colour) {
    state.background = colour;
    return S_OK;
  };
  v->put_AllowExternalDrop = [](ICoreWebView2Controller4*, BOOL allow) {
    state.allow_drop = allow;
    return S_OK;
  };
  return reinterpret_cast<ICoreWebView2Controller*>(new Object<ICoreWebView2Controller4Vtbl>{v});
}

ICoreWebView2Environment* new_environment() {
  auto* v = new_vtable<ICoreWebView2EnvironmentVtbl>();
  // Each call replaces view and controller, then completes synchronously and returns the handler's
  // own HRESULT.
  v->CreateCoreWebView2Controller = [](ICoreWebView2Environment*, HWND,
                                       ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) {
    state.view = new_view();
    state.controller = new_controller();
    return done->lpVtbl->Invoke(done, S_OK, state.controller);
  };
  v->CreateWebResourceResponse = [](ICoreWebView2Environment*, IStream* content, int status, LPCWSTR,
                                    LPCWSTR headers, ICoreWebView2WebResourceResponse** out) {
    // The Response keeps the reference taken on content; the reason phrase is dropped.
    static auto* table = new_vtable<ICoreWebView2WebResourceResponseVtbl>();
    if (content) content->lpVtbl->AddRef(content);
    *out = reinterpret_cast<ICoreWebView2WebResourceResponse*>(
        new Object<ICoreWebView2WebResourceResponseVtbl, Response*>{table, new Response{content, status, headers}});
    return S_OK;
  };
  return reinterpret_cast<ICoreWebView2Environment*>(new Object<ICoreWebView2EnvironmentVtbl>{v});
}

// Takes ownership of a CoTaskMem string: copies it, frees it and turns null into an empty string.
std::wstring taken(LPWSTR text) {
  std::wstring out = text ? text : L"";
  CoTaskMemFree(text);
  return out;
}

}  // namespace

extern "C" {

// Records the browser arguments and user-data folder, then completes synchronously with a new
// environment; the browser folder argument is ignored.
__declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR, PCWSTR user_data, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  LPWSTR arguments = nullptr;
  // With no options, arguments stays null and taken makes it empty.
  if (options) options->lpVtbl->get_AdditionalBrowserArguments(options, &arguments);
  state.arguments = taken(arguments);
  state.user_data = user_data ? user_data : L"";
  state.environment = new_environment();
  return done->lpVtbl->Invoke(done, S_OK, state.environment);
}

// The pointers point into state and stay valid until that string next changes.
__declspec(dllexport) const wchar_t* standin_text(StandinText what) {
  switch (what) {
    case StandinText::arguments: return state.arguments.c_str();
    case StandinText::user_data: return state.user_data.c_str();
    case StandinText::filter: return state.filter.c_str();
    case StandinText::navigated: return state.navigated.c_str();
  }
  return L"";
}

__declspec(dllexport) const wchar_t* standin_script(int index) {
  // An index outside the recorded scripts gives null: index 1 when one script was added.
  return index >= 0 && index < static_cast<int>(state.scripts.size()) ? state.scripts[index].c_str() : nullptr;
}

__declspec(dllexport) StandinView standin_view() {
  return {state.bounds, state.visible, state.allow_drop, state.background.A, state.background.R, state.background.G,
          state.background.B, state.focus_moves};
}

// Plays one resource request through the host's registered handler and copies its answer out; the
// host must already have registered that handler.
__declspec(dllexport) BOOL standin_request(const wchar_t* uri, const wchar_t* method, const wchar_t* const* headers,
                                           const BYTE* body, UINT size, StandinAnswer* answer) {
  Request request{uri, method};
  // headers holds name and value pointers, two per step, ending at a null name, so {Origin, x,
  // null} adds one header.
  for (; headers && *headers; headers += 2) request.headers.push_back({headers[0], headers[1]});
  // A null body gives no content stream.
  request.content = body ? SHCreateMemStream(body, size) : nullptr;
  state.resources->lpVtbl->Invoke(state.resources, state.view, new_request_args(&request));
  // The request's own reference is dropped once the handler has run; a reference the host took
  // through get_Content stays valid.
  if (request.content) request.content->lpVtbl->Release(request.content);
  if (!request.response) return FALSE;
  answer->status = request.response->status;
  // Copies at most 1023 characters, leaving the final element as the caller set it.
  wcsncpy(answer->headers, request.response->headers.c_str(), std::size(answer->headers) - 1);
  IStream* content = request.response->content;
  STATSTG stat{};
  // Stat gives the stream's size, and STATFLAG_NONAME skips the name allocation.
  content->lpVtbl->Stat(content, &stat, STATFLAG_NONAME);
  answer->size = static_cast<UINT>(stat.cbSize.QuadPart);
  // The caller frees body with CoTaskMemFree; the buffer is one byte larger than size.
  answer->body = static_cast<BYTE*>(CoTaskMemAlloc(answer->size + 1));
  const LARGE_INTEGER start{};
  // Seeks to the start so Read copies the whole stream, whatever position the host's writes left.
  content->lpVtbl->Seek(content, start, STREAM_SEEK_SET, nullptr);
  ULONG read = 0;
  content->lpVtbl->Read(content, answer->body, answer->size, &read);
  return TRUE;
}

__declspec(dllexport) BOOL standin_navigate(const wchar_t* uri) {
  // The args object keeps only a pointer to this frame's Navigation, read during the synchronous
  // Invoke.
  Navigation navigation{uri};
  state.navigation->lpVtbl->Invoke(state.navigation, state.view, new_navigation_args(&navigation));
  // TRUE when the host's handler called put_Cancel(TRUE).
  return navigation.cancel;
}

__declspec(dllexport) BOOL standin_new_window(const wchar_t* uri) {
  Navigation navigation{uri};
  state.new_window->lpVtbl->Invoke(state.new_window, state.view, new_window_args(&navigation));
  // TRUE when the host marked the new window handled.
  return navigation.handled;
}

}  // extern "C"
