// Shared handles: a counted handle to one object or to one element of an array that its control block owns,
// and a handle with a lock of its own for objects that several threads reach.
//
// The count is atomic (handles cross threads: a thread takes its runnable's reference on the new thread, and
// the registry releases thread objects on the main thread); increments are relaxed, decrements
// acquire-release.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "minigame/framework/exception.h"
#include "minigame/framework/lock.h"
#include "platform/system/thread.h"

// Count changes: while the process has a single thread no other thread can see the count, and plain reads and
// writes do (as the standard library's shared_ptr does).
inline void AddReference(std::atomic<int>& count) {
    if (plat::ProcessIsSingleThreaded())
        count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    else
        count.fetch_add(1, std::memory_order_relaxed);
}
// True when the reference dropped was the last.
inline bool DropReference(std::atomic<int>& count) {
    if (plat::ProcessIsSingleThreaded()) {
        const int n = count.load(std::memory_order_relaxed);
        count.store(n - 1, std::memory_order_relaxed);
        return n == 1;
    }
    return count.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

// The control block shared by every handle that reaches one owned object or array.
class CRefCountBase {
  public:
    explicit CRefCountBase(void* object) : object_(object) {}
    // Destroys the owned object or array.
    virtual void Dispose() = 0;
    virtual ~CRefCountBase() = default;
    CRefCountBase(const CRefCountBase&) = delete;
    CRefCountBase& operator=(const CRefCountBase&) = delete;

    std::atomic<int> refcount{1};
    bool owns = true;
    int elementSize = 0;
    int count = 1;

    void* Object() const { return object_; }

  protected:
    void* object_;
};

// A single object, destroyed through its own (virtual) destructor; a null object is skipped.
template <class T> class CSingleRefCount : public CRefCountBase {
  public:
    explicit CSingleRefCount(T* object) : CRefCountBase(object) {}
    void Dispose() override {
        T* p = static_cast<T*>(object_);
        object_ = nullptr;
        delete p;
    }
};

// An array made by the array form of new: every element is destroyed, then the storage.
template <class T> class CArrayRefCount : public CRefCountBase {
  public:
    explicit CArrayRefCount(T* object) : CRefCountBase(object) {}
    void Dispose() override {
        T* p = static_cast<T*>(object_);
        object_ = nullptr;
        delete[] p;
    }
};

template <class T> class CSharedHandle {
  public:
    using element_type = T;

    CSharedHandle() = default;
    // Takes a new object: a counted single handle, or an empty one for a null object.
    explicit CSharedHandle(T* object, bool owns = true) {
        if (object) Adopt(object, owns, 1, false, nullptr);
    }
    CSharedHandle(const CSharedHandle& other) { CopyFrom(other); }
    // A handle of a base class sharing the block of a single object of a derived class.
    template <class U>
    CSharedHandle(const CSharedHandle<U>& other) : base_(other.base_), index_(other.index_) {
        control_ = other.control_;
        if (control_) AddReference(control_->refcount);
    }
    CSharedHandle& operator=(const CSharedHandle& other) { return Assign(other); }
    ~CSharedHandle() { Release(); }

    // The element, null for an empty handle; base itself without a control block.
    T* Get() const { return At(0); }
    T* At(int n) const {
        if (!base_) return nullptr;
        if (!control_) return base_;
        return Offset(static_cast<ptrdiff_t>(index_) + n);
    }
    // The element; raises CNullPointerException for an empty handle and CIndexOutOfBoundsException for an
    // uncounted one or an index not below the count.
    T* GetOrThrow() const {
        if (!base_) throw CNullPointerException();
        if (!control_ || static_cast<unsigned>(index_) >= static_cast<unsigned>(control_->count))
            throw CIndexOutOfBoundsException();
        return Offset(index_);
    }

    void CopyFrom(const CSharedHandle& other) {
        base_ = other.base_;
        index_ = other.index_;
        control_ = other.control_;
        if (control_) AddReference(control_->refcount);
    }
    CSharedHandle& Assign(const CSharedHandle& other) {
        if (&other == this) return *this;
        // The new reference is taken first, so a handle reached through the one released stays valid.
        if (other.control_) AddReference(other.control_->refcount);
        T* base = other.base_;
        int index = other.index_;
        CRefCountBase* control = other.control_;
        Release();
        base_ = base;
        index_ = index;
        control_ = control;
        return *this;
    }
    // Drops this handle's reference; the last one destroys an owned object and frees the block. An uncounted
    // handle is left as it is.
    void Release() {
        CRefCountBase* control = control_;
        if (!control) return;
        control_ = nullptr;
        base_ = nullptr;
        if (!DropReference(control->refcount)) return;
        struct BlockFree {
            CRefCountBase* block;
            ~BlockFree() { delete block; }
        } freeBlock{control};
        if (control->owns) control->Dispose();
    }

    // Takes an object into this handle: count 0 gives an uncounted handle; otherwise the supplied block
    // (which keeps the object it names) or a new block of the single or array kind.
    void Adopt(T* object, bool owns, int count, bool isArray, CRefCountBase* block) {
        Release();
        index_ = 0;
        base_ = object;
        if (count == 0) return;
        if (!block) {
            if (isArray)
                block = new CArrayRefCount<T>(object);
            else
                block = new CSingleRefCount<T>(object);
        }
        block->refcount.store(1, std::memory_order_relaxed);
        block->owns = owns;
        block->elementSize = static_cast<int>(sizeof(T));
        block->count = count;
        control_ = block;
    }
    // Adopt of one object with the check that a supplied block goes with ownership: a block without it raises
    // CSyntaxException.
    void AdoptChecked(T* object, bool owns, CRefCountBase* block) {
        if (block && !owns) throw CSyntaxException("所有権が無いのに解体オブジェクトが指定されている");
        Adopt(object, owns, 1, false, block);
    }
    // Release, then a non-null object is adopted as owned, single, with the supplied block (may be null).
    void Reset(T* object = nullptr, CRefCountBase* block = nullptr) {
        Release();
        if (object) Adopt(object, true, 1, false, block);
    }

    // The adopting members of the game's element types: one adopt under each name.
    void AdoptEnemy(T* object, bool owns = true) { Adopt(object, owns, 1, false, nullptr); }
    void AdoptSceneObject(T* object, bool owns = true) { Adopt(object, owns, 1, false, nullptr); }
    void AdoptBgObject(T* object, bool owns = true) { Adopt(object, owns, 1, false, nullptr); }
    void AdoptItem(T* object, bool owns = true) { Adopt(object, owns, 1, false, nullptr); }
    void AdoptSceneTask(T* object, bool owns = true) { Adopt(object, owns, 1, false, nullptr); }
    void AdoptTexture(T* object, bool owns = true, CRefCountBase* block = nullptr) {
        AdoptChecked(object, owns, block);
    }

    // The sound layer's adopting members, each with a release-then-adopt companion as Reset has.
    void AdoptSoundBuffer(T* object, bool owns = true) { Adopt(object, owns, 1, false, nullptr); }
    void AdoptDirectSoundBuffer(T* object, bool owns = true) { Adopt(object, owns, 1, false, nullptr); }
    void AdoptStaticSound(T* object, bool owns = true) { Adopt(object, owns, 1, false, nullptr); }
    void AdoptStreamSound(T* object, bool owns = true) { Adopt(object, owns, 1, false, nullptr); }
    void AdoptWaveFile(T* object, bool owns = true) { Adopt(object, owns, 1, false, nullptr); }
    void ResetSoundBuffer(T* object = nullptr) { Reset(object); }
    void ResetDirectSoundBuffer(T* object = nullptr) { Reset(object); }
    void ResetStaticSound(T* object = nullptr) { Reset(object); }
    void ResetStreamSound(T* object = nullptr) { Reset(object); }
    void ResetWaveFile(T* object = nullptr) { Reset(object); }

    // How many handles share the block (0 without one).
    int UseCount() const { return control_ ? control_->refcount.load(std::memory_order_acquire) : 0; }
    T* Base() const { return base_; }
    int Index() const { return index_; }
    void SetIndex(int index) { index_ = index; }
    CRefCountBase* Control() const { return control_; }
    // The element size recorded in the block (0 without one).
    int ElementSize() const { return control_ ? control_->elementSize : 0; }

  private:
    template <class U> friend class CSharedHandle;

    T* Offset(ptrdiff_t n) const {
        return reinterpret_cast<T*>(reinterpret_cast<char*>(base_) +
                                    static_cast<ptrdiff_t>(control_->elementSize) * n);
    }

    T* base_ = nullptr;
    int index_ = 0;
    CRefCountBase* control_ = nullptr;
};

// A handle guarded by its own critical section; not copyable.
template <class T> class CSyncHandle {
  public:
    CSyncHandle() : lock_(new CCriticalSection) {}
    // Takes a new object (single kind, count 1).
    explicit CSyncHandle(T* object, bool owns = true) : lock_(new CCriticalSection) {
        Hold lock(lock_);
        if (object) handle_.Adopt(object, owns, 1, false, nullptr);
    }
    // Shares the object of a handle.
    template <class U> explicit CSyncHandle(const CSharedHandle<U>& handle) : lock_(new CCriticalSection) {
        Hold lock(lock_);
        handle_ = CSharedHandle<T>(handle);
    }
    CSyncHandle(const CSyncHandle&) = delete;
    CSyncHandle& operator=(const CSyncHandle&) = delete;
    // Releases the object; the lock goes even when that raises, and the exception passes on.
    ~CSyncHandle() noexcept(false) {
        try {
            Reset();
        } catch (...) {
            DestroyLock();
            throw;
        }
        DestroyLock();
    }

    // Under the lock: the element n places after the handle's own, null for an empty handle.
    T* ElementAt(int n) {
        Hold lock(lock_);
        T* base = handle_.Base();
        if (!base) return nullptr;
        int size;
        {
            Hold nested(lock_);
            size = handle_.ElementSize();
        }
        return reinterpret_cast<T*>(reinterpret_cast<char*>(base) +
                                    static_cast<ptrdiff_t>(size) *
                                        (static_cast<ptrdiff_t>(handle_.Index()) + n));
    }
    T* LockedElementAt(int n) {
        Hold lock(lock_);
        return ElementAt(n);
    }
    // Under the lock: releases the held handle.
    void Reset() {
        Hold lock(lock_);
        handle_.Release();
    }
    // Under the lock: a copy of the held handle, or the held handle replaced by a copy of another.
    CSharedHandle<T> Copy() {
        Hold lock(lock_);
        return handle_;
    }
    void Assign(const CSharedHandle<T>& handle) {
        Hold lock(lock_);
        handle_ = handle;
    }
    int UseCount() {
        Hold lock(lock_);
        return handle_.UseCount();
    }
    CCriticalSection& Lock() { return *lock_; }

  private:
    // An entry of the handle's own critical section, called directly (the lock is never anything else).
    struct Hold {
        explicit Hold(CCriticalSection* lock) : lock(lock) { lock->CCriticalSection::Enter(); }
        ~Hold() { lock->CCriticalSection::Leave(); }
        CCriticalSection* lock;
    };

    void DestroyLock() {
        CCriticalSection* lock = lock_;
        lock_ = nullptr;
        delete lock;
    }

    CCriticalSection* lock_;
    CSharedHandle<T> handle_;
};
