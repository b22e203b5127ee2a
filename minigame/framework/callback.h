// Callables held by threads, hook lists and timer lists.
#pragma once

#include "minigame/framework/handle.h"

class function_callback {
  public:
    virtual void Invoke() = 0;
    virtual ~function_callback() = default;
    // Gives a member callback its target; a callback of a plain function raises CRuntimeException.
    virtual void Bind(void* target);
};

// A plain function without arguments.
class CFunctionCallback : public function_callback {
  public:
    explicit CFunctionCallback(void (*function)()) : function_(function) {}
    void Invoke() override { function_(); }

  private:
    void (*function_)();
};

CSharedHandle<function_callback> MakeFunctionCallback(void (*function)());

// A member function called on its target object.
template <class T> class CMemberCallback : public function_callback {
  public:
    CMemberCallback(T* target, void (T::*member)()) : target_(target), member_(member) {}
    void Invoke() override { (target_->*member_)(); }
    void Bind(void* target) override { target_ = static_cast<T*>(target); }
    T* Target() const { return target_; }

  private:
    T* target_;
    void (T::*member_)();
};

template <class T> CSharedHandle<function_callback> MakeMemberCallback(T* target, void (T::*member)()) {
    return CSharedHandle<function_callback>(new CMemberCallback<T>(target, member), true);
}
