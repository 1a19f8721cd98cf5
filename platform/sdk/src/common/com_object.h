// The one implementation of IUnknown behind every object of the platform layer: a
// reference count, QueryInterface over the interfaces the object lists, a live-object
// count, and journal entries for its creation and each release ("Create": text
// "type=<interface>"; "Release": result and value = the references left, and
// " by=<interface>" when a dying object of that interface releases what it holds).
#pragma once

#include <unknwn.h>

#include <atomic>

#include "common/seam.h"

namespace platform {

// Interface is the most derived interface the object implements; the object answers
// QueryInterface for each IID in `Iids` (IUnknown is always answered).
//
//   class Brush final : public ComObject<ID2D1SolidColorBrush> {
//       ...
//       bool HasInterface(REFIID iid) const override {
//           return iid == IID_ID2D1SolidColorBrush || iid == IID_ID2D1Brush || iid ==
//           IID_ID2D1Resource;
//       }
//   };
// The interface of the object whose destruction runs on this thread, if any.
inline thread_local const char* t_dyingObject = nullptr;

template <class Interface> class ComObject : public Interface {
public:
    explicit ComObject(const char* interfaceName) : m_live(interfaceName) {
        seam::Entry("Create", this).Note("type=").Note(interfaceName);
    }
    virtual ~ComObject() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || HasInterface(riid)) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --m_refs;
        // Recorded before the object goes, so that what its destruction releases follows.
        seam::Entry("Release", this)
            .Result(long(left))
            .Value(left)
            .Note("type=")
            .Note(m_live.name())
            .Note(t_dyingObject ? " by=" : nullptr)
            .Note(t_dyingObject);
        if (left == 0) {
            const char* outer = t_dyingObject;
            t_dyingObject = m_live.name();
            delete this;
            t_dyingObject = outer;
        }
        return left;
    }

    const char* InterfaceName() const { return m_live.name(); }

protected:
    virtual bool HasInterface(REFIID iid) const = 0;

private:
    std::atomic<ULONG> m_refs{1};
    seam::LiveObject m_live;
};

// What a method that this layer does not implement reports: E_NOTIMPL, with its output
// pointer (when given) set to null, as COM requires of a failing call.
template <class T> HRESULT NotImplemented(T** out) {
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

} // namespace platform
