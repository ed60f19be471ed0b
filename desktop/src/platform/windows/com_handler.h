#pragma once
// COM completion and event handlers made from lambdas: each WebView2 handler
// interface has one Invoke method, whose parameters the handler takes from
// the interface itself.
#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <tuple>
#include <utility>

namespace lumora {

template <typename Method>
struct InvokeParameters;
template <typename Interface, typename... Args>
struct InvokeParameters<HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> {
  using type = std::tuple<Args...>;
};

template <typename Interface, typename Fn,
          typename Params = typename InvokeParameters<decltype(&Interface::Invoke)>::type>
class ComHandler;

// IUnknown for one interface: created with one reference, deleted at the last release.
template <typename Interface>
class ComObject : public Interface {
 public:
  explicit ComObject(const IID& iid) : iid_(iid) {}
  virtual ~ComObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  const IID& iid_;
  std::atomic<ULONG> refs_{1};
};

template <typename Interface, typename Fn, typename... Args>
class ComHandler<Interface, Fn, std::tuple<Args...>> final : public ComObject<Interface> {
 public:
  ComHandler(const IID& iid, Fn fn) : ComObject<Interface>(iid), fn_(std::move(fn)) {}

  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_(args...); }

 private:
  Fn fn_;
};

// A new handler holding one reference, which the caller hands over or releases.
template <typename Interface, typename Fn>
Interface* make_handler(const IID& iid, Fn fn) {
  return new ComHandler<Interface, Fn>(iid, std::move(fn));
}

// Owns one COM reference.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(T* adopted) : p_(adopted) {}
  ComRef(const ComRef& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  ComRef& operator=(ComRef other) {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComRef() {
    if (p_) p_->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out-parameters: releases what is held and answers the slot.
  T** put() {
    *this = ComRef();
    return &p_;
  }

 private:
  T* p_ = nullptr;
};

// The interface `iid` of `from`, empty when it has none.
template <typename T, typename U>
ComRef<T> query(U* from, const IID& iid) {
  ComRef<T> out;
  if (from) from->QueryInterface(iid, reinterpret_cast<void**>(out.put()));
  return out;
}

}  // namespace lumora
