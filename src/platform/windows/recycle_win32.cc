#include "recycle_win32.h"

#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>

#include <string>

#include "recycle_outcome.h"
#include "wide_win32.h"

namespace hardclone {

namespace {

std::uint32_t Bits(HRESULT result) { return static_cast<std::uint32_t>(result); }

// Hears the one item's deletion: refuses it unless the shell means the bin,
// and notes how it ended. Lives on the caller's stack, for one operation.
class DeletionSink : public IFileOperationProgressSink {
 public:
  explicit DeletionSink(RecycleReport& report) : report_(report) {}
  virtual ~DeletionSink() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IFileOperationProgressSink)) {
      *out = static_cast<IFileOperationProgressSink*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }

  // Without TSF_DELETE_RECYCLE_IF_POSSIBLE the shell would delete for good
  // (the item is too big for the bin, or the bin is set to delete at
  // once): an error here cancels the deletion before anything goes.
  HRESULT STDMETHODCALLTYPE PreDeleteItem(DWORD flags, IShellItem*) override {
    report_.announced = true;
    report_.binOffered = (flags & TSF_DELETE_RECYCLE_IF_POSSIBLE) != 0;
    return report_.binOffered ? S_OK : HRESULT_FROM_WIN32(ERROR_CANCELLED);
  }
  // The new item is the one in the bin; none when it was deleted for good.
  HRESULT STDMETHODCALLTYPE PostDeleteItem(DWORD, IShellItem*, HRESULT result,
                                           IShellItem* recycled) override {
    report_.finished = true;
    report_.result = Bits(result);
    report_.recycled = recycled != nullptr;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE StartOperations() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE FinishOperations(HRESULT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PreRenameItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostRenameItem(DWORD, IShellItem*, LPCWSTR, HRESULT,
                                           IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT,
                                         IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT,
                                         IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreNewItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostNewItem(DWORD, IShellItem*, LPCWSTR, LPCWSTR, DWORD, HRESULT,
                                        IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE UpdateProgress(UINT, UINT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResetTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PauseTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResumeTimer() override { return S_OK; }

 private:
  RecycleReport& report_;
  ULONG references_ = 1;
};

// Owns one COM interface. Move-only.
template <typename Interface>
class Owned {
 public:
  Owned() = default;
  ~Owned() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Interface* Get() const { return pointer_; }
  void** Out() { return reinterpret_cast<void**>(&pointer_); }

 private:
  Interface* pointer_ = nullptr;
};

// The shell's file operation wants a single-threaded apartment, here on
// whichever worker asks; one that another mode holds already is refused.
class Apartment {
 public:
  Apartment()
      : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~Apartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
  HRESULT Result() const { return result_; }

 private:
  HRESULT result_;
};

// The path the shell's item stands for is the one asked for.
bool IsItemOf(IShellItem* item, const std::wstring& path) {
  wchar_t* name = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) || name == nullptr) return false;
  const bool same = CompareStringOrdinal(name, -1, path.c_str(), -1, TRUE) == CSTR_EQUAL;
  CoTaskMemFree(name);
  return same;
}

// The set-up, each step's failure noted as the first.
void Perform(const std::wstring& path, RecycleReport& report) {
  DeletionSink sink(report);  // first made, last gone: the operation may hold it to its end
  Owned<IFileOperation> operation;
  HRESULT result = CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_IFileOperation,
                                    operation.Out());
  if (SUCCEEDED(result)) {
    result =
        operation.Get()->SetOperationFlags(FOF_NO_UI | FOFX_RECYCLEONDELETE | FOFX_EARLYFAILURE);
  }
  Owned<IShellItem> item;
  if (SUCCEEDED(result)) {
    result = SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem, item.Out());
  }
  if (SUCCEEDED(result) && !IsItemOf(item.Get(), path)) {
    report.otherItem = true;
    return;
  }
  if (SUCCEEDED(result)) result = operation.Get()->DeleteItem(item.Get(), &sink);
  if (FAILED(result)) {
    report.setup = Bits(result);
    return;
  }
  report.perform = Bits(operation.Get()->PerformOperations());
}

}  // namespace

Error RecycleItem(const Text& path) {
  RecycleReport report;
  const std::wstring wide = Wide(path);
  {
    Apartment apartment;
    if (FAILED(apartment.Result())) {
      report.setup = Bits(apartment.Result());
    } else {
      Perform(wide, report);
    }
  }
  report.gone = GetFileAttributesW(WidePath(path).c_str()) == INVALID_FILE_ATTRIBUTES;
  return RecycleOutcome(report);
}

}  // namespace hardclone
